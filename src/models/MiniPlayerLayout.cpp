/*
 * Computes the player's size, position and animation rectangle as plain arithmetic on the values
 * passed in, with no state kept. Origins are clamped for a given size, so a caller that changes
 * both must settle the size first.
 */
#include "models/MiniPlayerLayout.h"

#include <algorithm>

namespace orvane::MiniPlayerLayout {

namespace {
constexpr double margin = 10;
constexpr double minimumWidth = 360;
constexpr double maximumWidth = 760;
} // namespace

Size clampedExpandedSize(Size requested, Size available) {
    // The floors keep both limits positive when the area is smaller than its margins.
    const double usableWidth = std::max(available.width - 2 * margin, 120.0);
    const double usableHeight = std::max(available.height - 2 * margin, 80.0);
    // The height limit is expressed as a width: an area of 1000 by 420 leaves 400 of height, so
    // the width stops near 711.
    const double largest = std::min({maximumWidth, usableWidth, usableHeight * 16 / 9});
    // The minimum gives way in a small area, since std::clamp needs a lower bound no greater than
    // the upper one.
    const double smallest = std::min(minimumWidth, largest);
    const double width = std::clamp(requested.width, smallest, largest);
    return {width, width * 9 / 16};
}

Point defaultOrigin(Size size, Size available) {
    return {margin, std::max(available.height - size.height - margin, margin)};
}

Point clampedOrigin(Point origin, Size size, Size available) {
    // If the player does not fit, the upper bound falls back to the margin and pins it there.
    const double maxX = std::max(available.width - size.width - margin, margin);
    const double maxY = std::max(available.height - size.height - margin, margin);
    return {std::clamp(origin.x, margin, maxX), std::clamp(origin.y, margin, maxY)};
}

MorphTarget morphTarget(const std::optional<Rect>& pageFrame, const Rect& restingFrame, Size available) {
    if (pageFrame) {
        const double area = pageFrame->width * pageFrame->height;
        const double availableArea = std::max(available.width * available.height, 1.0);
        const double left = std::max(pageFrame->x, 0.0);
        const double top = std::max(pageFrame->y, 0.0);
        const double right = std::min(pageFrame->x + pageFrame->width, available.width);
        const double bottom = std::min(pageFrame->y + pageFrame->height, available.height);
        const double inside = std::max(right - left, 0.0) * std::max(bottom - top, 0.0);
        // The page frame must have an area, cover at most half of the available area, and have at
        // least half of itself inside it.
        if (area > 0 && area / availableArea <= 0.5 && inside >= area / 2)
            return {*pageFrame, false};
    }
    const double dx = restingFrame.width * 0.08;
    const double dy = restingFrame.height * 0.08;
    return {
        {restingFrame.x + dx, restingFrame.y + dy, restingFrame.width - 2 * dx, restingFrame.height - 2 * dy},
        true};
}

} // namespace orvane::MiniPlayerLayout
