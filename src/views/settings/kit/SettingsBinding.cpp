/*
 * Makes the bindings that tie a settings control to one stored preference, by packing a reader and
 * a writer for its key.
 */
#include "views/settings/kit/SettingsBinding.h"

#include "models/SettingsOption.h"
#include "platform/Preferences.h"

namespace orvane::views {

template <>
SettingsBinding<bool> SettingsBinding<bool>::boolPreference(Preferences& preferences, std::string key,
                                                            bool defaultValue) {
    // The key is copied but the preferences are held by reference, so they must outlive the
    // binding.
    return {
        [&preferences, key, defaultValue] { return SettingsOption::boolean(preferences, key, defaultValue); },
        [&preferences, key](const bool& value) { preferences.setBool(key, value); }};
}

template <>
SettingsBinding<std::string> SettingsBinding<std::string>::stringPreference(Preferences& preferences,
                                                                            std::string key,
                                                                            std::string defaultValue) {
    // The default only stands in for a missing value and is not written back.
    return {[&preferences, key, defaultValue] { return preferences.string(key).value_or(defaultValue); },
            [&preferences, key](const std::string& value) { preferences.setString(key, value); }};
}

} // namespace orvane::views
