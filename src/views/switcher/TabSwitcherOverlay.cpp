#include "views/switcher/TabSwitcherOverlay.h"

namespace orvane::views {

TabSwitcherOverlay::TabSwitcherOverlay() {
    set_name("tab-switcher");
    add_css_class("orvane-floating-card");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

} // namespace orvane::views
