#pragma once

#include "views/settings/kit/SettingsPane.h"

#include <gtkmm/button.h>

namespace orvane {
class ApplicationServices;
class Preferences;
} // namespace orvane

namespace orvane::views {

class SettingsToggleRow;

// The Privacy tab: strict tracking protection, which every window's pages
// apply at their next load, and the clearing of browsing data for all
// Spaces, through the same dialog as the History view's.
class PrivacySettingsPane : public SettingsPane {
public:
    // The dialog clears what the process's services keep.
    PrivacySettingsPane(Preferences& preferences, const ApplicationServices& services);

    Gtk::Button& clearButton() { return clear_; }

private:
    const ApplicationServices& services_;
    SettingsToggleRow* tracking_ = nullptr;
    Gtk::Button clear_;
};

} // namespace orvane::views
