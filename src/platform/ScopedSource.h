#pragma once

#include <glib.h>

#include <utility>

namespace orvane {

// A GLib source on the default main context, known by the id that
// g_timeout_add, g_idle_add or g_unix_signal_add returned: removed when the
// holder goes or is reset, unless it has ended by itself meanwhile.
class ScopedSource {
public:
    ScopedSource() = default;
    explicit ScopedSource(guint id) : id_(id) {}
    ~ScopedSource() { reset(); }

    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;
    ScopedSource(ScopedSource&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    ScopedSource& operator=(ScopedSource&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }

    bool isActive() const { return id_ && g_main_context_find_source_by_id(nullptr, id_); }
    void reset() {
        if (isActive())
            g_source_remove(id_);
        id_ = 0;
    }

private:
    guint id_ = 0;
};

} // namespace orvane
