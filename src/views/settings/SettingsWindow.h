#pragma once

#include "views/SystemAppearanceObserver.h"
#include "views/settings/SettingsView.h"

#include <gtkmm/window.h>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// The one Settings window of the program, titled by its selected tab and
// drawn in the system's light or dark appearance.
class SettingsWindow : public Gtk::Window {
public:
    // The settings shown are the program's preferences.
    explicit SettingsWindow(Preferences& preferences);

    SettingsView& view() { return view_; }

private:
    void applyAppearance();

    SettingsView view_;
    SystemAppearanceObserver appearance_;
};

} // namespace orvane::views
