#pragma once

#include "models/SplitTabDropSide.h"

#include <optional>

namespace orvane {

// The side of the page area a tab dropped at (x, y) splits. Sides are measured
// across the lane between the leading and trailing strips, not per pane: the
// outer quarter of the lane's width or height is a side's band.
std::optional<SplitTabDropSide> splitDropSide(double x, double y, double width, double height,
                                              double leadingLane, double trailingLane);

} // namespace orvane
