// Session repair at start-up: each fixture breaks one invariant of a stored
// workspace and shows how the store settles it.

#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// Starts a BrowserStore on workspaces that contradict themselves and compares what it then holds
// with the settled form. The main test is a table: a damage callback fills a WorkspaceBuilder and
// edits its raw state, a StoreHarness starts the store on that state, and a check callback reads
// the result. Both callbacks get the same builder, so a check can look up by name the ids the
// damage used. Two further tests call repairSessionState on a store that has already started, to
// show what a second pass still changes and when it stays silent.
class BrowserStoreRepairTest : public EnvironmentTest {};

// Joins whole strings, so a piece made of several bytes or code points is not split; a count of
// zero or less gives an empty string.
std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The first match wins, so a folder name looked up here must be unique within its case. The
// reference points into the store's list and must not be kept across a change to the folders. A
// missing name throws, which fails the test instead of letting a check read a folder that is not
// there.
const BrowserFolder& folderNamed(const BrowserStore& store, const std::string& name) {
    for (const auto& folder : store.folders()) {
        if (folder.name == name)
            return folder;
    }
    throw std::out_of_range("no folder " + name);
}

TEST_F(BrowserStoreRepairTest, EachBrokenInvariantIsSettled) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceBuilder&)> damage;
        std::function<void(const StoreHarness&, const WorkspaceBuilder&)> check;
    };
    const Case cases[] = {
        {"no Space at all",
         [](WorkspaceBuilder& w) {
             w.space("Gone");
             w.folder("Gone", "F");
             w.tab("Gone", "t");
             // The Space goes last: the folder and the tab were built under its name and now carry
             // an id that no Space has. The store must drop both and make a Space of its own.
             w.state.spaces.clear();
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             ASSERT_EQ(h.store->spaces().size(), 1u);
             const BrowserSpace& space = h.store->spaces()[0];
             EXPECT_EQ(space.name, "");
             EXPECT_EQ(space.symbolName, "circle.grid.2x2");
             EXPECT_EQ(space.themeOpacity, 0.5);
             EXPECT_EQ(space.themeTexture, 0);
             EXPECT_EQ(space.themeAppearance, SpaceThemeAppearance::automatic);
             EXPECT_FALSE(space.themeColorHex);
             // The Space the store makes uses its own id as data store id instead of taking over
             // one from the damaged state.
             EXPECT_EQ(space.dataStoreID, space.id);
             EXPECT_EQ(h.store->activeSpaceID(), space.id);
             EXPECT_TRUE(h.store->folders().empty());
             EXPECT_TRUE(h.store->tabs().empty());
             EXPECT_FALSE(h.store->activeTabID());
             EXPECT_FALSE(h.store->isSplitViewEnabled());
         }},
        {"Space names are trimmed and cut without a second trim",
         [](WorkspaceBuilder& w) {
             // Trimming leaves 23 letters and " tail", 28 characters; the cut to 24 then ends
             // right after the space. That space stays because the trim ran before the cut.
             w.space("  " + repeat("a", 23) + " tail\n");
             w.space("   ");
             // Each thumb is two code points, the hand and its skin tone. Keeping 24 whole thumbs
             // out of 30 shows that the limit counts visible characters; 24 code points would
             // leave 12 thumbs.
             w.space(repeat("👍🏽", 30));
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_EQ(h.store->spaces()[0].name, repeat("a", 23) + " ");
             EXPECT_EQ(h.store->spaces()[1].name, "");
             EXPECT_EQ(h.store->spaces()[2].name, repeat("👍🏽", 24));
         }},
        {"folder names are trimmed, cut and never empty",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.folder("S", " \n ");
             w.folder("S", repeat("b", 40));
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             // Whitespace alone trims to nothing. A folder then gets a default name, while a Space
             // name in the case above may stay empty.
             EXPECT_EQ(h.store->folders()[0].name, "New Folder");
             // Folder names have a limit of their own: 40 letters are cut to 32, against 24 for a
             // Space.
             EXPECT_EQ(h.store->folders()[1].name, repeat("b", 32));
         }},
        {"folder parents: self, missing, other Space and loops",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.folder("S", "Self");
             w.state.folders.back().parentFolderID = w.state.folders.back().id;
             w.folder("S", "Orphan");
             w.state.folders.back().parentFolderID = Uuid::random();
             w.folder("T", "Elsewhere");
             w.folder("S", "Stranger", "Elsewhere");
             w.folder("S", "A");
             w.folder("S", "B");
             w.folder("S", "C");
             // Sets parents by name once A, B and C all exist. A loop cannot be built folder by
             // folder, since the first one would name a parent that is not there yet.
             auto set = [&](const char* child, const char* parent) {
                 for (auto& f : w.state.folders)
                     if (f.name == child)
                         f.parentFolderID = w.folderID(parent);
             };
             set("A", "B"); // A in B, B in C, C in B: A and B lose their parents
             set("B", "C");
             set("C", "B");
         },
         [](const StoreHarness& h, const WorkspaceBuilder& w) {
             for (const char* top : {"Self", "Orphan", "Stranger", "A", "B"})
                 EXPECT_FALSE(folderNamed(*h.store, top).parentFolderID) << top;
             // Cutting B's parent opens the loop, so C may keep B. A loses its parent although it
             // was not part of the loop and merely led into it.
             EXPECT_EQ(folderNamed(*h.store, "C").parentFolderID, w.folderID("B"));
         }},
        {"tab flags follow the placement table",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.folder("S", "F");
             w.folder("T", "G");
             // The flag is cleared after the tab is built, so the row claims a folder and no pin
             // at once. The folder wins: the tab stays in F and becomes pinned.
             w.tab("S", "unpinnedInFolder", {.folder = "F"});
             w.state.tabs.back().isPinned = false;
             // G belongs to Space T and the tab to S, so the folder is dropped. With no folder to
             // imply a pin, the stored false stands.
             w.tab("S", "folderOfOtherSpace", {.folder = "G"});
             w.state.tabs.back().isPinned = false;
             w.tab("S", "missingFolder", {.pinned = true});
             w.state.tabs.back().folderID = Uuid::random();
             // Being a favorite outranks both other placements: the tab loses its folder and its
             // pin.
             w.tab("S", "pinnedFavoriteInFolder", {.favorite = true, .folder = "F"});
             w.state.tabs.back().isFavorite = true;
             w.tab("S", "favoriteWithoutSnapshot", {.sortOrder = 1, .favorite = true});
             // Removes the title a favorite remembers. The repair fills it again from the tab's
             // own title, and the remembered address must match the tab's own.
             w.state.tabs.back().favoriteTitle = std::nullopt;
         },
         [](const StoreHarness& h, const WorkspaceBuilder& w) {
             auto t = [&](const char* title) { return h.tabNamed(title); };
             EXPECT_TRUE(t("unpinnedInFolder").isPinned);
             EXPECT_EQ(t("unpinnedInFolder").folderID, w.folderID("F"));
             EXPECT_FALSE(t("folderOfOtherSpace").folderID);
             EXPECT_FALSE(t("folderOfOtherSpace").isPinned);
             EXPECT_FALSE(t("missingFolder").folderID);
             EXPECT_TRUE(t("missingFolder").isPinned);
             EXPECT_TRUE(t("pinnedFavoriteInFolder").isFavorite);
             EXPECT_FALSE(t("pinnedFavoriteInFolder").isPinned);
             EXPECT_FALSE(t("pinnedFavoriteInFolder").folderID);
             EXPECT_EQ(t("favoriteWithoutSnapshot").favoriteURL, t("favoriteWithoutSnapshot").url);
             EXPECT_EQ(t("favoriteWithoutSnapshot").favoriteTitle, "favoriteWithoutSnapshot");
         }},
        {"duplicate favorites: the lower order stays, ties go by list order",
         [](WorkspaceBuilder& w) {
             w.space("S");
             // Listed before "first" but with the higher order, so a rule that kept the earlier
             // row would fail here. The two tie tabs share order 3, and there the list position
             // decides.
             w.tab("S", "later", {.sortOrder = 2, .favorite = true, .url = "https://same.example/"});
             w.tab("S", "first", {.sortOrder = 1, .favorite = true, .url = "https://same.example/"});
             w.tab("S", "tieA", {.sortOrder = 3, .favorite = true, .url = "https://tie.example/"});
             w.tab("S", "tieB", {.sortOrder = 3, .favorite = true, .url = "https://tie.example/"});
             for (const char* blank : {"blank1", "blank2"}) {
                 // Two favorites without an address do not count as duplicates of each other, so
                 // both stay.
                 w.tab("S", blank, {.favorite = true});
                 w.state.tabs.back().url = std::nullopt;
             }
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_EQ(StoreHarness::titles(h.store->favoriteTabs()),
                       (Strings{"blank1", "blank2", "first", "tieA"}));
             // The losing duplicate is kept as a pinned tab, without the address it remembered as
             // a favorite.
             for (const char* demoted : {"later", "tieB"}) {
                 EXPECT_TRUE(h.tabNamed(demoted).isPinned) << demoted;
                 EXPECT_FALSE(h.tabNamed(demoted).favoriteURL) << demoted;
             }
         }},
        {"tabs and folders of missing Spaces go, ids only once",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("Gone");
             w.folder("Gone", "F");
             // A favorite is shown outside its own Space too, but it still goes when the Space it
             // belongs to is missing.
             w.tab("Gone", "favoriteOfGone", {.favorite = true});
             w.tab("S", "kept");
             w.state.tabs.push_back(w.state.tabs.back()); // the same id twice
             w.state.spaces.pop_back();
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_EQ(StoreHarness::titles(h.store->tabs()), (Strings{"kept"}));
             EXPECT_TRUE(h.store->folders().empty());
         }},
        {"active Space and tab: unknown Space, tab of another Space",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.tab("S", "regular", {.sortOrder = 0});
             // The favorite belongs to T, yet it is chosen while S is active, and ahead of S's
             // regular tab.
             w.tab("T", "fav", {.favorite = true});
             w.tab("T", "elsewhere");
             w.state.activeSpaceID = Uuid::random();
             w.state.activeTabID = w.tabID("elsewhere");
         },
         [](const StoreHarness& h, const WorkspaceBuilder& w) {
             EXPECT_EQ(h.store->activeSpaceID(), w.spaceID("S"));
             EXPECT_EQ(h.titleOf(h.store->activeTabID()), "fav"); // favorites come first
         }},
        {"split off clears the stored split",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.tab("S", "a");
             w.tab("S", "b");
             // The split is described in full but never switched on. The switch decides, so group,
             // ratios and layout return to their defaults.
             w.state.splitTabIDs = {w.tabID("a"), w.tabID("b")};
             w.state.splitPaneRatios = {0.4, 0.6};
             w.state.splitLayout = "vertical";
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_TRUE(h.store->splitTabIDs().empty());
             EXPECT_TRUE(h.store->splitPaneRatios().empty());
             EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::horizontal);
         }},
        {"split of one stored partner pairs with the active tab",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.tab("S", "active");
             w.tab("S", "partner");
             w.activate("S", "active");
             w.state.isSplitViewEnabled = true;
             w.state.splitTabIDs = {w.tabID("partner")};
             w.state.splitPaneRatios = {1};
             w.state.splitLayout = "grid";
         },
         [](const StoreHarness& h, const WorkspaceBuilder& w) {
             EXPECT_TRUE(h.store->isSplitViewEnabled());
             EXPECT_EQ(h.store->splitTabIDs(), (std::vector<Uuid>{w.tabID("active"), w.tabID("partner")}));
             // The partner carries its stored fraction 1; the active tab joins at 1/2.
             ASSERT_EQ(h.store->splitPaneRatios().size(), 2u);
             // The stored 1 and the joining 1/2 add up to 1.5 and are scaled to a sum of 1: 0.5 /
             // 1.5 is 1/3 and 1 / 1.5 is 2/3.
             EXPECT_NEAR(h.store->splitPaneRatios()[0], 1.0 / 3, 1e-12);
             EXPECT_NEAR(h.store->splitPaneRatios()[1], 2.0 / 3, 1e-12);
             EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::grid);
         }},
        {"split whose tabs are gone or elsewhere turns off",
         [](WorkspaceBuilder& w) {
             w.space("S");
             w.space("T");
             w.tab("S", "a");
             w.tab("T", "t");
             w.activate("S", "a");
             w.state.isSplitViewEnabled = true;
             // Of the three ids, one is in the active Space, one in T and one belongs to no tab. A
             // single pane is left, which is no split, so the switch goes off and the layout is
             // reset.
             w.state.splitTabIDs = {w.tabID("a"), w.tabID("t"), Uuid::random()};
             w.state.splitLayout = "vertical";
         },
         [](const StoreHarness& h, const WorkspaceBuilder&) {
             EXPECT_FALSE(h.store->isSplitViewEnabled());
             EXPECT_TRUE(h.store->splitTabIDs().empty());
             EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::horizontal);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        c.damage(w);
        // The repair happens while the harness starts the store; the table never calls it itself.
        StoreHarness h(w.state);
        c.check(h, w);
        // Sort orders are renumbered in every bucket.
        for (const auto& tab : h.store->favoriteTabs())
            EXPECT_LT(tab.sortOrder, static_cast<double>(h.store->favoriteTabs().size()));
    }
}

// Shows that one pass need not reach a fixed point. The start-up pass cuts 28 characters to 24 and
// leaves a space at the end; the next pass trims it and ends at 23.
TEST_F(BrowserStoreRepairTest, ASecondRepairTrimsWhatTheCutLeft) {
    WorkspaceBuilder w;
    w.space(repeat("a", 23) + " tail");
    StoreHarness h(w.state);
    EXPECT_EQ(h.store->spaces()[0].name, repeat("a", 23) + " ");
    h.store->repairSessionState();
    EXPECT_EQ(h.store->spaces()[0].name, repeat("a", 23));
}

// The repair lands as one change: a workspace with nothing to settle stays
// quiet, so no save is scheduled for it.
TEST_F(BrowserStoreRepairTest, ARepairWithNothingToSettlePublishesNothing) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "F");
    w.tab("S", "pinned", {.pinned = true});
    w.tab("S", "inF", {.folder = "F"});
    w.tab("S", "r0", {.sortOrder = 0});
    w.tab("S", "r1", {.sortOrder = 1});
    w.activate("S", "r1");
    StoreHarness h(w.state);
    auto& s = *h.store;
    // The counter is attached after start-up, so it sees the second pass alone. It covers the
    // session fields, and one needless write to a field, even of an equal value, could make it
    // count.
    FieldChangeCounter workspace(s.spaces, s.folders, s.tabs, s.activeSpaceID, s.activeTabID, s.splitTabIDs,
                                 s.splitPaneRatios, s.splitLayout, s.isSplitViewEnabled);
    s.repairSessionState();
    EXPECT_EQ(workspace.count(), 0);
}

} // namespace
