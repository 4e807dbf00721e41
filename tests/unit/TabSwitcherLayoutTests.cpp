// How the Control-Tab cards share the window's width.

#include "models/TabSwitcherGridLayout.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(TabSwitcherLayoutTest, OneRowWhileCardsFitElseFiveColumns) {
    struct Case {
        std::size_t tabs;
        double width;
        double cardWidth;
        std::size_t columns;
        double contentWidth;
    };
    const Case cases[] = {
        {1, 1000, 200, 1, 200},      // capped
        {1, 196, 124, 1, 124},       // raised to the minimum
        {5, 1000, 177.6, 5, 928},    // panel 960: 20 points each side
        {10, 1000, 177.6, 5, 928},   // two rows
        {10, 1500, 133.8, 10, 1428}, // one row of ten
        {10, 1402, 124, 10, 1330},   // the narrowest single row of ten
        {6, 900, 129.6667, 6, 828},  //
        {6, 800, 137.6, 5, 728},     // the sixth card alone on the second row
        {10, 1338, 200, 5, 1040},    // one row fails at 117.6; 245.2 capped
        {10, 400, 124, 5, 660},      // wider than the space
        {6, 866, 124, 6, 794},       // exactly 124 fits one row
        {6, 865, 150.6, 5, 793},     // one point less: five wider columns
        {0, 1000, 200, 1, 200},
    };
    for (const auto& c : cases) {
        const auto layout = TabSwitcherGridLayout::forWidth(c.width, c.tabs);
        const auto label = std::to_string(c.tabs) + " tabs at " + std::to_string(c.width);
        EXPECT_NEAR(layout.cardWidth, c.cardWidth, 1e-3) << label;
        EXPECT_EQ(layout.columnCount, c.columns) << label;
        EXPECT_NEAR(layout.contentWidth(), c.contentWidth, 1e-2) << label;
        EXPECT_EQ(layout.wraps(c.tabs), c.columns < c.tabs) << label;
    }
    EXPECT_NEAR(TabSwitcherGridLayout::forWidth(1000, 5).panelWidth(), 960, 1e-9);
    EXPECT_EQ(TabSwitcherGridLayout{}.contentWidth(), 0);
}

TEST(TabSwitcherLayoutTest, CardPartsFollowTheCardWidth) {
    EXPECT_NEAR(TabSwitcherGridLayout::previewHeight(200), 124, 1e-9);
    EXPECT_NEAR(TabSwitcherGridLayout::previewHeight(124), 76.88, 1e-9);
    EXPECT_EQ(TabSwitcherGridLayout::previewHeight(50), 66);
    EXPECT_EQ(TabSwitcherGridLayout::cardContentWidth(124), 108);
    EXPECT_EQ(TabSwitcherGridLayout::cardContentWidth(10), 1);
}
