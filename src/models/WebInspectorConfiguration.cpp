#include "models/WebInspectorConfiguration.h"

#include "models/SettingsOption.h"

namespace orvane {

bool WebInspectorConfiguration::isEnabled(const Preferences& preferences) {
    // Read as the Advanced pane's switch reads it, so the two agree.
    return SettingsOption::boolean(preferences, preferenceKey, false);
}

} // namespace orvane
