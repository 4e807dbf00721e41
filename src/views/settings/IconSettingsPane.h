#pragma once

#include "platform/ScopedConnection.h"
#include "views/SystemAppearanceObserver.h"
#include "views/settings/kit/SettingsPane.h"

#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class DockIconChoice;

// The Icon tab: one tile per icon choice; a click stores it and shows the
// program's icon at once.
class IconSettingsPane : public SettingsPane {
public:
    explicit IconSettingsPane(Preferences& preferences);

    const std::vector<DockIconChoice*>& choices() const { return choices_; }

private:
    void refresh();

    Preferences& preferences_;
    std::vector<DockIconChoice*> choices_;
    SystemAppearanceObserver appearance_;
};

} // namespace orvane::views
