#pragma once

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <array>

namespace orvane::testing {

// The widget (a window, a popover or any widget in one) as drawn by a frame
// painted after the call, so the picture shows what the test has just set
// up. A capture that comes back empty or short (the widget between a layout
// and its frame, as on a loaded machine) is taken again at the next frame.
// Null when no full capture came within `timeout` seconds.
Glib::RefPtr<Gdk::Texture> screenshot(Gtk::Widget& widget, double timeout = 10);

// Red, green, blue of one pixel.
std::array<int, 3> pixel(const Glib::RefPtr<Gdk::Texture>& texture, int x, int y);

} // namespace orvane::testing
