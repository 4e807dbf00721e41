#pragma once

#include "platform/ScopedConnection.h"
#include "services/desktop/DefaultBrowserService.h"
#include "services/persistence/SyncSwitches.h"
#include "views/settings/kit/SettingsPane.h"
#include "views/settings/kit/SettingsStatusPill.h"

#include <gtkmm/button.h>

#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

class SettingsRow;
class SettingsToggleRow;
class SettingsPickerRow;

// The General tab: whether Orvane is the default browser (and the request
// to make it so), the check at start-up, the quit confirmation, the colour
// scheme asked of websites, the search engine and suggestions, and the two
// sync switches.
class GeneralSettingsPane : public SettingsPane {
public:
    explicit GeneralSettingsPane(Preferences& preferences);

    DefaultBrowserService& defaultBrowserService() { return defaultBrowser_; }

private:
    void refresh();
    void showDefaultBrowserStatus();

    Preferences& preferences_;
    DefaultBrowserService defaultBrowser_;
    SyncSwitches sync_;
    SettingsRow* defaultBrowserRow_ = nullptr;
    Gtk::Button setAsDefault_;
    SettingsStatusPill defaultPill_;
    std::vector<SettingsToggleRow*> toggles_;
    std::vector<SettingsPickerRow*> pickers_;
    SettingsToggleRow* historySync_ = nullptr;
    ScopedConnection defaultBrowserChanged_, windowActive_;
};

} // namespace orvane::views
