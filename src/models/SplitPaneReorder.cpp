/*
 * Resolves the pointer to a target pane and an optional outer edge, then turns that drop into the
 * rectangle to highlight. The highlight goes through the same move lookup as the drop itself, so
 * the two agree. Frames and adornments are matched by index and must be in the same order.
 */
#include "models/SplitPaneReorder.h"

#include <algorithm>

namespace orvane::SplitPaneReorder {

InterfaceStrips adornmentInsets(InterfaceStrips paneInsets, double surfacePadding) {
    // An uncovered side stays at 0 and gets no padding.
    auto grown = [&](double side) { return side > 0 ? side + surfacePadding : 0.0; };
    return {grown(paneInsets.leading), grown(paneInsets.trailing)};
}

std::optional<Move> move(Point point, const std::vector<Rect>& frames, double spacing) {
    auto target = ContentAreaGeometry::splitPaneIndex(point, frames, spacing);
    if (!target || *target >= frames.size())
        return std::nullopt;
    return Move{*target, ContentAreaGeometry::splitPaneDropEdge(point, frames[*target])};
}

Rect visibleRowFrame(const std::vector<Rect>& frames, const std::vector<InterfaceStrips>& adornments) {
    double leading = adornments.empty() ? 0 : adornments.front().leading;
    double trailing = adornments.empty() ? 0 : adornments.back().trailing;
    double maxX = 0;
    double maxY = 0;
    for (const auto& frame : frames) {
        maxX = std::max(maxX, frame.x + frame.width);
        maxY = std::max(maxY, frame.y + frame.height);
    }
    // The row is taken to start at the origin. Frames reaching x = 1000 with insets 10 and 20 give
    // x = 10 and width 970.
    return {leading, 0, maxX - leading - trailing, maxY};
}

Rect paneVisibleFrame(const Rect& frame, InterfaceStrips adornment) {
    return {frame.x + adornment.leading, frame.y, frame.width - adornment.leading - adornment.trailing,
            frame.height};
}

std::optional<Rect> highlightFrame(Point point, std::size_t source, const std::vector<Rect>& frames,
                                   double spacing, const std::vector<InterfaceStrips>& adornments) {
    auto drop = move(point, frames, spacing);
    if (!drop)
        return std::nullopt;
    // Edges come before the source test, so an edge drop is highlighted even over the dragged
    // pane.
    if (drop->edge)
        return ContentAreaGeometry::splitPaneEdgeHighlightFrame(drop->edge,
                                                                visibleRowFrame(frames, adornments));
    if (drop->target == source)
        return std::nullopt;
    // The adornment list may be shorter than the frames; a pane without an entry uses default
    // strips.
    InterfaceStrips adornment =
        drop->target < adornments.size() ? adornments[drop->target] : InterfaceStrips{};
    return paneVisibleFrame(frames[drop->target], adornment);
}

Size cardSize(const Rect& sourceFrame) {
    // The 1.0 keeps small panes from being enlarged by the scale: 800 x 400 scales by 0.25 to 200
    // x 100.
    double scale =
        std::min({200 / std::max(sourceFrame.width, 1.0), 150 / std::max(sourceFrame.height, 1.0), 1.0});
    // The minimums apply to each side after scaling and may change the proportions: 1000 x 100
    // becomes 200 x 20, then 200 x 84.
    return {std::max(sourceFrame.width * scale, 120.0), std::max(sourceFrame.height * scale, 84.0)};
}

} // namespace orvane::SplitPaneReorder
