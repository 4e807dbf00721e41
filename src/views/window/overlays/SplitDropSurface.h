#pragma once

#include "models/ContentAreaGeometry.h"
#include "platform/ScopedConnection.h"

#include <gtkmm/drawingarea.h>

namespace orvane {
class TabDragModel;
} // namespace orvane

namespace orvane::views {

// The transparent surface over the page area while a tab is dragged out of
// the sidebar: dropping on one side of the lane splits that side, with the
// store's preview drawn as the lane's half on that side.
class SplitDropSurface : public Gtk::DrawingArea {
public:
    explicit SplitDropSurface(TabDragModel& tabDrag);
    ~SplitDropSurface() override;

    void setLaneInsets(InterfaceStrips laneInsets);
    // The drop delegate's steps, as the drop target calls them.
    void updatePreview(double x, double y);
    // True only when the split changed; a drop that changes nothing is refused.
    bool performDrop(double x, double y);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    TabDragModel& tabDrag_;
    InterfaceStrips laneInsets_;
    ScopedConnection previewChanged_;
};

} // namespace orvane::views
