/*
 * Turns a width and a tab count into a card width and column count, trying one column per tab
 * first and falling back to a grid when the cards would be too narrow.
 */
#include "models/TabSwitcherGridLayout.h"

#include <algorithm>

namespace orvane {

double TabSwitcherGridLayout::availableCardWidth(double width, std::size_t columns) {
    const double c = static_cast<double>(columns);
    return (width - 2 * panelPadding - columnSpacing * (c - 1) - 2 * outerMargin) / c;
}

TabSwitcherGridLayout TabSwitcherGridLayout::forWidth(double width, std::size_t tabCount) {
    // At least one column, so that availableCardWidth does not divide by zero without tabs.
    std::size_t columns = std::max<std::size_t>(tabCount, 1);
    // One row as long as each card gets the minimum; no cap on the count then.
    if (availableCardWidth(width, columns) < minimumCardWidth)
        columns = std::min(columns, maximumGridColumns);
    // Width 800 with 8 tabs leaves 82.25 per card, under 124, so 5 columns are used and each card
    // gets 137.6.
    const double card =
        std::min(std::max(availableCardWidth(width, columns), minimumCardWidth), maximumCardWidth);
    return {card, columns};
}

double TabSwitcherGridLayout::contentWidth() const {
    // Without this a layout with no columns would come out at -10, from the spacing term.
    if (columnCount == 0)
        return 0;
    const double c = static_cast<double>(columnCount);
    return cardWidth * c + columnSpacing * (c - 1);
}

double TabSwitcherGridLayout::cardContentWidth(double cardWidth) {
    return std::max(cardWidth - 16, 1.0);
}

double TabSwitcherGridLayout::previewHeight(double cardWidth) {
    return std::max(cardWidth * 0.62, 66.0);
}

} // namespace orvane
