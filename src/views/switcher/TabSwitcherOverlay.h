#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// The Control-Tab panel in the window's centre; for now an empty card.
class TabSwitcherOverlay : public Gtk::Box {
public:
    TabSwitcherOverlay();
};

} // namespace orvane::views
