#pragma once

#include <cstddef>

namespace orvane {

// How the Control-Tab cards share the width they are given, in points: one
// row while every card can be at least 124 wide, else up to five columns.
struct TabSwitcherGridLayout {
    static constexpr double minimumCardWidth = 124;
    static constexpr double maximumCardWidth = 200;
    static constexpr double columnSpacing = 10;
    static constexpr double rowSpacing = 12;
    static constexpr double panelPadding = 16;
    static constexpr double outerMargin = 20;
    static constexpr std::size_t maximumGridColumns = 5;

    double cardWidth = 0;
    std::size_t columnCount = 0;

    static TabSwitcherGridLayout forWidth(double width, std::size_t tabCount);
    // The unclamped card width for a width and a column count.
    static double availableCardWidth(double width, std::size_t columns);

    double contentWidth() const;
    // The panel's width: the content plus its padding on both sides.
    double panelWidth() const { return contentWidth() + 2 * panelPadding; }
    // More cards than columns: they wrap into rows.
    bool wraps(std::size_t tabCount) const { return columnCount < tabCount; }

    // A card's inner width and its picture's height.
    static double cardContentWidth(double cardWidth);
    static double previewHeight(double cardWidth);

    friend bool operator==(const TabSwitcherGridLayout&, const TabSwitcherGridLayout&) = default;
};

} // namespace orvane
