#pragma once

#include <gdk/gdk.h>
#include <gtkmm/eventcontroller.h>
#include <gtkmm/window.h>

namespace orvane::views {

// After a press, GDK makes up a motion event from a fresh query of the
// pointer. When the button is let go between the press GTK has read and that
// query, as happens with a quick click while the window is busy, the made-up
// motion says no button is down while the release still waits behind it. A
// web view takes that motion as the end of the press, and the page never sees
// its mouseup or click. Such motions are dropped until the release comes;
// motions from the X server pass and carry the true state.
class PointerButtonGuard {
public:
    explicit PointerButtonGuard(Gtk::Window& window);
    ~PointerButtonGuard();
    PointerButtonGuard(const PointerButtonGuard&) = delete;
    PointerButtonGuard& operator=(const PointerButtonGuard&) = delete;

    // Whether the event contradicts the buttons seen pressed; notes the
    // buttons each press, release and real motion leaves down.
    bool isStale(GdkEvent* event);

private:
    Gtk::Window& window_;
    Glib::RefPtr<Gtk::EventController> events_;
    unsigned held_ = 0; // GDK's button masks
};

} // namespace orvane::views
