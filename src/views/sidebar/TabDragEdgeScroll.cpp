/*
 * Scrolls a list by itself while a dragged tab is held near its top or bottom edge. Pointer moves
 * only set a speed; a frame callback turns that speed into distance, so scrolling goes on while
 * the pointer rests. The callback runs only while the speed is not zero and a tab is being
 * dragged.
 */
#include "views/sidebar/TabDragEdgeScroll.h"

#include "platform/ScopedTickCallback.h"
#include "stores/TabDragModel.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/dropcontrollermotion.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <memory>

namespace orvane::views {

namespace {

struct EdgeScrollState {
    Gtk::ScrolledWindow& scroller;
    TabDragModel& tabDrag;
    double speed = 0;
    gint64 lastFrame = 0;
    ScopedTickCallback tick;
};

void follow(const std::shared_ptr<EdgeScrollState>& state, double y) {
    state->speed =
        state->tabDrag.draggedTabID() ? TabDragEdgeScroll::speed(y, state->scroller.get_height()) : 0;
    if (state->speed == 0) {
        state->tick.stop();
        return;
    }
    // A running callback picks up the new speed on its next frame. Restarting it at each move
    // would reset lastFrame and lose that frame's distance.
    if (state->tick.isRunning())
        return;
    state->lastFrame = 0;
    // The state owns the tick, so a strong pointer in the callback would keep both alive in a
    // cycle.
    std::weak_ptr<EdgeScrollState> weak = state;
    state->tick.start(state->scroller, [weak](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        auto s = weak.lock();
        if (!s || s->speed == 0 || !s->tabDrag.draggedTabID())
            return false;
        // Frame time is in microseconds. The first frame only records it and moves nothing.
        const gint64 now = clock->get_frame_time();
        // A frame late by far (a busy machine) moves no further than a tenth of a second's worth.
        const double seconds = s->lastFrame ? std::min((now - s->lastFrame) / 1e6, 0.1) : 0;
        s->lastFrame = now;
        auto adjustment = s->scroller.get_vadjustment();
        const double top = adjustment->get_lower();
        // Content shorter than the view would put the end above the start, and std::clamp needs
        // its bounds in order.
        const double bottom = std::max(top, adjustment->get_upper() - adjustment->get_page_size());
        const double value = std::clamp(adjustment->get_value() + s->speed * seconds, top, bottom);
        if (value != adjustment->get_value()) {
            adjustment->set_value(value);
            // The line stood by a row now scrolled away from the pointer; the next move shows the new one.
            s->tabDrag.clearSidebarDropIndicator();
        }
        return true;
    });
}

} // namespace

double TabDragEdgeScroll::speed(double y, double height) {
    if (height < 3 * band)
        return 0;
    // With a band of 40, y = 10 gives -700 * 30 / 40 = -525. A pointer beyond the edge counts as
    // on it, so the speed never passes 700.
    if (y < band)
        return -fastest * (band - std::max(y, 0.0)) / band;
    if (y > height - band)
        return fastest * (std::min(y, height) - (height - band)) / band;
    return 0;
}

void TabDragEdgeScroll::attach(Gtk::ScrolledWindow& scroller, TabDragModel& tabDrag) {
    auto state = std::make_shared<EdgeScrollState>(EdgeScrollState{scroller, tabDrag});
    auto motion = Gtk::DropControllerMotion::create();
    // Ahead of the rows' drop targets, which answer the same moves.
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    motion->signal_enter().connect([state](double, double y) { follow(state, y); });
    motion->signal_motion().connect([state](double, double y) { follow(state, y); });
    motion->signal_leave().connect([state] {
        state->speed = 0;
        state->tick.stop();
    });
    scroller.add_controller(motion);
}

} // namespace orvane::views
