#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace orvane::views {

// Shows the named cursor over the widget while it is mapped. GTK leaves the
// cursor of a widget hidden under a resting pointer until the pointer moves:
// the widget gives its cursor up as it goes (a panel or a split closed from
// the keyboard), so the cursor beneath comes back at once.
void showCursorWhileMapped(Gtk::Widget& widget, const std::string& cursorName);

} // namespace orvane::views
