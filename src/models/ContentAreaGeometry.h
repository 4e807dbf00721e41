#pragma once

#include "models/Rect.h"
#include "models/SplitTabDropSide.h"
#include "models/SplitViewLayout.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane {

// A point in the split row's coordinate space: origin top-left, y downwards.
struct Point {
    double x = 0;
    double y = 0;
};

// The widths at the content area's leading and trailing edge that the sidebar
// or an attached panel cover, in points.
struct InterfaceStrips {
    double leading = 0;
    double trailing = 0;
    friend bool operator==(const InterfaceStrips&, const InterfaceStrips&) = default;
};

// The content area's pure geometry: split pane frames and their hit tests, and
// the strips of the page that lie under the window's interface. Nothing here
// rounds; every extent that could run out stays at least 1 point.
namespace ContentAreaGeometry {

// One frame per ratio (ratios already normalised to sum 1), in pane order.
std::vector<Rect> splitPaneFrames(SplitViewLayout layout, const std::vector<double>& ratios, double width,
                                  double height, double spacing, InterfaceStrips laneInsets);
// The first pane whose frame, grown by spacing / 2, holds the point.
std::optional<std::size_t> splitPaneIndex(Point point, const std::vector<Rect>& frames, double spacing);
// The edge the point is nearest, none in the pane's centre band.
std::optional<SplitTabDropSide> splitPaneDropEdge(Point point, const Rect& paneFrame);
// The half of the frame a drop on that side takes; the whole frame without a side.
Rect splitPaneEdgeHighlightFrame(std::optional<SplitTabDropSide> side, const Rect& frame);

// The part of each strip beyond the surface padding: what the page has under it.
InterfaceStrips webContentInsets(InterfaceStrips visible, double surfacePadding);
// The strips the split row keeps for its outer panes.
InterfaceStrips splitRowLaneInsets(InterfaceStrips visible, double surfacePadding);
// The part of the page's strips that falls on one split pane (paneCount >= 1).
InterfaceStrips splitPaneInsets(InterfaceStrips webContent, std::size_t index, std::size_t paneCount,
                                SplitViewLayout layout);

} // namespace ContentAreaGeometry

} // namespace orvane
