/*
 * Checks the pure geometry and state rules behind a window's content area, without opening a
 * window. Frames computed for split panes feed the hit testing, which finds the pane under a
 * point; drop edges, highlights and insets are then checked on plain rectangles and strips. The
 * later tests drive ContentViewState through sequences of calls, where each step depends on the
 * state left by the one before.
 */
#include "models/ContentAreaGeometry.h"
#include "models/ContentViewState.h"
#include "models/DeveloperToolbarControlKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::ContentAreaGeometry;

namespace {

// A size mismatch ends this helper through ASSERT_EQ, so the loop cannot read past the shorter
// list. The caller goes on with its next case.
void expectFrames(const std::vector<Rect>& actual, const std::vector<Rect>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].x, expected[i].x) << "pane " << i;
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y) << "pane " << i;
        EXPECT_DOUBLE_EQ(actual[i].width, expected[i].width) << "pane " << i;
        EXPECT_DOUBLE_EQ(actual[i].height, expected[i].height) << "pane " << i;
    }
}

TEST(SplitPaneFrames, LayoutsGiveTheirFrames) {
    // Gaps and lanes are taken off before the ratios apply. In the first case 1000 - 8 - 20 = 972
    // gives 486 per pane; the first pane adds its lane of 20 for 506, and the second starts at 506
    // + 8 = 514.
    struct {
        const char* name;
        SplitViewLayout layout;
        std::vector<double> ratios;
        // If the gaps use up all the room, one point is still shared out: width 4 with spacing 8
        // gives two panes of 0.5, the second at 0.5 + 8 = 8.5.
        double width, height, spacing;
        // Leading and trailing strips. In a row the first pane is widened by the leading one and
        // the last pane by the trailing one, so the parts beside the lanes keep their ratios.
        InterfaceStrips lanes;
        std::vector<Rect> frames;
    } cases[] = {
        {"two side by side with a sidebar lane",
         SplitViewLayout::horizontal,
         {0.5, 0.5},
         1000,
         700,
         8,
         {20, 0},
         {{0, 0, 506, 700}, {514, 0, 486, 700}}},
        {"a lone pane takes both lanes",
         SplitViewLayout::horizontal,
         {1},
         1000,
         700,
         8,
         {20, 30},
         {{0, 0, 1000, 700}}},
        {"a middle pane carries no lane",
         SplitViewLayout::horizontal,
         {0.25, 0.5, 0.25},
         1016,
         500,
         8,
         {10, 10},
         {{0, 0, 255, 500}, {263, 0, 490, 500}, {761, 0, 255, 500}}},
        {"stacked panes ignore lanes",
         SplitViewLayout::vertical,
         {0.25, 0.75},
         900,
         600,
         10,
         {20, 20},
         {{0, 0, 900, 147.5}, {0, 157.5, 900, 442.5}}},
        {"grid of three: the last spans its row",
         SplitViewLayout::grid,
         {0.2, 0.3, 0.5},
         800,
         600,
         10,
         {0, 0},
         {{0, 0, 395, 295}, {405, 0, 395, 295}, {0, 305, 800, 295}}},
        {"grid of four ignores ratios",
         SplitViewLayout::grid,
         {0.7, 0.1, 0.1, 0.1},
         810,
         610,
         10,
         {20, 0},
         {{0, 0, 410, 300}, {420, 0, 390, 300}, {0, 310, 410, 300}, {420, 310, 390, 300}}},
        {"no room keeps a point",
         SplitViewLayout::horizontal,
         {0.5, 0.5},
         4,
         3,
         8,
         {0, 0},
         {{0, 0, 0.5, 3}, {8.5, 0, 0.5, 3}}},
        {"no ratios, no frames", SplitViewLayout::vertical, {}, 800, 600, 8, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFrames(splitPaneFrames(c.layout, c.ratios, c.width, c.height, c.spacing, c.lanes), c.frames);
    }
    // The grid column width never falls below a point.
    for (const auto& frame : splitPaneFrames(SplitViewLayout::grid, {0.5, 0.5}, 4, 4, 8, {}))
        EXPECT_GE(frame.width, 1);
}

TEST(SplitPaneHitTesting, PaneEdgeAndHighlight) {
    // The panes cover x from 0 to 506 and from 514 to 1000, with a gap of 8 between them.
    const auto frames = splitPaneFrames(SplitViewLayout::horizontal, {0.5, 0.5}, 1000, 700, 8, {20, 0});
    // Each pane also answers for half the spacing around it, with the near end included and the
    // far end excluded. The gap thus divides at 510: 509.9 belongs to pane 0 and 510 to pane 1,
    // while 1004 and y 704 are just outside.
    struct {
        Point point;
        std::optional<std::size_t> pane;
    } panes[] = {
        {{100, 100}, 0},
        {{509.9, 10}, 0},
        {{510, 10}, 1},
        {{513, 10}, 1},
        {{-4, 0}, 0},
        {{1003.9, 5}, 1},
        {{1004, 5}, std::nullopt},
        {{500, 704}, std::nullopt},
    };
    for (const auto& c : panes)
        EXPECT_EQ(splitPaneIndex(c.point, frames, 8), c.pane) << c.point.x << "," << c.point.y;

    const Rect pane{100, 100, 200, 100};
    using Side = SplitTabDropSide;
    // Positions are fractions of the pane. An edge applies within a quarter of the pane, 0.25
    // included, and the nearest edge wins: at (0.9, 0.95) the bottom is 0.05 away and the trailing
    // side 0.1. The tie at (0.1, 0.1) goes to leading.
    struct {
        double rx, ry;
        std::optional<Side> side;
    } edges[] = {
        {0.5, 0.5, std::nullopt},   {0.25, 0.5, Side::leading}, {0.1, 0.1, Side::leading},
        {0.9, 0.95, Side::bottom},  {0.9, 0.5, Side::trailing}, {0.5, 0.2, Side::top},
        {-0.5, 0.5, Side::leading},
    };
    for (const auto& c : edges)
        EXPECT_EQ(splitPaneDropEdge({pane.x + c.rx * pane.width, pane.y + c.ry * pane.height}, pane), c.side)
            << c.rx << "," << c.ry;
    // A pane without width has no fractions to compute, so it offers no edge and no division by
    // zero takes place.
    EXPECT_EQ(splitPaneDropEdge({0, 0}, Rect{0, 0, 0, 10}), std::nullopt);

    // The highlight covers the half where the dropped tab would go; without an edge it covers the
    // whole pane.
    EXPECT_EQ(splitPaneEdgeHighlightFrame(Side::leading, pane), (Rect{100, 100, 100, 100}));
    EXPECT_EQ(splitPaneEdgeHighlightFrame(Side::trailing, pane), (Rect{200, 100, 100, 100}));
    EXPECT_EQ(splitPaneEdgeHighlightFrame(Side::top, pane), (Rect{100, 100, 200, 50}));
    EXPECT_EQ(splitPaneEdgeHighlightFrame(Side::bottom, pane), (Rect{100, 150, 200, 50}));
    EXPECT_EQ(splitPaneEdgeHighlightFrame(std::nullopt, pane), pane);
}

TEST(ContentAreaInsets, StripsBeyondThePaddingReachThePage) {
    // Only what exceeds the padding counts: 234 - 8 = 226. Strips that are no wider than the
    // padding give 0, never a negative inset.
    EXPECT_EQ(webContentInsets({234, 0}, 8), (InterfaceStrips{226, 0}));
    EXPECT_EQ(webContentInsets({8, 4}, 8), (InterfaceStrips{0, 0}));
    // Lanes differ from page insets: a strip wider than the padding is kept whole at 234, and one
    // that just equals it gives 0.
    EXPECT_EQ(splitRowLaneInsets({234, 8}, 8), (InterfaceStrips{234, 0}));
    const InterfaceStrips page{226, 50};
    // A pane gets a strip only where it touches that side of the content area. In the grid of
    // three the last pane spans its row and gets both; in the grid of four the columns alternate.
    struct {
        SplitViewLayout layout;
        std::size_t count;
        std::vector<InterfaceStrips> panes;
    } cases[] = {
        {SplitViewLayout::horizontal, 3, {{226, 0}, {0, 0}, {0, 50}}},
        {SplitViewLayout::horizontal, 1, {{226, 50}}},
        {SplitViewLayout::vertical, 2, {{226, 50}, {226, 50}}},
        {SplitViewLayout::grid, 3, {{226, 0}, {0, 50}, {226, 50}}},
        {SplitViewLayout::grid, 4, {{226, 0}, {0, 50}, {226, 0}, {0, 50}}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(splitPaneInsets(page, i, c.count, c.layout), c.panes[i])
                << SplitViewLayouts::rawValue(c.layout) << " pane " << i;
}

// No case folding and no trimming: any deviation from the identifier, the empty text included,
// yields no kind.
TEST(DeveloperToolbarKinds, IdentifiersMatchExactly) {
    EXPECT_EQ(DeveloperToolbarControlKinds::fromRawValue("copyURL"), DeveloperToolbarControlKind::copyURL);
    EXPECT_EQ(DeveloperToolbarControlKinds::fromRawValue("splitView"),
              DeveloperToolbarControlKind::splitView);
    for (const char* text : {"copyurl", " copyURL", "copyURL ", ""})
        EXPECT_EQ(DeveloperToolbarControlKinds::fromRawValue(text), std::nullopt) << "'" << text << "'";
}

// An open history view is closed before any tab, whatever the tab count. After that the last tab
// takes the window with it, and with two or more only the tab closes.
TEST(CloseTabOrWindow, HistoryFirstThenTabCount) {
    struct {
        bool history;
        std::size_t tabs;
        TabCloseOutcome outcome;
    } cases[] = {
        {true, 1, TabCloseOutcome::hideHistory},  {true, 5, TabCloseOutcome::hideHistory},
        {false, 0, TabCloseOutcome::closeWindow}, {false, 1, TabCloseOutcome::closeWindow},
        {false, 2, TabCloseOutcome::closeTab},    {false, 9, TabCloseOutcome::closeTab},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentViewState::closeTabOrWindow(c.history, c.tabs), c.outcome)
            << c.history << " " << c.tabs;
}

TEST(SidebarReveal, PointerThresholdsAndToggle) {
    ContentViewState state;
    state.pointerMoved(2);
    EXPECT_FALSE(state.isSidebarHoverRevealed) << "a docked sidebar ignores the pointer";

    state.toggle(); // hidden with the pointer still at the edge
    EXPECT_FALSE(state.isSidebarVisible);
    EXPECT_TRUE(state.isSidebarRevealSuppressed);
    // The steps run in order on one state. Hiding the sidebar suppresses the reveal until the
    // pointer passes 48. Then 10 or less reveals it and more than 340 hides it again; in between
    // the state stays as it was, which is why 200 keeps it shown and 100 keeps it hidden.
    struct {
        double x;
        bool revealed, suppressed;
    } steps[] = {
        {5, false, true},   {48, false, true},  {49, false, false},  {11, false, false},  {10, true, false},
        {200, true, false}, {340, true, false}, {341, false, false}, {100, false, false}, {0, true, false},
    };
    for (const auto& s : steps) {
        state.pointerMoved(s.x);
        EXPECT_EQ(state.isSidebarHoverRevealed, s.revealed) << "x " << s.x;
        EXPECT_EQ(state.isSidebarRevealSuppressed, s.suppressed) << "x " << s.x;
    }
    // A revealed sidebar floats above the page and reserves no room; only a docked one insets the
    // content.
    EXPECT_TRUE(state.isOverlaying());
    EXPECT_EQ(state.dockedSidebarInset(), 0);

    state.toggle(); // docking while revealed keeps it on screen
    EXPECT_TRUE(state.isPresented());
    EXPECT_FALSE(state.isOverlaying());
    EXPECT_FALSE(state.isSidebarHoverRevealed);
    EXPECT_EQ(state.dockedSidebarInset(), 234);
}

TEST(AssistantSidebar, OpenCloseGenerationsAndResize) {
    EXPECT_EQ(ContentViewState::clampedAISidebarWidth(200), 360);
    EXPECT_EQ(ContentViewState::clampedAISidebarWidth(1000), 720);
    EXPECT_EQ(ContentViewState::clampedAISidebarWidth(540), 540);

    ContentViewState state;
    // Closing a sidebar that is not open returns nothing and starts no transition, and opening it
    // twice counts as one.
    EXPECT_EQ(state.closeAISidebar(), std::nullopt);
    EXPECT_EQ(state.aiSidebarTransitionGeneration, 0);
    state.openAISidebar();
    state.openAISidebar();
    EXPECT_EQ(state.aiSidebarTransitionGeneration, 1);
    EXPECT_TRUE(state.isAISidebarMounted && state.isAISidebarReservingWebLayout);
    EXPECT_EQ(state.reservedAISidebarInset, 540);

    // Arguments are the width at the start of the drag and the pointer's movement; moving left
    // widens, so 540 + 100 = 640. The page keeps its reserved 540 during the drag, and the mask
    // inset covers the 100 beyond it.
    state.resizeAISidebar(540, -100);
    EXPECT_EQ(state.aiSidebarWidth, 640);
    EXPECT_EQ(state.aiSidebarSlideMaskInset, 100);
    EXPECT_EQ(state.reservedAISidebarInset, 540);
    state.resizeAISidebar(640, 300); // narrower than the reserved room
    EXPECT_EQ(state.aiSidebarWidth, 360);
    EXPECT_EQ(state.aiSidebarSlideMaskInset, 0);
    // 360 + 900 is limited to 720. Only the end of the drag reserves the new width for the page,
    // which brings the mask inset back to 0.
    state.resizeAISidebar(360, -900);
    EXPECT_EQ(state.aiSidebarWidth, 720);
    state.endAISidebarResize();
    EXPECT_EQ(state.reservedAISidebarInset, 720);
    EXPECT_EQ(state.aiSidebarSlideMaskInset, 0);

    // Closing and reopening before the page painted: the old closing is void.
    const auto closing = state.closeAISidebar();
    // Stops the test before the empty value would be dereferenced below.
    ASSERT_TRUE(closing);
    // Closing has two stages: the page gets its room back at once, while the sidebar stays mounted
    // behind a mask as wide as itself until finishAISidebarClose is called with the value returned
    // here.
    EXPECT_TRUE(state.isAISidebarMounted);
    EXPECT_FALSE(state.isAISidebarReservingWebLayout);
    EXPECT_EQ(state.aiSidebarSlideMaskInset, 720);
    EXPECT_EQ(state.closeAISidebar(), std::nullopt);
    state.openAISidebar();
    state.finishAISidebarClose(*closing);
    EXPECT_TRUE(state.isAISidebarMounted && state.isAISidebarVisible);

    // With no reopening in between, the value is still current and finishing unmounts the sidebar.
    const auto second = state.closeAISidebar();
    state.finishAISidebarClose(*second);
    EXPECT_FALSE(state.isAISidebarMounted);
    EXPECT_EQ(state.aiSidebarSlideMaskInset, 0);
}

} // namespace
