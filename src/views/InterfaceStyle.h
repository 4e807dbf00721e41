#pragma once

#include <gdkmm/display.h>

#include <string>

namespace orvane {

// The named colours of the interface, as GTK CSS colours ("@orvane_sidebarText"
// and so on) built from the theme's own colours, with stronger variants while
// a high-contrast theme is in use. AppColor's names ("@orvane_accent",
// "@orvane_danger", "@orvane_selectedFill", "@orvane_focusRing") are among them.
class InterfaceStyle {
  public:
    // Installs the colours for the display and follows theme changes.
    static void install(const Glib::RefPtr<Gdk::Display>& display);

    // The contrast setting, read afresh: the GTK theme is a high-contrast one.
    static bool increasesContrast();

    // The "@define-color" sheet for one contrast setting.
    static std::string colorDefinitions(bool increasedContrast);
};

} // namespace orvane
