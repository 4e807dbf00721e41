/*
 * Defers a call to the after-paint signal of a widget's frame clock. A heap-allocated Pending
 * belongs to the signal closure, and the same pointer stored on the widget under the key marks a
 * request as outstanding.
 */
#include "views/ui/AfterPaint.h"

#include <gdkmm/frameclock.h>

namespace orvane::views {

namespace {

struct Pending {
    GtkWidget* widget;
    const char* key;
    void (*then)(GtkWidget*);
    gulong handler = 0;
};

void painted(GdkFrameClock* clock, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // Copied out first, so the final call does not rely on `pending`, which goes with its handler.
    GtkWidget* widget = pending->widget;
    auto then = pending->then;
    // Cleared before `then` runs, so `then` may ask again under the same key.
    g_object_set_data(G_OBJECT(widget), pending->key, nullptr);
    // Frees `pending`.
    g_signal_handler_disconnect(clock, pending->handler);
    then(widget);
}

} // namespace

void onceAfterNextPaint(Gtk::Widget& widget, const char* key, void (*then)(GtkWidget*)) {
    auto clock = widget.get_frame_clock();
    GObject* raw = G_OBJECT(widget.gobj());
    if (!clock || g_object_get_data(raw, key))
        return;
    auto* pending = new Pending{widget.gobj(), key, then};
    GClosure* closure = g_cclosure_new(G_CALLBACK(painted), pending,
                                       [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); });
    // A widget that goes first takes its call with it.
    g_object_watch_closure(raw, closure);
    pending->handler = g_signal_connect_closure(clock->gobj(), "after-paint", closure, FALSE);
    g_object_set_data(raw, key, pending);
    // Without this request an idle clock might not paint, and the call would keep waiting.
    gdk_frame_clock_request_phase(clock->gobj(), GDK_FRAME_CLOCK_PHASE_PAINT);
}

} // namespace orvane::views
