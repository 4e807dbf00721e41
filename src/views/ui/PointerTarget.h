#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace orvane::views {

// GTK sends a press to the widget it last found under the pointer. When that
// widget goes while the pointer rests (a row closed or made anew by the
// click on it), GTK falls back to its parent and looks again only once the
// pointer moves: the next click there reaches neither the new row nor its
// buttons. These two let a view that makes its widgets anew have GTK look
// again at once.

// Keeps the window's last pointer motion, for the window's lifetime.
void followPointerMotion(Gtk::Window& window);

// After the next paint, when the new widgets have their places: if the
// pointer rests in the view, no button held, over a widget GTK has not found
// under it, hands GTK the pointer's last motion again, so it finds what is
// under the pointer now.
void findWidgetUnderRestingPointer(Gtk::Widget& view);

} // namespace orvane::views
