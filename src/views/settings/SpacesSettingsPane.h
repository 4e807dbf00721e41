#pragma once

#include "views/settings/kit/SettingsPane.h"

#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsToggleRow;
class SettingsPickerRow;

// The Spaces tab: which tabs Next Recent Tab cycles through, which tab a
// close selects, and what Close Current Tab does on a pinned or favorite tab,
// each named by the keys in force. Every window's store reads the same keys
// when it needs them.
class SpacesSettingsPane : public SettingsPane {
public:
    explicit SpacesSettingsPane(Preferences& preferences);

private:
    void refresh();

    Preferences& preferences_;
    std::vector<SettingsToggleRow*> toggles_;
    SettingsPickerRow* closeBehavior_ = nullptr;
};

} // namespace orvane::views
