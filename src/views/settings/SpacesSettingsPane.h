#pragma once

#include "views/settings/kit/SettingsPane.h"

#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsToggleRow;
class SettingsPickerRow;

// The Spaces tab: which tabs Ctrl+Tab cycles through, which tab a close
// selects, and what Ctrl+W does on a pinned or favorite tab. Every window's
// store reads the same keys when it needs them.
class SpacesSettingsPane : public SettingsPane {
public:
    explicit SpacesSettingsPane(Preferences& preferences);

private:
    void refresh();

    std::vector<SettingsToggleRow*> toggles_;
    SettingsPickerRow* closeBehavior_ = nullptr;
};

} // namespace orvane::views
