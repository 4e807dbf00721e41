#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvane::Log {

enum class Level { debug, info, warning, error };

// Structured GLib logging: the application id is the log domain, the category
// goes into the ORVANE_CATEGORY field. Never pass secrets.
void write(Level level, std::string_view category, std::string_view message);

inline void info(std::string_view category, std::string_view message) {
    write(Level::info, category, message);
}
inline void error(std::string_view category, std::string_view message) {
    write(Level::error, category, message);
}

// Storage and snapshot failures: "Orvane failed to <action>: <description>".
void failure(std::string_view action, std::string_view description);

// Tests capture log lines through a sink; empty restores GLib output only.
using Sink = std::function<void(Level, const std::string& category, const std::string& message)>;
void setSink(Sink sink);

} // namespace orvane::Log
