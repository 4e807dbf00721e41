// Divider drags, the drop surface's side bands and pane reorder drops.

#include "models/SplitDividerMath.h"
#include "models/SplitDropSide.h"
#include "models/SplitPaneReorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace orvane;
using Side = SplitTabDropSide;
using Lengths = std::vector<double>;

// The row gives the panes 808 - 8 = 800 points, so 400 each. The cases then check two results of
// one drag: how far the divider is shown to move, and which lengths are stored on release.
TEST(SplitDivider, DragsClampAndCommitBetweenNeighbours) {
    // Two horizontal panes in an 808-point row: 400 + 8 + 400.
    auto frames =
        ContentAreaGeometry::splitPaneFrames(SplitViewLayout::horizontal, {0.5, 0.5}, 808, 600, 8, {});
    auto lengths = SplitDividerMath::paneLengths(SplitViewLayout::horizontal, frames, 0, 0);
    ASSERT_EQ(lengths, (Lengths{400, 400}));
    EXPECT_EQ(SplitDividerMath::minimumPaneLength(lengths), 160);

    struct Case {
        const char* name;
        Lengths lengths;
        double minimum;
        std::size_t divider;
        double translation;
        double shown;
        // Empty when the drag changes no length, so that there is nothing to store.
        std::optional<Lengths> stored;
    };
    // A divider takes from one neighbour what it gives to the other. With 400 and 400 and a
    // minimum of 160, it can move by 400 - 160 = 240, so a drag of 300 ends at 640 and 160. Four
    // panes of 100 with a minimum of 100 have nothing to give, so their divider stays put.
    const Case cases[] = {
        {"past the trailing limit", {400, 400}, 160, 0, 300, 240, Lengths{640, 160}},
        {"past the leading limit", {400, 400}, 160, 0, -500, -240, Lengths{160, 640}},
        {"inside the range", {400, 400}, 160, 0, 25, 25, Lengths{425, 375}},
        {"released where it started", {400, 400}, 160, 0, 0, 0, std::nullopt},
        {"four equal small panes", {100, 100, 100, 100}, 100, 1, 50, 0, std::nullopt},
        {"middle divider leaves others", {300, 300, 300}, 160, 1, -100, -100, Lengths{300, 200, 400}},
        // A pane already below the minimum may grow, never shrink, and never jumps.
        {"below minimum, no drag", {100, 500}, 160, 0, 0, 0, std::nullopt},
        {"below minimum, shrinking", {100, 500}, 160, 0, -40, 0, std::nullopt},
        {"below minimum, growing", {100, 500}, 160, 0, 60, 60, Lengths{160, 440}},
        {"below minimum on the right", {500, 100}, 160, 0, 30, 0, std::nullopt},
        {"no pane after the divider", {400, 400}, 160, 1, 50, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitDividerMath::clampedTranslation(c.translation, c.divider, c.lengths, c.minimum),
                  c.shown)
            << c.name;
        // Gets the raw translation, not the clamped one, and must arrive at the same limit;
        // otherwise the panes would jump on release.
        EXPECT_EQ(SplitDividerMath::committedLengths(c.translation, c.divider, c.lengths, c.minimum),
                  c.stored)
            << c.name;
    }
    // Lanes belong to the outer panes but are not theirs to share.
    auto laned =
        ContentAreaGeometry::splitPaneFrames(SplitViewLayout::horizontal, {0.5, 0.5}, 848, 600, 8, {30, 10});
    // The width is made up of 30 + 400 + 8 + 400 + 10 = 848, so both panes come out at 400 once
    // the lanes are taken off.
    EXPECT_EQ(SplitDividerMath::paneLengths(SplitViewLayout::horizontal, laned, 30, 10), (Lengths{400, 400}));
    // A grid is not a single row of panes, so it has no list of lengths.
    EXPECT_TRUE(SplitDividerMath::paneLengths(SplitViewLayout::grid, laned, 30, 10).empty());
}

TEST(SplitDropSurface, SideBandsAcrossTheLane) {
    // A 1000 x 800 surface with a 100-point sidebar strip: the lane is 900 wide.
    struct Case {
        // Shares of the lane's width and of the surface's height, turned into points in the call
        // below: 0.25 becomes 100 + 0.25 * 900 = 325.
        double nx;
        double ny;
        std::optional<Side> side;
    };
    // The leading band includes its limit at 0.25. In the corner, (0.1, 0.05) is nearer to the top
    // and goes there, while the tie at (0.1, 0.1) goes to the leading side. A point above or below
    // the surface still gets a side, but one left or right of the lane gets none.
    const Case cases[] = {
        {0.25, 0.5, Side::leading}, {0.26, 0.5, std::nullopt}, {0.5, 0.5, std::nullopt},
        {0.9, 0.5, Side::trailing}, {0.1, 0.05, Side::top},    {0.1, 0.1, Side::leading},
        {0.5, 0.8, Side::bottom},   {0.5, -0.2, Side::top},    {0.9, 1.3, Side::bottom},
        {-0.01, 0.5, std::nullopt}, {1.01, 0.5, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitDropSide(100 + c.nx * 900, c.ny * 800, 1000, 800, 100, 0), c.side)
            << c.nx << "," << c.ny;
    // Narrower than its strips: the lane is taken as 1 point wide, no division by zero.
    EXPECT_EQ(splitDropSide(50, 10, 40, 100, 30, 30), std::nullopt);
    // The lane starts at 30 and is 1 wide, so 30.5 is its middle, and 90 of 100 lies in the bottom
    // band.
    EXPECT_EQ(splitDropSide(30.5, 90, 40, 100, 30, 30), Side::bottom);
}

TEST(SplitPaneReorderDrop, TargetsEdgesCardAndHighlight) {
    auto frames =
        ContentAreaGeometry::splitPaneFrames(SplitViewLayout::horizontal, {0.5, 0.5}, 808, 600, 8, {});
    using SplitPaneReorder::Move;
    // The panes cover 0 to 400 and 408 to 808. A move names the target pane and an edge; without
    // an edge it means the pane as a whole.
    EXPECT_EQ(SplitPaneReorder::move({200, 300}, frames, 8), (Move{0, std::nullopt}));
    EXPECT_EQ(SplitPaneReorder::move({200, 20}, frames, 8), (Move{0, Side::top}));
    EXPECT_EQ(SplitPaneReorder::move({404, 300}, frames, 8), (Move{1, Side::leading})); // middle of the gap
    EXPECT_EQ(SplitPaneReorder::move({900, 300}, frames, 8), std::nullopt);
    // The centre of the dragged pane highlights nothing; another pane's centre highlights it.
    std::vector<InterfaceStrips> adornments{{20, 0}, {0, 0}};
    EXPECT_EQ(SplitPaneReorder::highlightFrame({200, 300}, 0, frames, 8, adornments), std::nullopt);
    // Pane 0 is 400 wide and its strip of 20 is left uncovered, so the highlight starts at 20 and
    // is 380 wide.
    EXPECT_EQ(SplitPaneReorder::highlightFrame({200, 300}, 1, frames, 8, adornments),
              (Rect{20, 0, 380, 600}));
    // Dropping on the top edge previews the stacked result: the full row of 808 less the strip of
    // 20, and half of the 600 height.
    EXPECT_EQ(SplitPaneReorder::highlightFrame({200, 20}, 1, frames, 8, adornments), (Rect{20, 0, 788, 300}));
    // The gap is added only to a strip that exists: 12 + 8 = 20, while -3 gives 0 and not 5.
    EXPECT_EQ(SplitPaneReorder::adornmentInsets({12, -3}, 8), (InterfaceStrips{20, 0}));
    EXPECT_EQ(SplitPaneReorder::cardSize({0, 0, 1000, 600}), (SplitPaneReorder::Size{200, 120}));
    // The card is a fifth of the pane, but at least 120 by 84, so this pane's 20 by 16 is raised
    // to that.
    EXPECT_EQ(SplitPaneReorder::cardSize({0, 0, 100, 80}), (SplitPaneReorder::Size{120, 84}));
}
