#pragma once

#include "models/ContentAreaGeometry.h"

#include <gtkmm/drawingarea.h>

#include <functional>

namespace orvane::views {

// The handle in a gap between two panes: a thin line that shows while hovered
// or dragged inside a wider invisible strip that takes the pointer. It only
// reports translations along its axis; the row clamps and places it.
class SplitPaneDivider : public Gtk::DrawingArea {
public:
    enum class Axis { horizontal, vertical };

    explicit SplitPaneDivider(Axis axis);

    void setDragging(bool dragging);
    // Translations are measured in the coordinates of this widget (the row),
    // which stays put while the divider moves.
    Gtk::Widget* coordinateSpace = nullptr;
    std::function<void(double)> onDragChanged;
    std::function<void(double)> onDragEnded;
    std::function<void()> onReset;

private:
    Point inCoordinateSpace(double x, double y);
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    Axis axis_;
    bool isDragging_ = false;
    bool isHovering_ = false;
};

} // namespace orvane::views
