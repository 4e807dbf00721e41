// Where a tab dragged in the sidebar lands: the drop geometry of rows and
// tiles, and what each drop target does with the store's dragged tab.

#include "stores/FolderRenameModel.h"
#include "stores/SidebarTabDropTarget.h"
#include "stores/TabDragModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using Edge = SidebarTabDropEdge;
using Strings = std::vector<std::string>;

// A row splits its height into three bands: y below 9 is before, 9 through 23 is split with both
// ends included, and above 23 is after. A tile goes by x alone and has no split band, so the point
// 44,15 gives after even though y 15 would be the middle band of a row.
TEST(SidebarDropGeometry, RowBandsTileHalvesAndSplitSides) {
    struct Case {
        double x, y;
        SidebarDropAxis axis;
        Edge edge;
    };
    for (const auto& c : std::vector<Case>{{0, 8.9, SidebarDropAxis::vertical, Edge::before},
                                           {0, 9, SidebarDropAxis::vertical, Edge::split},
                                           {0, 23, SidebarDropAxis::vertical, Edge::split},
                                           {0, 23.1, SidebarDropAxis::vertical, Edge::after},
                                           {43.9, 0, SidebarDropAxis::horizontal, Edge::before},
                                           {44, 15, SidebarDropAxis::horizontal, Edge::after}})
        EXPECT_EQ(dropEdge(c.x, c.y, c.axis), c.edge) << c.x << "," << c.y;

    struct Side {
        double x;
        SidebarDropAxis axis;
        SplitTabDropSide side;
    };
    // The side of a split is chosen by x in both layouts, and the boundary value itself belongs to
    // the trailing side. A row changes sides at 109 and a tile at 44, the same x where dropEdge
    // turns from before to after.
    for (const auto& c : std::vector<Side>{{108.9, SidebarDropAxis::vertical, SplitTabDropSide::leading},
                                           {109, SidebarDropAxis::vertical, SplitTabDropSide::trailing},
                                           {43.9, SidebarDropAxis::horizontal, SplitTabDropSide::leading},
                                           {44, SidebarDropAxis::horizontal, SplitTabDropSide::trailing}})
        EXPECT_EQ(splitDropSide(c.x, c.axis), c.side) << c.x;
}

// The arguments are the target, the edge, the section's tabs in order and the dragged tab. The
// result is the id to insert in front of, found by stepping past the target and skipping the
// dragged tab, since that tab leaves its old place.
TEST(SidebarDropGeometry, InsertionPointSkipsTheDraggedTab) {
    std::vector<BrowserTab> tabs;
    for (int i = 0; i < 3; ++i)
        tabs.push_back(BrowserTab(BrowserTab::Fields{.id = Uuid::random()}));
    const Uuid a = tabs[0].id, b = tabs[1].id, c = tabs[2].id;
    EXPECT_EQ(insertionBeforeID(b, Edge::before, tabs, b), b); // the target, even when dragged
    // The row after a is b, but b is being dragged, so the search goes on to c. Answering b would
    // name a tab as its own neighbour.
    EXPECT_EQ(insertionBeforeID(a, Edge::after, tabs, b), c);  // the tab just above keeps its place
    EXPECT_EQ(insertionBeforeID(a, Edge::after, tabs, c), b);
    EXPECT_EQ(insertionBeforeID(c, Edge::after, tabs, a), std::nullopt); // last: the end
    // Dropped after itself, b gets no neighbour although c follows it. Together with the next line
    // this means nullopt does not always stand for the end of the section.
    EXPECT_EQ(insertionBeforeID(b, Edge::after, tabs, b), std::nullopt);
    // A split has no place in the list, so the edge must be checked before a nullopt here is read
    // as an append.
    EXPECT_EQ(insertionBeforeID(a, Edge::split, tabs, b), std::nullopt);
}

namespace {

// The builder is returned by value and kept by the tests, because Space ids are looked up by name
// through it while tab ids come from the harness.
class SidebarTabDropTest : public EnvironmentTest {
protected:
    // Space "S": favorites f1 f2, pinned p1 p2, folder F with q1, regular r1 r2 r3;
    // Space "T" with its own website data and the tab x.
    static WorkspaceBuilder workspace() {
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        w.folder("S", "F");
        w.tab("S", "f1", {.sortOrder = 0, .favorite = true});
        w.tab("S", "f2", {.sortOrder = 1, .favorite = true});
        w.tab("S", "p1", {.sortOrder = 0, .pinned = true});
        w.tab("S", "p2", {.sortOrder = 1, .pinned = true});
        w.tab("S", "q1", {.pinned = true, .folder = "F"});
        // The counter is raised after use, so r1, r2 and r3 get 0, 1 and 2. Favorites, pinned and
        // regular tabs each start again at 0, so an order value means something only within its
        // own section.
        double order = 0;
        for (const char* title : {"r1", "r2", "r3"})
            w.tab("S", title, {.sortOrder = order++});
        w.tab("T", "x");
        w.activate("S", "r1");
        return w;
    }
    static Strings titles(const std::vector<BrowserTab>& tabs) { return StoreHarness::titles(tabs); }
    // Throwing on a wrong name makes a typo in a test fail at the lookup instead of comparing
    // against some other folder. The lookup goes by the current name, so it stops finding F once a
    // test renames it.
    static const BrowserFolder& folder(const StoreHarness& h, const std::string& name) {
        for (const auto& f : h.store->folders())
            if (f.name == name)
                return f;
        throw std::runtime_error("no folder " + name);
    }
};

} // namespace

TEST_F(SidebarTabDropTest, DropsMoveTheDraggedTabAndEndTheDrag) {
    auto w = workspace();
    const Uuid S = w.spaceID("S");
    // Target and check are functions because the harness they need does not exist yet when the
    // table is built. They look tabs and folders up in the harness of the running case, and x and
    // y are passed to both hover and drop.
    struct Case {
        std::string name;
        std::string dragged;
        std::function<SidebarTabDropTarget(StoreHarness&)> target;
        double x, y;
        std::function<void(StoreHarness&)> check;
    };
    std::vector<Case> cases{
        {"upper band of a pinned row", "r2",
         [&](StoreHarness& h) { return SidebarTabDropTarget::row(h.idOf("p2"), S, true); }, 50, 4,
         [&](StoreHarness& h) {
             // At y 4 the edge is before p2, and the true given to the row stands for the pinned
             // section, so a regular tab is pinned and placed in one drop.
             EXPECT_EQ(titles(h.store->pinnedTabs(S)), (Strings{"p1", "r2", "p2"}));
         }},
        {"lower band of the row above keeps the place", "r2",
         [&](StoreHarness& h) { return SidebarTabDropTarget::row(h.idOf("r1"), S, false); }, 50, 30,
         [&](StoreHarness& h) {
             // At y 30 the edge is after r1. The next row is the dragged r2 itself, so the
             // insertion point becomes r3 and r2 stays between r1 and r3. The drop still counts as
             // performed, unlike a drop on the tab's own row.
             EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "r2", "r3"}));
         }},
        {"lower band of the last row appends", "r1",
         [&](StoreHarness& h) { return SidebarTabDropTarget::row(h.idOf("r3"), S, false); }, 50, 30,
         [&](StoreHarness& h) {
             // No row follows r3, so the insertion point is nullopt and r1 goes to the end.
             EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r2", "r3", "r1"}));
         }},
        {"folder header appends to the folder", "r1",
         [&](StoreHarness& h) { return SidebarTabDropTarget::folderHeader(folder(h, "F").id); }, 10, 10,
         [&](StoreHarness& h) {
             // Tabs in a folder are pinned, so a regular tab must gain the pin along with the
             // folder.
             EXPECT_EQ(titles(h.store->tabsInFolder(folder(h, "F").id)), (Strings{"q1", "r1"}));
             EXPECT_TRUE(h.tabNamed("r1").isPinned);
         }},
        {"favorites hint makes a favorite", "r3",
         [](StoreHarness&) { return SidebarTabDropTarget::favoritesHint(); }, 0, 0,
         [&](StoreHarness& h) {
             EXPECT_EQ(titles(h.store->favoriteTabs()), (Strings{"f1", "f2", "r3"}));
         }},
        {"leading half of a tile goes before it", "p1",
         [&](StoreHarness& h) { return SidebarTabDropTarget::favoriteTile(h.idOf("f2")); }, 10, 20,
         [&](StoreHarness& h) {
             // x 10 lies in the leading half of the tile, which ends below 44, so p1 goes in front
             // of f2 and turns from pinned into favorite.
             EXPECT_EQ(titles(h.store->favoriteTabs()), (Strings{"f1", "p1", "f2"}));
         }},
        {"section without a row indicator appends", "p1",
         [](StoreHarness&) { return SidebarTabDropTarget::section(false); }, 0, 0,
         [&](StoreHarness& h) {
             // No row was hovered, so there is no insertion line to follow and the tab goes to the
             // end. The false stands for the regular section, which is why p1 loses its pin.
             EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "r2", "r3", "p1"}));
         }},
        {"Space label pins at the end", "q1",
         [](StoreHarness&) { return SidebarTabDropTarget::spaceLabel(); }, 0, 0,
         [&](StoreHarness& h) {
             // pinnedTabs leaves out tabs inside a folder, as the first case shows by not listing
             // q1. Finding q1 here therefore proves that it has left F.
             EXPECT_EQ(titles(h.store->pinnedTabs(S)), (Strings{"p1", "p2", "q1"}));
         }},
        {"middle band splits beside the row", "r2",
         [&](StoreHarness& h) { return SidebarTabDropTarget::row(h.idOf("r3"), S, false); }, 150, 15,
         [&](StoreHarness& h) {
             // y 15 is in the split band and x 150 is past 109, so r2 becomes the trailing pane
             // beside r3. The dropped tab becomes active in place of r1, while the order of the
             // regular section stays as it was.
             EXPECT_EQ(h.store->splitGroupTabIDs(), (std::vector<Uuid>{h.idOf("r3"), h.idOf("r2")}));
             EXPECT_EQ(h.store->activeTabID(), h.idOf("r2"));
             EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "r2", "r3"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness from the same starting state keeps one case's move from changing the order
        // the next case expects.
        StoreHarness h(w.state);
        const Uuid dragged = h.idOf(c.dragged);
        h.window->tabDrag().beginTabDrag(dragged);
        auto target = c.target(h);
        // The hover comes first, as in a real drag, because it sets the indicator that a section
        // drop reads.
        target.hover(h.window->tabDrag(), c.x, c.y);
        EXPECT_TRUE(target.drop(h.window->tabDrag(), c.x, c.y));
        c.check(h);
        // A performed drop ends the drag but leaves the tab's id behind as the settling tab. The
        // two fields must not be cleared together.
        EXPECT_FALSE(h.window->tabDrag().draggedTabID());
        EXPECT_EQ(h.window->tabDrag().settlingDroppedTabID(), dragged);
    }
}

TEST_F(SidebarTabDropTest, TheLiveRowIndicatorDecidesASectionDrop) {
    auto w = workspace();
    const Uuid S = w.spaceID("S");
    StoreHarness h(w.state);
    h.window->tabDrag().beginTabDrag(h.idOf("p1"));
    // The line before r2, then the pointer moves into a gap of the section.
    auto row = SidebarTabDropTarget::row(h.idOf("r2"), S, false);
    // y 2 is in the upper band, so the hover records the line before r2 in the drag model, not in
    // the row target.
    row.hover(h.window->tabDrag(), 50, 2);
    auto section = SidebarTabDropTarget::section(false);
    // The section finds a line of its own regular placement already showing and leaves it alone.
    // Replacing it would send the tab to the end when the pointer crosses a gap between rows.
    section.hover(h.window->tabDrag(), 50, 70);
    EXPECT_EQ(h.window->tabDrag().activeSidebarDropIndicator(),
              (SidebarTabDropIndicator{SidebarTabDropPlacement::regular(), h.idOf("r2"), Edge::before}));
    // The section itself has no neighbour to offer, so p1 lands before r2 because of the recorded
    // indicator. Without it the result would be r1, r2, r3, p1.
    EXPECT_TRUE(section.drop(h.window->tabDrag(), 50, 70));
    EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "p1", "r2", "r3"}));

    // A pinned row's line gives way to the regular section's end line.
    h.window->tabDrag().beginTabDrag(h.idOf("r1"));
    // The line after p2 belongs to the pinned placement. The regular section may not keep it,
    // since its drop would then follow a line drawn in another section, so it sets its own end
    // line with no target tab.
    SidebarTabDropTarget::row(h.idOf("p2"), S, true).hover(h.window->tabDrag(), 50, 30);
    section.hover(h.window->tabDrag(), 50, 70);
    EXPECT_EQ(h.window->tabDrag().activeSidebarDropIndicator(),
              (SidebarTabDropIndicator{SidebarTabDropPlacement::regular(), std::nullopt, Edge::after}));
}

// A target keeps ids only: the section it drops into is read when the drop
// comes, so a row made before the section changed still lands where it shows.
TEST_F(SidebarTabDropTest, ADropReadsItsSectionWhenItArrives) {
    auto w = workspace();
    const Uuid S = w.spaceID("S");
    StoreHarness h(w.state);
    auto below = SidebarTabDropTarget::row(h.idOf("r1"), S, false);
    // r3 moves in front of r2 after the target was made, so the row that follows r1 is no longer
    // the one that followed it at the start.
    h.store->moveTabToPlacement(h.idOf("r3"), SidebarTabDropPlacement::regular(), h.idOf("r2"),
                                BucketEnd::end);
    ASSERT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "r3", "r2"}));
    h.window->tabDrag().beginTabDrag(h.idOf("p1"));
    // The drop works without an earlier hover, since a row finds its edge from the coordinates.
    // After r1 now means before r3. Had the target remembered r2 as the next row, the order would
    // be r1, r3, p1, r2.
    EXPECT_TRUE(below.drop(h.window->tabDrag(), 50, 30));
    EXPECT_EQ(titles(h.store->regularTabs(S)), (Strings{"r1", "p1", "r3", "r2"}));

    // The split group shows as chips: no section of its Space lists its tabs.
    h.store->splitTab(h.idOf("r3"), h.idOf("r1"), SplitTabDropSide::trailing);
    ASSERT_EQ(h.store->splitGroupTabIDs().size(), 2u);
    EXPECT_EQ(titles(sidebarListedTabs(*h.store, SidebarTabDropPlacement::regular(), S)),
              (Strings{"p1", "r2"}));
    EXPECT_EQ(titles(sidebarListedTabs(*h.store, SidebarTabDropPlacement::regular(), w.spaceID("T"))),
              (Strings{"x"}));
}

TEST_F(SidebarTabDropTest, DropsThatChangeNothingOrAreRefusedAreNotPerformed) {
    auto w = workspace();
    const Uuid S = w.spaceID("S");
    {
        SCOPED_TRACE("own row and own tile");
        StoreHarness h(w.state);
        // The whole tab list is compared at the end, so a change to an order value or a flag would
        // show up even if the visible order stayed the same.
        const auto before = h.store->tabs();
        for (const char* title : {"r3", "f1"}) {
            h.window->tabDrag().beginTabDrag(h.idOf(title));
            auto target = std::string(title) == "f1" ? SidebarTabDropTarget::favoriteTile(h.idOf("f1"))
                                                     : SidebarTabDropTarget::row(h.idOf("r3"), S, false);
            // The point 10,2 gives the before edge on a row and on a tile alike. Since the target
            // is the dragged tab, no line is shown.
            target.hover(h.window->tabDrag(), 10, 2);
            EXPECT_FALSE(h.window->tabDrag().activeSidebarDropIndicator());
            // A refused drop returns false but still ends the drag, and it records no settling tab
            // because nothing moved. A drag left open here would stay recorded in the drag model.
            EXPECT_FALSE(target.drop(h.window->tabDrag(), 10, 2));
            EXPECT_FALSE(h.window->tabDrag().draggedTabID());
            EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
        }
        EXPECT_EQ(h.store->tabs(), before);
    }
    {
        SCOPED_TRACE("a fifth pane");
        // This block builds its own workspace because it changes the state, and the shared one is
        // used again by the next block.
        auto full = workspace();
        full.tab("S", "r4", {.sortOrder = 3});
        full.tab("S", "r5", {.sortOrder = 4});
        full.state.isSplitViewEnabled = true;
        full.state.splitTabIDs = {full.tabID("r1"), full.tabID("r2"), full.tabID("r3"), full.tabID("r4")};
        StoreHarness h(full.state);
        h.window->tabDrag().beginTabDrag(h.idOf("r5"));
        auto target = SidebarTabDropTarget::row(h.idOf("r2"), S, false);
        // x 20 and y 15 ask for a split on the leading side of r2, but the group already holds
        // four tabs. The drop is refused as a whole: it does not fall back to moving r5 next to
        // r2.
        EXPECT_FALSE(target.drop(h.window->tabDrag(), 20, 15));
        EXPECT_EQ(h.store->splitGroupTabIDs().size(), 4u);
        EXPECT_FALSE(h.window->tabDrag().draggedTabID());
        EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
    }
    {
        SCOPED_TRACE("no drag recorded");
        StoreHarness h(w.state);
        // With no dragged tab there is nothing to accept, and a drop that arrives anyway must
        // return false and leave both favorites as they are.
        EXPECT_FALSE(SidebarTabDropTarget::accepts(h.window->tabDrag()));
        EXPECT_FALSE(SidebarTabDropTarget::favoritesHint().drop(h.window->tabDrag(), 0, 0));
        EXPECT_TRUE(h.store->favoriteTabs().size() == 2);
    }
}

TEST_F(SidebarTabDropTest, ASpaceButtonTakesTheTabIntoItsSpaceAndEndsTheDrag) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid r2 = h.idOf("r2");
    // The id is put into the engine's set of live tabs by hand, so that its absence after the drop
    // shows that the page was let go.
    h.engine->liveTabs.insert(r2);
    h.window->tabDrag().beginTabDrag(r2);
    // A split preview is set as if the pointer had crossed the page on its way, to check that the
    // drop on the button clears it too.
    h.window->tabDrag().updateSplitDropPreview(h.idOf("r1"), SplitTabDropSide::trailing);
    auto button = SidebarTabDropTarget::spaceButton(w.spaceID("T"));
    EXPECT_TRUE(button.drop(h.window->tabDrag(), 5, 5));
    EXPECT_EQ(h.tabNamed("r2").spaceID, w.spaceID("T"));
    // Another profile's website data: the live page goes.
    EXPECT_FALSE(h.engine->liveTabs.contains(r2));
    EXPECT_FALSE(h.window->tabDrag().draggedTabID());
    EXPECT_FALSE(h.window->tabDrag().splitDropPreview());
    // Unlike a performed drop on a row, this one leaves neither a settling tab nor a settling
    // source.
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabID());
    EXPECT_FALSE(h.window->tabDrag().settlingDroppedTabSource());

    // Its own Space's button changes nothing.
    h.window->tabDrag().beginTabDrag(r2);
    // r2 already belongs to T after the first drop, so the same button now refuses it. The drag
    // ends all the same.
    EXPECT_FALSE(button.drop(h.window->tabDrag(), 5, 5));
    EXPECT_FALSE(h.window->tabDrag().draggedTabID());
}

TEST_F(SidebarTabDropTest, AFavoriteDroppedIntoAnotherSpacesSectionDropsItsPage) {
    auto w = workspace();
    StoreHarness h(w.state);
    // A section target carries no Space id. It drops into the Space that is active at that moment,
    // so the switch to T has to come before the drop.
    h.store->switchSpace(w.spaceID("T"));
    const Uuid f1 = h.idOf("f1");
    h.engine->liveTabs.insert(f1);
    h.window->tabDrag().beginTabDrag(f1);
    EXPECT_TRUE(SidebarTabDropTarget::section(true).drop(h.window->tabDrag(), 0, 0));
    EXPECT_EQ(h.tabNamed("f1").spaceID, w.spaceID("T"));
    EXPECT_TRUE(h.tabNamed("f1").isPinned);
    // T has its own website data, so the live page made in S cannot go along with the tab.
    EXPECT_FALSE(h.engine->liveTabs.contains(f1));
}

TEST_F(SidebarTabDropTest, AFavoriteThePinOrFavoriteToggleTakesIntoAnotherSpaceDropsItsPage) {
    auto w = workspace();
    StoreHarness h(w.state);
    // Favorites remain reachable from T, and both toggles place the tab in the active Space, so
    // each one moves a tab from S to T without a drag.
    h.store->switchSpace(w.spaceID("T"));
    const Uuid f1 = h.idOf("f1"), f2 = h.idOf("f2");
    h.engine->liveTabs.insert(f1);
    h.engine->liveTabs.insert(f2);
    h.store->togglePin(f1);
    // f2 is already a favorite, so this toggle takes the mark away and the tab becomes one of T's
    // own. Its live page must go for the same reason as with f1, which becomes pinned.
    h.store->toggleFavorite(f2);
    for (const char* title : {"f1", "f2"}) {
        EXPECT_EQ(h.tabNamed(title).spaceID, w.spaceID("T")) << title;
        EXPECT_FALSE(h.engine->liveTabs.contains(h.idOf(title))) << title;
    }
    EXPECT_TRUE(h.tabNamed("f1").isPinned);
    EXPECT_FALSE(h.tabNamed("f2").isFavorite);
}

TEST_F(SidebarTabDropTest, FolderRenameKeepsThe32FirstCharactersOfTheTrimmedName) {
    auto w = workspace();
    StoreHarness h(w.state);
    const Uuid F = folder(h, "F").id;
    h.window->folderRename().beginRenamingFolder(F);
    EXPECT_EQ(h.window->folderRename().editingFolderID(), F);
    h.window->folderRename().finishRenamingFolder(F, "   \n");
    EXPECT_EQ(folder(h, "F").name, "F"); // blank: nothing changes, renaming stays on
    EXPECT_EQ(h.window->folderRename().editingFolderID(), F);
    // Trimming comes before the cut. The trimmed name has 38 characters, and the first 32 end
    // inside the word weekend, at weeken. Cutting first would spend two of the 32 on the leading
    // spaces and end the name at week.
    const std::string forty = "  Reading list for the long weekend trip  ";
    h.window->folderRename().finishRenamingFolder(F, forty);
    EXPECT_FALSE(h.window->folderRename().editingFolderID());
    // The folder is read by position because its name is no longer F, and the lookup helper would
    // throw.
    ASSERT_EQ(h.store->folders().front().name, "Reading list for the long weeken");

    h.window->folderRename().beginRenamingFolder(F);
    h.window->folderRename().cancelRenamingFolder();
    EXPECT_FALSE(h.window->folderRename().editingFolderID());
    EXPECT_EQ(h.store->folders().front().name, "Reading list for the long weeken");
    // An unknown id must not switch renaming on, since there would be no folder to finish it for.
    h.window->folderRename().beginRenamingFolder(Uuid::random()); // no such folder
    EXPECT_FALSE(h.window->folderRename().editingFolderID());
}
