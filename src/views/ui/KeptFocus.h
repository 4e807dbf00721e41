#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

// Runs a change that may grey out or hide the control holding the keyboard
// focus inside area (a button that has done its work, a row that goes). GTK
// then leaves the window without a focus, so the next Tab starts again at
// the top; the focus goes to fallback instead, where the user was working.
void keepingFocusWithin(Gtk::Widget& area, Gtk::Widget& fallback, const std::function<void()>& change);

} // namespace orvane::views
