#include "views/window/split/SplitPaneDivider.h"

#include "platform/Localization.h"
#include "views/window/split/SplitPaneStyle.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>

#include <cmath>

namespace orvane {

SplitPaneDivider::SplitPaneDivider(Axis axis) : axis_(axis) {
    set_cursor(axis == Axis::horizontal ? "col-resize" : "row-resize");
    set_tooltip_text(tr("Drag to resize panes; double-click for equal panes"));
    SplitPaneStyle::setAccessibleLabel(*this, tr("Resize Split Panes"));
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

    // Translations come from the gesture's start point, so the strip moving
    // under the pointer during the drag does not change them.
    auto drag = Gtk::GestureDrag::create();
    auto started = std::make_shared<bool>(false);
    auto along = [this](double dx, double dy) { return axis_ == Axis::horizontal ? dx : dy; };
    drag->signal_drag_begin().connect([started](double, double) { *started = false; });
    drag->signal_drag_update().connect([this, started, along](double dx, double dy) {
        if (!*started && std::hypot(dx, dy) < 1)
            return;
        *started = true;
        if (onDragChanged)
            onDragChanged(along(dx, dy));
    });
    drag->signal_drag_end().connect([this, started, along](double dx, double dy) {
        if (*started && onDragEnded)
            onDragEnded(along(dx, dy));
        *started = false;
    });
    add_controller(drag);

    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this](int count, double, double) {
        if (count == 2 && onReset)
            onReset();
    });
    add_controller(click);
}

void SplitPaneDivider::setDragging(bool dragging) {
    if (isDragging_ == dragging)
        return;
    isDragging_ = dragging;
    queue_draw();
}

void SplitPaneDivider::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    if (!isDragging_ && !isHovering_)
        return;
    double thickness = isDragging_ ? 3 : 2;
    Gdk::RGBA colour = isDragging_ ? SplitPaneStyle::accent(*this, 0.85) : SplitPaneStyle::label(*this, 0.28);
    if (axis_ == Axis::horizontal)
        SplitPaneStyle::roundedRect(cr, (width - thickness) / 2, 10, thickness, std::max(height - 20.0, 0.0),
                                    1.5);
    else
        SplitPaneStyle::roundedRect(cr, 10, (height - thickness) / 2, std::max(width - 20.0, 0.0), thickness,
                                    1.5);
    Gdk::Cairo::set_source_rgba(cr, colour);
    cr->fill();
}

} // namespace orvane
