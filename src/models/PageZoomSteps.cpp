/*
 * Keeps an ascending list of zoom factors and moves along it by index, after snapping any zoom to
 * its nearest entry.
 */
#include "models/PageZoomSteps.h"

#include <algorithm>
#include <cmath>

namespace orvane::PageZoomSteps {

const std::vector<double>& steps() {
    static const std::vector<double> values{0.5, 0.65, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
    return values;
}

std::size_t nearestIndex(double zoom) {
    const auto& values = steps();
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (std::fabs(values[i] - zoom) < std::fabs(values[nearest] - zoom))
            nearest = i;
    }
    return nearest;
}

double adjusted(double zoom, int direction) {
    const auto last = static_cast<long>(steps().size()) - 1;
    // Signed, so that index 0 with -1 gives -1 and is clamped to 0. A zoom of 1.2 snaps to 1.25
    // first, so +1 gives 1.5.
    const auto index = std::clamp(static_cast<long>(nearestIndex(zoom)) + direction, 0L, last);
    return steps()[static_cast<std::size_t>(index)];
}

} // namespace orvane::PageZoomSteps
