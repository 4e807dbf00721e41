/*
 * Draws the line between two panes and reports drags along one axis, leaving the move itself to
 * the owner. A press notes its start point in both coordinate systems; later offsets become
 * translations against that start, sent through onDragChanged and at last onDragEnded. A double
 * press asks for a reset instead. Hovering is tracked here, while the dragging look is set from
 * outside.
 */
#include "views/window/split/SplitPaneDivider.h"

#include "platform/Localization.h"
#include "views/ui/Accessibility.h"
#include "views/ui/MappedCursor.h"
#include "views/ui/SplitPaneStyle.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>

#include <cmath>

namespace orvane::views {

// The axis is the direction of the drag, not of the line: horizontal means panes side by side with
// an upright line between them.
SplitPaneDivider::SplitPaneDivider(Axis axis) : axis_(axis) {
    views::showCursorWhileMapped(*this, axis == Axis::horizontal ? "col-resize" : "row-resize");
    set_tooltip_text(tr("Drag to resize panes; double-click for equal panes"));
    views::setAccessibleLabel(*this, tr("Resize Split Panes"));
    set_draw_func(sigc::mem_fun(*this, &SplitPaneDivider::draw));

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        isHovering_ = true;
        queue_draw();
    });
    motion->signal_leave().connect([this] {
        isHovering_ = false;
        queue_draw();
    });
    add_controller(motion);

    // GTK gives drag offsets in the divider's own coordinates, but the divider
    // follows the pointer, so those shrink by however far it has moved
    // already. Offsets are measured in `coordinateSpace` (the row) instead.
    auto drag = Gtk::GestureDrag::create();
    auto started = std::make_shared<bool>(false);
    auto start = std::make_shared<Point>();
    auto startInSpace = std::make_shared<Point>();
    // If the press was at 5 in a divider placed at 300, the start in the row is 305. When the
    // divider has followed the pointer by 40, dx is 0 again, but 5 now maps to 345, and 345 - 305
    // gives the true 40.
    auto translation = [this, start, startInSpace](double dx, double dy) {
        const Point now = inCoordinateSpace(start->x + dx, start->y + dy);
        return axis_ == Axis::horizontal ? now.x - startInSpace->x : now.y - startInSpace->y;
    };
    drag->signal_drag_begin().connect([this, started, start, startInSpace](double x, double y) {
        *started = false;
        *start = {x, y};
        *startInSpace = inCoordinateSpace(x, y);
    });
    drag->signal_drag_update().connect([this, started, translation](double dx, double dy) {
        // Filters out the tiny movements of a click, so that a double-click doesn't also count as
        // a drag.
        if (!*started && std::hypot(dx, dy) < 1)
            return;
        *started = true;
        if (onDragChanged)
            onDragChanged(translation(dx, dy));
    });
    drag->signal_drag_end().connect([this, started, translation](double dx, double dy) {
        if (*started && onDragEnded)
            onDragEnded(translation(dx, dy));
        *started = false;
    });
    add_controller(drag);

    auto click = Gtk::GestureClick::create();
    // Acts on the second press exactly; a third quick press counts 3 and doesn't reset again.
    click->signal_pressed().connect([this](int count, double, double) {
        if (count == 2 && onReset)
            onReset();
    });
    add_controller(click);

} // namespace orvane::views

Point SplitPaneDivider::inCoordinateSpace(double x, double y) {
    double spaceX = x, spaceY = y;
    if (coordinateSpace)
        translate_coordinates(*coordinateSpace, x, y, spaceX, spaceY);
    return {spaceX, spaceY};
}

// The row calls this on each update and drag step, so an unchanged state must not cost a redraw.
void SplitPaneDivider::setDragging(bool dragging) {
    if (isDragging_ == dragging)
        return;
    isDragging_ = dragging;
    queue_draw();
}

void SplitPaneDivider::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    // Draws nothing at rest, yet the widget keeps its full size and so still takes the pointer.
    if (!isDragging_ && !isHovering_)
        return;
    double thickness = isDragging_ ? 3 : 2;
    Gdk::RGBA colour = isDragging_ ? SplitPaneStyle::accent(*this, 0.85) : SplitPaneStyle::label(*this, 0.28);
    // The line is centred across the strip and ends 10 short of it at both ends: in a strip 12
    // wide a line of 2 starts at 5.
    if (axis_ == Axis::horizontal)
        SplitPaneStyle::roundedRect(cr, (width - thickness) / 2, 10, thickness, std::max(height - 20.0, 0.0),
                                    1.5);
    else
        SplitPaneStyle::roundedRect(cr, 10, (height - thickness) / 2, std::max(width - 20.0, 0.0), thickness,
                                    1.5);
    Gdk::Cairo::set_source_rgba(cr, colour);
    cr->fill();
}

} // namespace orvane::views
