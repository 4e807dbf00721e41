#pragma once

#include "platform/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace orvane::testing {

// The log lines written while it lives, each "<category>: <message>".
class LogCapture {
public:
    LogCapture() {
        Log::setSink([this](Log::Level, const std::string& category, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.push_back(category + ": " + message);
        });
    }
    ~LogCapture() { Log::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Every line, each ended by a line feed.
    std::string text() const {
        std::string all;
        for (const auto& line : lines())
            all += line + "\n";
        return all;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace orvane::testing
