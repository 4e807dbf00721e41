#pragma once

#include <gtkmm/window.h>

namespace orvane::views {

// Where the window draws with GTK's cairo renderer on X11: lets go of the
// shared memory through which cairo sent the last large image of the window
// to the X server. cairo keeps such a pool, its images all freed, until it
// next takes an image from shared memory, which a window left alone may not
// do for a long time: after the first page, 11 MB of a 64 MB segment, held
// by the program and the X server alike.
void releaseIdleDrawingMemory(Gtk::Window& window);

} // namespace orvane::views
