#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// The floating command palette below the window's top edge; for now its
// prompt only.
class CommandPaletteView : public Gtk::Box {
public:
    CommandPaletteView();
};

} // namespace orvane::views
