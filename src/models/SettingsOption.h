#pragma once

#include <string>

namespace orvane {

class Preferences;

// Reads a switch the user can change in Settings, with the caller's default.
struct SettingsOption {
    // The stored boolean; a stored number counts only as 1 (true) or 0
    // (false); a missing key or any other value gives `defaultValue`.
    static bool boolean(const Preferences& preferences, const std::string& key, bool defaultValue);
};

} // namespace orvane
