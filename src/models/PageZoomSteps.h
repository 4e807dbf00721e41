#pragma once

#include <vector>

namespace orvane {

// The twelve fixed page zoom steps of the zoom commands.
namespace PageZoomSteps {

const std::vector<double>& steps();
// The step nearest to the zoom (the lower one of two equally near steps).
std::size_t nearestIndex(double zoom);
// One step in (+1) or out (-1) from the nearest step, stopping at both ends.
double adjusted(double zoom, int direction);

} // namespace PageZoomSteps

} // namespace orvane
