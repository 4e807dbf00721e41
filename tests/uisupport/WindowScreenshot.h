#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <array>
#include <vector>

namespace orvane::testing {

// The widget (a window, a popover or any widget in one) as drawn by a frame
// painted after the call, so the picture shows what the test has just set
// up. A capture that comes back empty or short (the widget between a layout
// and its frame, as on a loaded machine) is taken again at the next frame.
// Null when no full capture came within `timeout` seconds.
Glib::RefPtr<Gdk::Texture> screenshot(Gtk::Widget& widget, double timeout = 10);

// Red, green, blue of one pixel.
std::array<int, 3> pixel(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y);

// What the X server shows at the four corners of a popover's (or any
// native's) surface, read back from the screen: with no compositor, a pixel
// the surface leaves transparent shows black.
std::vector<std::array<int, 3>> shownCorners(GtkWidget* native);
// All four corners are shown and none of them is black.
bool shownOpaque(GtkWidget* native);

} // namespace orvane::testing
