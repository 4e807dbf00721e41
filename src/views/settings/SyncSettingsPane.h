#pragma once

#include "services/persistence/SyncSwitches.h"
#include "views/settings/kit/SettingsPane.h"

#include <gtkmm/label.h>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsCard;
class SettingsDivider;
class SettingsToggleRow;

// The Sync tab: the workspace and history sync switches, which apply from
// the next launch, and what a change will do then.
class SyncSettingsPane : public SettingsPane {
public:
    explicit SyncSettingsPane(Preferences& preferences);

    const Gtk::Label& message() const { return message_; }

private:
    void refresh();

    SyncSwitches sync_;
    SettingsToggleRow* workspace_ = nullptr;
    SettingsToggleRow* history_ = nullptr;
    SettingsDivider* messageDivider_ = nullptr;
    Gtk::Label message_;
};

} // namespace orvane::views
