/*
 * Feeds pointer positions over the content widget into the shared reveal flags. The controller's
 * handler converts each position to window coordinates, pointerMoved hands the x to the flags, and
 * the callback runs only if they report a change.
 */
#include "views/sidebar/SidebarRevealMonitor.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/native.h>

namespace orvane::views {

SidebarRevealMonitor::SidebarRevealMonitor(Gtk::Widget& content, SidebarRevealState& flags,
                                           std::function<void()> onChange)
    : content_(content), flags_(flags), onChange_(std::move(onChange)) {
    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto handle = [this](double x, double y) {
        // In the window's coordinates, whichever widget holds the monitor.
        double windowX = x, windowY = y;
        if (auto* native = content_.get_native())
            content_.translate_coordinates(*dynamic_cast<Gtk::Widget*>(native), x, y, windowX, windowY);
        pointerMoved(windowX);
    };
    motion->signal_motion().connect(handle);
    // Entering counts as a move too, since a pointer that comes in and rests may send no motion.
    motion->signal_enter().connect(handle);
    content_.add_controller(motion);
}

void SidebarRevealMonitor::pointerMoved(double x) {
    if (flags_.pointerMoved(x) && onChange_)
        onChange_();
}

} // namespace orvane::views
