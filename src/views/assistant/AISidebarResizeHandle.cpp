/*
 * Turns a drag on the strip into a horizontal distance in another widget's coordinates and reports
 * it through two callbacks.
 */
#include "views/assistant/AISidebarResizeHandle.h"

#include "platform/Localization.h"
#include "views/ui/Accessibility.h"
#include "views/ui/MappedCursor.h"

#include <gtkmm/gesturedrag.h>

#include <cmath>

namespace orvane::views {

AISidebarResizeHandle::AISidebarResizeHandle(Gtk::Widget& coordinateSpace)
    : Glib::ObjectBase("OrvaneAISidebarResizeHandle"), coordinateSpace_(coordinateSpace) {
    set_name("agent-sidebar-resize-handle");
    set_size_request(width, -1);
    set_tooltip_text(tr("Resize Kivo Sidebar"));
    setAccessibleLabel(*this, tr("Resize Kivo Sidebar"));
    showCursorWhileMapped(*this, "col-resize");

    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_begin().connect([this](double x, double y) {
        dragging_ = false;
        startX_ = x;
        startY_ = y;
        startInSpace_ = inCoordinateSpace(x, y);
    });
    // Offsets arrive relative to the strip, which may have moved since the press. Pressed at 4
    // with the strip at 700, the start is 704; 10 to the left gives 694 - 704 = -10. Once the
    // strip has followed to 690, the pointer is at 4 again and the result is still -10.
    drag->signal_drag_update().connect([this](double dx, double dy) {
        // Less than a pixel does not start a drag; once started, coming back to the start is still
        // reported.
        if (!dragging_ && std::hypot(dx, dy) < 1)
            return;
        dragging_ = true;
        if (onDragChanged)
            onDragChanged(inCoordinateSpace(startX_ + dx, startY_ + dy) - startInSpace_);
    });
    drag->signal_drag_end().connect([this](double, double) {
        // A press that did not become a drag ends without a callback.
        if (std::exchange(dragging_, false) && onDragEnded)
            onDragEnded();
    });
    add_controller(drag);
}

double AISidebarResizeHandle::inCoordinateSpace(double x, double y) {
    double spaceX = x, spaceY = y;
    translate_coordinates(coordinateSpace_, x, y, spaceX, spaceY);
    return spaceX;
}

} // namespace orvane::views
