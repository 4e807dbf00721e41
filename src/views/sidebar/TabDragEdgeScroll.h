#pragma once

namespace Gtk {
class ScrolledWindow;
} // namespace Gtk

namespace orvane {
class TabDragModel;
} // namespace orvane

namespace orvane::views {

// While a tab dragged from the sidebar is held near the top or the bottom
// edge of a list, the list scrolls, faster the nearer the edge: rows out of
// sight can be reached without letting go. The wheel reaches nothing then,
// as the drag holds the pointer.
struct TabDragEdgeScroll {
    // How far from an edge the pointer starts the scrolling, and its speed
    // (points a second) at the edge itself.
    static constexpr double band = 40;
    static constexpr double fastest = 700;

    // The speed for a pointer at `y` in a list `height` high: below zero
    // upward, zero away from the edges.
    static double speed(double y, double height);
    static void attach(Gtk::ScrolledWindow& scroller, TabDragModel& tabDrag);
};

} // namespace orvane::views
