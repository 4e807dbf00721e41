#pragma once

#include "models/ContentAreaGeometry.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>

namespace orvane::views {

// The strip over each pane: a grip that is dragged to move the pane, an
// unsplit button and a close button. Nearly invisible until its pane or the
// pill itself is hovered, or while its pane is dragged.
class SplitPaneControlPill : public Gtk::Box {
public:
    explicit SplitPaneControlPill(int paneIndex);

    void setPaneHovered(bool hovered);
    void setDraggingThisPane(bool dragging);

    // Locations are in the coordinates of `coordinateSpace` (the split row).
    Gtk::Widget* coordinateSpace = nullptr;
    std::function<void(Point)> onDragChanged;
    std::function<void(Point)> onDragEnded;
    std::function<void()> onUnsplit;
    std::function<void()> onClose;

private:
    void updateReveal();
    Point rowLocation(double x, double y) const;

    Gtk::Widget* grip_ = nullptr;
    Gtk::Button unsplit_;
    Gtk::Button close_;
    bool isPaneHovered_ = false;
    bool isDraggingThisPane_ = false;
    bool isHovering_ = false;
};

} // namespace orvane::views
