#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

// The invisible strip over the assistant panel's leading edge: the resize
// cursor while the pointer is over it, the tooltip "Resize Kivo Sidebar",
// and a drag reported as the pointer's horizontal travel in
// `coordinateSpace` (the strip itself moves with the edge it resizes).
class AISidebarResizeHandle : public Gtk::Widget {
public:
    static constexpr int width = 12;

    explicit AISidebarResizeHandle(Gtk::Widget& coordinateSpace);

    std::function<void(double translation)> onDragChanged;
    std::function<void()> onDragEnded;

private:
    double inCoordinateSpace(double x, double y);

    Gtk::Widget& coordinateSpace_;
    bool dragging_ = false;
    double startX_ = 0, startY_ = 0, startInSpace_ = 0;
};

} // namespace orvane::views
