#pragma once

#include <functional>
#include <string>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// A value a settings control shows and changes: read afresh whenever the
// control refreshes, written when the user changes the control.
template <class T> struct SettingsBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    // A switch stored under the key; a value that is no switch reads as the default.
    static SettingsBinding boolPreference(Preferences& preferences, std::string key, bool defaultValue);
    // A text stored under the key, or the default while none is stored.
    static SettingsBinding stringPreference(Preferences& preferences, std::string key,
                                            std::string defaultValue);
};

} // namespace orvane::views
