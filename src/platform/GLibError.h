#pragma once

#include "platform/Log.h"

#include <glib.h>

#include <string>
#include <string_view>
#include <utility>

namespace orvane {

// The error a GLib call reports through its GError** argument, freed when
// the holder goes, so that a failure is read, logged or handed on instead of
// dropped:
//
//     GLibError error;
//     if (!g_file_set_contents(path, text, size, error.out()))
//         error.log(Log::Level::error, "Storage", "save the file");
class GLibError {
public:
    GLibError() = default;
    // Takes over an error the caller owns.
    explicit GLibError(GError* error) : error_(error) {}
    ~GLibError() { reset(); }

    GLibError(const GLibError&) = delete;
    GLibError& operator=(const GLibError&) = delete;
    GLibError(GLibError&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
    GLibError& operator=(GLibError&& other) noexcept {
        if (this != &other) {
            reset();
            error_ = std::exchange(other.error_, nullptr);
        }
        return *this;
    }

    // For the call's error argument; drops an error held from before.
    GError** out() {
        reset();
        return &error_;
    }

    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
    // The error's own text; the fallback when there is none.
    std::string message(std::string_view fallback = {}) const {
        return error_ && error_->message ? std::string(error_->message) : std::string(fallback);
    }
    // Logs "Could not <action>: <message>" under the category, when there is an error.
    void log(Log::Level level, std::string_view category, std::string_view action) const {
        if (error_)
            Log::write(level, category, "Could not " + std::string(action) + ": " + message());
    }

    // Hands the error on (g_task_return_error, a GError** of the caller's own).
    [[nodiscard]] GError* release() { return std::exchange(error_, nullptr); }
    void reset() {
        if (error_)
            g_error_free(std::exchange(error_, nullptr));
    }

private:
    GError* error_ = nullptr;
};

} // namespace orvane
