#pragma once

#include "views/settings/kit/SettingsPane.h"

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsToggleRow;

// The Advanced tab: whether pages can be inspected (read once per launch),
// and two facts: idle tabs are hibernated, updates are checked automatically.
class AdvancedSettingsPane : public SettingsPane {
public:
    explicit AdvancedSettingsPane(Preferences& preferences);

private:
    SettingsToggleRow* inspector_ = nullptr;
};

} // namespace orvane::views
