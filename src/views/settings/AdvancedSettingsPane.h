#pragma once

#include "views/settings/kit/SettingsPane.h"

namespace orvane {
class AppUpdateService;
class Preferences;
} // namespace orvane

namespace orvane::views {

class SettingsToggleRow;

// The Advanced tab: whether pages can be inspected (read once per launch),
// and two facts: idle tabs are hibernated, and whether updates are checked.
class AdvancedSettingsPane : public SettingsPane {
public:
    // The update row tells what this run's updater does.
    AdvancedSettingsPane(Preferences& preferences, const AppUpdateService& updates);

private:
    SettingsToggleRow* inspector_ = nullptr;
};

} // namespace orvane::views
