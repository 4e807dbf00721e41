/*
 * Stops made-up pointer motions that deny a button still held from reaching the window's widgets.
 * A capture-phase controller passes each event to isStale(), which keeps the held buttons in held_
 * and returns true to end an event's propagation.
 */
#include "views/window/PointerButtonGuard.h"

#include <gtkmm/eventcontrollerlegacy.h>

namespace orvane::views {

namespace {

constexpr unsigned buttonMasks =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

unsigned maskOf(unsigned button) {
    // Button masks are consecutive bits, so button 3 shifts by two; other buttons give 0 and leave
    // held_ unchanged.
    return button >= 1 && button <= 5 ? GDK_BUTTON1_MASK << (button - 1) : 0;
}

} // namespace

PointerButtonGuard::PointerButtonGuard(Gtk::Window& window) : window_(window) {
    auto events = Gtk::EventControllerLegacy::create();
    events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    events->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            return isStale(const_cast<GdkEvent*>(event->gobj()));
        },
        false);
    events_ = events;
    window_.add_controller(events_);
}

// The handler captures this, so it must go before the guard does; the window must outlive the
// guard.
PointerButtonGuard::~PointerButtonGuard() {
    window_.remove_controller(events_);
}

bool PointerButtonGuard::isStale(GdkEvent* event) {
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
        held_ |= maskOf(gdk_button_event_get_button(event));
        return false;
    case GDK_BUTTON_RELEASE:
        held_ &= ~maskOf(gdk_button_event_get_button(event));
        return false;
    case GDK_GRAB_BROKEN:
        held_ = 0;
        return false;
    case GDK_MOTION_NOTIFY: {
        // With button 1 held, a made-up motion showing no buttons is stale; a real one resets
        // held_ instead.
        const unsigned down = gdk_event_get_modifier_state(event) & buttonMasks;
        // GDK gives the motions it makes up no time of the X server's.
        if (gdk_event_get_time(event) == GDK_CURRENT_TIME)
            return (held_ & ~down) != 0;
        held_ = down;
        return false;
    }
    default:
        return false;
    }
}

} // namespace orvane::views
