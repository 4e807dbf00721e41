#pragma once

#include "views/SystemAppearanceObserver.h"
#include "views/settings/SettingsView.h"

#include <gtkmm/window.h>

namespace orvane {
class ApplicationServices;
}

namespace orvane::views {

// The one Settings window of the program, titled by its selected tab and
// drawn in the system's light or dark appearance.
class SettingsWindow : public Gtk::Window {
public:
    // The settings shown are those of the program's services.
    explicit SettingsWindow(ApplicationServices& services);

    SettingsView& view() { return view_; }

private:
    void applyAppearance();

    SettingsView view_;
    SystemAppearanceObserver appearance_;
};

} // namespace orvane::views
