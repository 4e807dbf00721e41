#include "views/ui/PointerButtonGuard.h"

#include <gdk/gdk.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <memory>

namespace orvane::views {

namespace {

constexpr unsigned buttonMasks =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

unsigned maskOf(unsigned button) {
    return button >= 1 && button <= 5 ? GDK_BUTTON1_MASK << (button - 1) : 0;
}

// Whether the event contradicts the buttons `held` down; notes the buttons
// each press, release and real motion leaves down.
bool isStale(GdkEvent* event, unsigned& held) {
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
        held |= maskOf(gdk_button_event_get_button(event));
        return false;
    case GDK_BUTTON_RELEASE:
        held &= ~maskOf(gdk_button_event_get_button(event));
        return false;
    case GDK_GRAB_BROKEN:
        held = 0;
        return false;
    case GDK_MOTION_NOTIFY: {
        const unsigned down = gdk_event_get_modifier_state(event) & buttonMasks;
        // GDK gives the motions it makes up no time of the X server's.
        if (gdk_event_get_time(event) == GDK_CURRENT_TIME)
            return (held & ~down) != 0;
        held = down;
        return false;
    }
    default:
        return false;
    }
}

} // namespace

void guardPointerButtons(Gtk::Window& window) {
    auto events = Gtk::EventControllerLegacy::create();
    events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    events->signal_event().connect(
        [held = std::make_shared<unsigned>(0)](const Glib::RefPtr<const Gdk::Event>& event) {
            return isStale(const_cast<GdkEvent*>(event->gobj()), *held);
        },
        false);
    window.add_controller(events);
}

} // namespace orvane::views
