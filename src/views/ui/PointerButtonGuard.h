#pragma once

#include <gtkmm/window.h>

namespace orvane::views {

// After a press, GDK makes up a motion event from a fresh query of the
// pointer. When the button is let go between the press GTK has read and that
// query, as happens with a quick click while the window is busy, the made-up
// motion says no button is down while the release still waits behind it. A
// web view takes that motion as the end of the press, and the page never sees
// its mouseup or click. This drops such motions before they reach the
// window's widgets, until the release comes; motions from the X server pass
// and carry the true state. For the window's lifetime.
void guardPointerButtons(Gtk::Window& window);

} // namespace orvane::views
