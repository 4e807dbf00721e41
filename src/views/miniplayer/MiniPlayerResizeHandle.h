#pragma once

#include "models/MiniPlayerResizeEdge.h"

#include <gtkmm/widget.h>

namespace orvane::views {

// The invisible hit area on one edge or corner of the mini player: it shows
// the edge's resize cursor and the tooltip "Resize". The container drives the drag.
class MiniPlayerResizeHandle : public Gtk::Widget {
public:
    explicit MiniPlayerResizeHandle(MiniPlayerResizeEdge edge);

    MiniPlayerResizeEdge edge() const { return edge_; }

private:
    MiniPlayerResizeEdge edge_;
};

} // namespace orvane::views
