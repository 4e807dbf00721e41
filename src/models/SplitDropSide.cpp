/*
 * Scales a drop point to fractions of the lane and the page height, rejects the centre, and picks
 * the nearest side. Points over the strips are rejected too, but y has no such check: one above
 * the page gets a negative distance to the top, which therefore wins.
 */
#include "models/SplitDropSide.h"

#include <array>
#include <utility>

namespace orvane {

std::optional<SplitTabDropSide> splitDropSide(double x, double y, double width, double height,
                                              double leadingLane, double trailingLane) {
    double laneWidth = width - leadingLane - trailingLane;
    if (!(laneWidth > 1))
        laneWidth = 1;
    double laneX = x - leadingLane;
    if (laneX < 0 || laneX > laneWidth)
        return std::nullopt;
    double nx = laneX / laneWidth;
    double ny = y / (height > 1 ? height : 1);
    // The comparisons are strict, so a point exactly at 0.25 or 0.75 belongs to a band.
    if (nx > 0.25 && nx < 0.75 && ny > 0.25 && ny < 0.75)
        return std::nullopt;
    std::array<std::pair<SplitTabDropSide, double>, 4> distances{{{SplitTabDropSide::leading, nx},
                                                                  {SplitTabDropSide::trailing, 1 - nx},
                                                                  {SplitTabDropSide::top, ny},
                                                                  {SplitTabDropSide::bottom, 1 - ny}}};
    auto best = distances[0];
    // Only a strictly smaller distance replaces the best, so ties go to the earlier entry: the
    // corner (0, 0) gives leading.
    for (const auto& candidate : distances)
        if (candidate.second < best.second)
            best = candidate;
    return best.first;
}

} // namespace orvane
