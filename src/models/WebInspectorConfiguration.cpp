#include "models/WebInspectorConfiguration.h"

#include "platform/Preferences.h"

namespace orvane {

bool WebInspectorConfiguration::isEnabled(const Preferences& preferences) {
    return preferences.boolValue(preferenceKey, false);
}

} // namespace orvane
