/*
 * Works out split pane frames, drop targets and interface strips from plain numbers, holding no
 * state. splitRowLaneInsets gives strips in the form splitPaneFrames takes as laneInsets. For a
 * drop, splitPaneIndex finds the pane, splitPaneDropEdge its side, and splitPaneEdgeHighlightFrame
 * the half to mark.
 */
#include "models/ContentAreaGeometry.h"

#include <algorithm>

namespace orvane::ContentAreaGeometry {

std::vector<Rect> splitPaneFrames(SplitViewLayout layout, const std::vector<double>& ratios, double width,
                                  double height, double spacing, InterfaceStrips laneInsets) {
    std::vector<Rect> frames;
    const std::size_t count = ratios.size();
    // Also protects count - 1 below, which is unsigned and would wrap round at zero.
    if (count == 0)
        return frames;
    frames.reserve(count);
    const double gaps = spacing * static_cast<double>(count - 1);
    switch (layout) {
    case SplitViewLayout::horizontal: {
        // The ratios share only the width left after insets and gaps; the outer panes then get
        // their inset back. With width 1000, spacing 10, a leading inset of 200 and ratios 0.5 and
        // 0.5, 790 is shared: the panes are 595 wide at 0 and 395 wide at 605.
        const double available = std::max(width - laneInsets.leading - laneInsets.trailing - gaps, 1.0);
        double x = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double paneWidth = available * ratios[i];
            if (i == 0)
                paneWidth += laneInsets.leading;
            if (i == count - 1)
                paneWidth += laneInsets.trailing;
            frames.push_back({x, 0, paneWidth, height});
            x += paneWidth + spacing;
        }
        break;
    }
    case SplitViewLayout::vertical: {
        const double available = std::max(height - gaps, 1.0);
        double y = 0;
        for (double ratio : ratios) {
            frames.push_back({0, y, width, available * ratio});
            y += available * ratio + spacing;
        }
        break;
    }
    case SplitViewLayout::grid: {
        // Rounds up, so 5 panes make 3 rows. The grid uses the number of ratios, not their values.
        const std::size_t rows = (count + 1) / 2;
        const double rowHeight =
            std::max((height - spacing * static_cast<double>(rows - 1)) / static_cast<double>(rows), 1.0);
        const double columnWidth =
            std::max((width - laneInsets.leading - laneInsets.trailing - spacing) * 0.5, 1.0);
        for (std::size_t i = 0; i < count; ++i) {
            const double y = static_cast<double>(i / 2) * (rowHeight + spacing);
            // Odd indexes go to the right column, even ones to the left. A last pane with an even
            // index has no neighbour and takes the whole row, like the third of three.
            if (i % 2 == 1)
                frames.push_back({laneInsets.leading + columnWidth + spacing, y,
                                  columnWidth + laneInsets.trailing, rowHeight});
            else if (i == count - 1)
                frames.push_back({0, y, width, rowHeight});
            else
                frames.push_back({0, y, laneInsets.leading + columnWidth, rowHeight});
        }
        break;
    }
    }
    return frames;
}

std::optional<std::size_t> splitPaneIndex(Point point, const std::vector<Rect>& frames, double spacing) {
    // Growing by half the gap makes neighbours meet in its middle: frames ending at 595 and
    // starting at 605 with spacing 10 meet at 600, which belongs to the second.
    const double grow = spacing / 2;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Rect& f = frames[i];
        const double minX = f.x - grow, minY = f.y - grow;
        const double maxX = f.x + f.width + grow, maxY = f.y + f.height + grow;
        // Minimum edges belong to the rectangle, maximum edges do not.
        if (point.x >= minX && point.x < maxX && point.y >= minY && point.y < maxY)
            return i;
    }
    return std::nullopt;
}

std::optional<SplitTabDropSide> splitPaneDropEdge(Point point, const Rect& paneFrame) {
    if (paneFrame.width <= 0 || paneFrame.height <= 0)
        return std::nullopt;
    const double rx = (point.x - paneFrame.x) / paneFrame.width;
    const double ry = (point.y - paneFrame.y) / paneFrame.height;
    // The centre needs both fractions strictly inside, so a point at 0.5 across and 0.1 down still
    // yields an edge.
    if (rx > 0.25 && rx < 0.75 && ry > 0.25 && ry < 0.75)
        return std::nullopt;
    const std::pair<SplitTabDropSide, double> candidates[] = {{SplitTabDropSide::leading, rx},
                                                              {SplitTabDropSide::trailing, 1 - rx},
                                                              {SplitTabDropSide::top, ry},
                                                              {SplitTabDropSide::bottom, 1 - ry}};
    // Distances are fractions of the pane, not points. On a tie the earlier candidate stays: 0.1
    // across and 0.1 down gives leading.
    auto best = candidates[0];
    for (const auto& candidate : candidates)
        if (candidate.second < best.second)
            best = candidate;
    return best.first;
}

Rect splitPaneEdgeHighlightFrame(std::optional<SplitTabDropSide> side, const Rect& frame) {
    if (!side)
        return frame;
    switch (*side) {
    case SplitTabDropSide::leading:
        return {frame.x, frame.y, frame.width / 2, frame.height};
    case SplitTabDropSide::trailing:
        return {frame.x + frame.width / 2, frame.y, frame.width / 2, frame.height};
    case SplitTabDropSide::top:
        return {frame.x, frame.y, frame.width, frame.height / 2};
    case SplitTabDropSide::bottom:
        return {frame.x, frame.y + frame.height / 2, frame.width, frame.height / 2};
    }
    return frame;
}

InterfaceStrips webContentInsets(InterfaceStrips visible, double surfacePadding) {
    return {std::max(visible.leading - surfacePadding, 0.0),
            std::max(visible.trailing - surfacePadding, 0.0)};
}

// Gives back a strip wider than the padding in full and drops a narrower one: with padding 8, a
// strip of 200 becomes 192 and then 200 again, while one of 6 becomes 0.
InterfaceStrips splitRowLaneInsets(InterfaceStrips visible, double surfacePadding) {
    const InterfaceStrips page = webContentInsets(visible, surfacePadding);
    return {page.leading > 0 ? page.leading + surfacePadding : 0,
            page.trailing > 0 ? page.trailing + surfacePadding : 0};
}

InterfaceStrips splitPaneInsets(InterfaceStrips webContent, std::size_t index, std::size_t paneCount,
                                SplitViewLayout layout) {
    switch (layout) {
    case SplitViewLayout::horizontal:
        return {index == 0 ? webContent.leading : 0, index + 1 == paneCount ? webContent.trailing : 0};
    case SplitViewLayout::vertical:
        // Stacked panes span the full width, so each lies under both strips.
        return webContent;
    case SplitViewLayout::grid: {
        const bool even = index % 2 == 0;
        // Matches the full-width last row in splitPaneFrames: with 3 panes, index 2 touches both
        // edges and gets both strips.
        const bool lastOfOdd = paneCount % 2 == 1 && index + 1 == paneCount;
        return {even ? webContent.leading : 0, (!even || lastOfOdd) ? webContent.trailing : 0};
    }
    }
    return webContent;
}

} // namespace orvane::ContentAreaGeometry
