#include "models/WebInspectorConfiguration.h"

#include "platform/Preferences.h"

namespace orvane {

bool WebInspectorConfiguration::isEnabled() {
    static const bool enabled = Preferences::standard().boolValue(preferenceKey, false);
    return enabled;
}

} // namespace orvane
