#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace orvane::views {

// Runs `then` on the widget once, after the next paint of its frame clock:
// widgets made meanwhile have their places by then. Asked again under the
// same key before that paint, it still runs once. Nothing runs for a widget
// without a frame clock.
void onceAfterNextPaint(Gtk::Widget& widget, const char* key, void (*then)(GtkWidget*));

} // namespace orvane::views
