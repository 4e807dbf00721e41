/*
 * Exercises a window's workspace model end to end: names, folders, Spaces, tab moves, split panes,
 * theme previews and what survives a restart. A test usually describes a state with
 * WorkspaceBuilder, hands it to StoreHarness, calls the store or its window models, then reads
 * back the store, the recorded repository saves and the recorded web engine calls. Ids are looked
 * up by name, through the builder for Spaces and folders and mostly through the harness for tabs.
 * The last two tests build BrowserStore directly, because they need a real database file or a
 * chosen preferences object.
 */
#include "stores/FolderRenameModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "repositories/SqliteHistoryRepository.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// Shared base for these tests. Its helpers are static and return copies or plain numbers, so their
// results stay valid after the store changes or is destroyed.
class BrowserStoreWorkspaceTest : public EnvironmentTest {
protected:
    // Tests take this count before an action and compare it afterwards, which shows both that an
    // edit was saved at once and that a refused edit wrote nothing. The cast to int avoids signed
    // and unsigned comparisons.
    static int savesOf(const StoreHarness& h) { return static_cast<int>(h.repository->saves().size()); }
    // Copies the names in strip order, so it can be called on a temporary store, as the database
    // round trip does.
    static Strings spaceNames(const BrowserStore& store) {
        Strings names;
        for (const auto& space : store.spaces())
            names.push_back(space.name);
        return names;
    }
};

// Name limits have to count grapheme clusters, since a cut at a byte or code point could split an
// emoji or strip an accent from its letter.
TEST_F(BrowserStoreWorkspaceTest, GraphemeLimitsCountUserPerceivedCharacters) {
    // Three emoji of four bytes joined by two zero width joiners of three bytes: 18 bytes and five
    // code points, yet one character.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one cluster
    const std::string accented = "e\xCC\x81";                                       // e + acute
    // 18 + 3 + 1 bytes count as three characters: the family, the accented e and the x.
    EXPECT_EQ(UnicodeText::characterCount(family + accented + "x"), 3u);
    EXPECT_EQ(UnicodeText::prefixCharacters(family + accented + "xyz", 2), family + accented);
    // Plain ASCII counts bytes, but a CR LF pair is one character.
    EXPECT_EQ(UnicodeText::characterCount("ab\r\ncd\r"), 6u);
    // The third character is the CR LF pair, so a limit of 3 returns four bytes and never leaves a
    // lone CR behind.
    EXPECT_EQ(UnicodeText::prefixCharacters("ab\r\ncd", 3), "ab\r\n");
    // A limit beyond the end returns the whole text.
    EXPECT_EQ(UnicodeText::prefixCharacters("abc", 9), "abc");
    EXPECT_EQ(UnicodeText::characterCount(""), 0u);
    // Trimming covers Unicode spaces too: the em space before the word and the no-break space
    // after it go along with the ASCII ones.
    EXPECT_EQ(UnicodeText::trimmingWhitespaceAndNewlines(" \t\n\xE2\x80\x83word \xC2\xA0\n"), "word");
    // Trimming comes first and the cut to 24 characters second; in the other order the two leading
    // spaces would use up part of the limit.
    EXPECT_EQ(BrowserSpace::normalizedName("  " + std::string(30, 'a') + "  "), std::string(24, 'a'));
    // Text still being typed is cut to the same 24 characters but not trimmed: 23 letters plus one
    // space remain. Trimming here would swallow a space the user types between two words.
    EXPECT_EQ(BrowserSpace::limitedNameInput(std::string(23, 'a') + "  b"), std::string(23, 'a') + " ");
}

// Each case creates one folder at the top level of Space S, the active one, and checks the name it
// ends up with.
TEST_F(BrowserStoreWorkspaceTest, NewFoldersGetUniqueNames) {
    struct Case {
        const char* name;
        Strings existing;  // folders of the active Space
        Strings elsewhere; // folders of another Space
        std::string requested;
        std::string expected;
    };
    // Takes "New Folder" and the suffixes 2 to 99, which makes 99 folders in the active Space.
    // With the "x" in the other Space there are 100 folders, and the expected suffix is 101, not
    // the unused 100.
    Strings allDefaults{"New Folder"};
    for (int n = 2; n <= 99; ++n)
        allDefaults.push_back("New Folder " + std::to_string(n));
    // Longer than the 32 characters a folder name may have. The cut name collides with the
    // existing one and gets " 2", so the result has 34 characters: the suffix is added after the
    // cut.
    const std::string forty(40, 'f');
    const Case cases[] = {
        {"free name, trimmed", {}, {}, "  Work \n", "Work"},
        {"taken regardless of case", {"work"}, {}, " Work ", "Work 2"},
        {"next free number", {"work", "Work 2"}, {}, "Work", "Work 3"},
        {"other Spaces do not count", {}, {"Work"}, "Work", "Work"},
        {"blank becomes the default", {}, {}, "   ", "New Folder"},
        {"cut before the check", {std::string(32, 'f')}, {}, forty, std::string(32, 'f') + " 2"},
        {"every number taken", allDefaults, {"x"}, "", "New Folder 101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        w.space("Other");
        for (const auto& name : c.existing)
            w.folder("S", name);
        for (const auto& name : c.elsewhere)
            w.folder("Other", name);
        StoreHarness h(w.state);
        EXPECT_EQ(h.store->createFolder(c.requested, std::nullopt).name, c.expected);
    }
}

// Follows folder edits through the store and the window's rename model, and checks after each
// group of steps how many saves they caused.
TEST_F(BrowserStoreWorkspaceTest, FolderCreationRenameAndToggleSaveAtOnce) {
    WorkspaceBuilder w;
    w.space("S");
    w.space("Other");
    w.folder("S", "Top", std::nullopt, 0);
    w.folder("S", "Top2", std::nullopt, 1);
    w.folder("Other", "Foreign");
    // Collapsed on purpose, so that the expansion caused by adding a subfolder becomes visible.
    w.state.folders[0].isExpanded = false;
    StoreHarness h(w.state);
    int saves = savesOf(h);

    // Creating a subfolder does three things: it places the folder first among its siblings,
    // expands the parent so the newcomer can be seen, and opens its name for editing. All of it
    // costs a single save.
    auto sub = h.store->createSubfolder(w.folderID("Top"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parentFolderID, w.folderID("Top"));
    EXPECT_EQ(sub->sortOrder, -1);
    EXPECT_TRUE(h.store->folders()[0].isExpanded);
    EXPECT_EQ(h.window->folderRename().editingFolderID(), sub->id);
    // The pre-increment also moves the baseline forward, so later comparisons start from the save
    // just counted.
    EXPECT_EQ(savesOf(h), ++saves);

    // A parent from another Space is not accepted. createSubfolder then returns nothing, while
    // createFolder still creates the folder but puts it at the top level.
    EXPECT_FALSE(h.store->createSubfolder(w.folderID("Foreign")));
    auto top = h.store->createFolder("Loose", w.folderID("Foreign"));
    EXPECT_EQ(top.parentFolderID, std::nullopt);
    // One below Top, which has 0. The subfolder above already holds -1 in the same Space, so only
    // folders with the same parent count for the order.
    EXPECT_EQ(top.sortOrder, -1);
    saves = savesOf(h);

    // A blank name does not end the rename: the editor stays on the folder and nothing is saved.
    h.window->folderRename().finishRenamingFolder(top.id, "  \n ");
    EXPECT_EQ(h.window->folderRename().editingFolderID(), top.id);
    EXPECT_EQ(savesOf(h), saves);
    h.window->folderRename().finishRenamingFolder(top.id, "Top"); // a rename may repeat a name
    // New folders are appended to the list, so back() is the one created as "Loose", although its
    // sort order shows it first.
    EXPECT_EQ(h.store->folders().back().name, "Top");
    EXPECT_EQ(h.window->folderRename().editingFolderID(), std::nullopt);
    h.store->toggleFolderExpanded(top.id);
    EXPECT_FALSE(h.store->folders().back().isExpanded);
    h.store->toggleFolderExpanded(Uuid::random());
    // The two saves are the accepted rename and the toggle of a known folder. Toggling an unknown
    // id changes nothing and saves nothing.
    EXPECT_EQ(savesOf(h), saves + 2);
}

// Deleting a folder removes its whole subtree, but the tabs inside are kept and move to the pinned
// tabs of the Space.
TEST_F(BrowserStoreWorkspaceTest, DeletingAFolderKeepsItsTabsAsPinnedTabs) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "Root");
    w.folder("S", "Mid", "Root");
    w.folder("S", "Leaf", "Mid");
    w.folder("S", "Sibling");
    w.tab("S", "pinnedBefore", {.sortOrder = 0, .pinned = true});
    w.tab("S", "inRoot", {.folder = "Root"});
    w.tab("S", "inMid", {.folder = "Mid"});
    w.tab("S", "inLeaf", {.folder = "Leaf"});
    w.tab("S", "inSibling", {.folder = "Sibling"});
    StoreHarness h(w.state);
    // createSubfolder opens the new folder's name for editing. When Root goes, this folder goes
    // with it, and the rename must end too or it would refer to a folder that is no longer there.
    h.store->createSubfolder(w.folderID("Mid")); // being renamed while its ancestor goes
    const int saves = savesOf(h);

    h.store->deleteFolder(w.folderID("Root"));
    ASSERT_EQ(h.store->folders().size(), 1u);
    EXPECT_EQ(h.store->folders()[0].name, "Sibling");
    EXPECT_EQ(h.window->folderRename().editingFolderID(), std::nullopt);
    // Rescued tabs come ahead of those already pinned, here with the deepest folder's tab first.
    EXPECT_EQ(StoreHarness::titles(h.store->pinnedTabs(w.spaceID("S"))),
              (Strings{"inLeaf", "inMid", "inRoot", "pinnedBefore"}));
    // The pinned tabs are renumbered from 0 without gaps or duplicates, so pinnedBefore moves from
    // 0 to 3.
    std::vector<double> orders;
    for (const auto& tab : h.store->pinnedTabs(w.spaceID("S")))
        orders.push_back(tab.sortOrder);
    EXPECT_EQ(orders, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(h.tabNamed("inSibling").folderID, w.folderID("Sibling"));
    // Removing four folders and moving three tabs is one edit with one save, so no half-finished
    // state is stored in between.
    EXPECT_EQ(savesOf(h), saves + 1);
}

TEST_F(BrowserStoreWorkspaceTest, CreatingAndUpdatingSpaces) {
    WorkspaceBuilder w;
    w.space("A");
    w.space("B");
    w.space("Space 4");
    StoreHarness h(w.state);

    // A blank name becomes "Space" and the number of Spaces including the new one. Three exist, so
    // this is "Space 4", even though that name is taken. The opacity of 2 is limited to 0.9.
    auto created = h.store->createSpace({.name = "  \t", .symbolName = "bolt", .themeOpacity = 2});
    EXPECT_EQ(created.name, "Space 4"); // no check against existing names
    // Without a given data store the Space gets one of its own, with an id different from the
    // Space's id.
    EXPECT_NE(created.dataStoreID, created.id);
    EXPECT_EQ(created.themeOpacity, 0.9);
    EXPECT_EQ(h.store->spaces().back().id, created.id);
    EXPECT_EQ(h.store->activeSpaceID(), created.id);
    // Passing an existing data store id makes two Spaces share website data; the 30-character name
    // is cut to 24.
    auto shared = h.store->createSpace({.name = std::string(30, 'n'), .dataStoreID = created.dataStoreID});
    EXPECT_EQ(shared.name, std::string(24, 'n'));
    EXPECT_EQ(shared.dataStoreID, created.dataStoreID);

    auto& setup = h.window->spaceSetup();
    setup.beginSpaceEditing(created.id);
    EXPECT_EQ(setup.editingSpaceID(), created.id);
    // The store itself refuses a blank name on update, unlike on creation, where a default is
    // filled in. The setup model reacts to the same input by keeping the editor open.
    EXPECT_FALSE(h.store->updateSpace(created.id, {.name = "   ", .symbolName = "leaf"}));
    setup.saveEditedSpace({.name = "   ", .symbolName = "leaf"});
    EXPECT_EQ(setup.editingSpaceID(), created.id); // an emptied name cannot save
    // Values are normalized on the way in. Empty auxiliary colors are dropped before the list is
    // cut to two, so "#445566" and "#778899" stay and "#AABBCC" goes; opacity 1.2 becomes 0.9 and
    // texture -1 becomes 0.
    setup.saveEditedSpace({.name = "Renamed",
                           .symbolName = "leaf",
                           .themeColorHex = "#112233",
                           .themeAuxiliaryColorHexes = {"", "#445566", "#778899", "#AABBCC"},
                           .themeOpacity = 1.2,
                           .themeTexture = -1});
    // Index 3, because the three Spaces from the builder come first and the sharing Space was
    // appended after this one.
    const BrowserSpace& updated = h.store->spaces()[3];
    EXPECT_EQ(updated.name, "Renamed");
    EXPECT_EQ(updated.themeAuxiliaryColorHexes, (Strings{"#445566", "#778899"}));
    EXPECT_EQ(updated.themeOpacity, 0.9);
    EXPECT_EQ(updated.themeTexture, 0);
    // The edit names no data store, and the Space keeps the one it had; a new one would cut it off
    // from its cookies and logins.
    EXPECT_EQ(updated.dataStoreID, created.dataStoreID);
    EXPECT_EQ(h.window->spaceSetup().editingSpaceID(), std::nullopt);

    // Private windows do not offer Space creation, so asking for it leaves the sheet closed.
    StoreHarness privateWindow(std::nullopt, /*isPrivate=*/true);
    privateWindow.window->spaceSetup().beginSpaceCreation();
    EXPECT_FALSE(privateWindow.window->spaceSetup().isCreateSpacePresented());
}

// Covers which Space and tab become active, where favorites go, and what is removed along with a
// Space.
TEST_F(BrowserStoreWorkspaceTest, DeletingASpace) {
    struct Case {
        const char* name;
        const char* deleted;
        const char* activeSpace;
        const char* activeTab;
        const char* expectedSpace;
        const char* expectedTab;
    };
    // In the first two rows the selection lands on favA, a favorite owned by Space A, and not on a
    // regular tab of the Space that becomes active.
    const Case cases[] = {
        {"active middle: the next Space", "B", "B", "b1", "C", "favA"},
        {"active last: the one before", "C", "C", "c1", "B", "favA"},
        {"inactive: selection stays", "C", "A", "a1", "A", "a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("A");
        w.space("B");
        w.space("C");
        w.folder("B", "bFolder");
        w.folder("C", "cFolder");
        w.tab("A", "favA", {.sortOrder = 0, .favorite = true});
        w.tab("A", "a1");
        w.tab("B", "favB", {.sortOrder = 1, .favorite = true});
        w.tab("B", "b1");
        w.tab("B", "b2", {.folder = "bFolder"});
        w.tab("C", "favC", {.sortOrder = 2, .favorite = true, .folder = "cFolder"});
        w.tab("C", "c1");
        w.activate(c.activeSpace, c.activeTab);
        StoreHarness h(w.state);
        // Gives favC a live page before its Space is deleted, so there is something to unload.
        h.engine->load(*Url::parse("https://favC.example/"), h.idOf("favC"));

        h.store->deleteSpace(w.spaceID(c.deleted));
        EXPECT_EQ(h.store->spaces().size(), 2u);
        EXPECT_EQ(h.store->activeSpaceID(), w.spaceID(c.expectedSpace));
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.expectedTab);
        // Favorites are never deleted: they join the first remaining Space.
        EXPECT_EQ(StoreHarness::titles(h.store->favoriteTabs()), (Strings{"favA", "favB", "favC"}));
        const std::string deletedFav = std::string("fav") + c.deleted;
        EXPECT_EQ(h.tabNamed(deletedFav).spaceID, w.spaceID("A"));
        EXPECT_EQ(h.tabNamed(deletedFav).folderID, std::nullopt);
        for (const auto& folder : h.store->folders())
            EXPECT_NE(folder.spaceID, w.spaceID(c.deleted));
        // Seven tabs exist. Deleting B removes b1 and b2 and leaves 5; deleting C removes only c1
        // and leaves 6.
        EXPECT_EQ(h.store->tabs().size(), std::string(c.deleted) == "B" ? 5u : 6u);
        // Rows that delete C require favC's page to be gone, since the tab now belongs to Space A
        // with another data store. When B is deleted the condition is false anyway, so that row
        // asserts nothing about the page.
        EXPECT_FALSE(h.engine->hasLoadedWebView(h.idOf("favC")) && std::string(c.deleted) == "C");
    }

    // The only Space cannot be deleted; the call leaves the workspace as it is.
    StoreHarness single(std::nullopt);
    single.store->deleteSpace(single.store->activeSpaceID());
    EXPECT_EQ(single.store->spaces().size(), 1u);
}

// Website data belongs to a data store, not to a Space, so it may be removed only once the last
// Space using that store is gone.
TEST_F(BrowserStoreWorkspaceTest, DeletingASpaceRemovesWebsiteDataNoOneElseUses) {
    WorkspaceBuilder w;
    w.space("Own");
    // The second argument names the Space whose data store this one shares.
    w.space("SharesWithOwn", "Own");
    w.space("Alone");
    StoreHarness h(w.state);
    const Uuid ownStore = w.dataStoreFor("Own");
    const Uuid aloneStore = w.dataStoreFor("Alone");

    h.store->deleteSpace(w.spaceID("Own"));
    EXPECT_TRUE(h.engine->callsNamed("removeWebsiteData").empty()); // still used by SharesWithOwn
    h.store->deleteSpace(w.spaceID("Alone"));
    auto removals = h.engine->callsNamed("removeWebsiteData");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].id, aloneStore);
    EXPECT_NE(removals[0].id, ownStore);
}

// Runs on a real SQLite history, since the recorded visits themselves must disappear from the
// database.
TEST_F(BrowserStoreWorkspaceTest, DeletingASpaceForgetsItsHistory) {
    PersistenceService service(env.tmp() / "stores" / "Test.sqlite",
                               PersistenceSyncConfiguration::localOnly());
    WorkspaceBuilder w;
    w.space("Work");
    w.space("Home");
    // The harness's history repository wraps the same service the test writes through, so both see
    // one database.
    StoreHarness h(w.state, false, std::make_shared<SqliteHistoryRepository>(service));
    const Uuid tab = Uuid::random();
    service.recordVisit("Clinic", *Url::parse("https://clinic.example/"), tab, w.spaceID("Work"), h.at(0));
    service.recordVisit("Recipes", *Url::parse("https://recipes.example/"), tab, w.spaceID("Home"), h.at(1));
    // Writes are queued. Waiting here makes sure both visits are stored before the deletion, so
    // the empty result below comes from the deletion and not from a visit still on its way.
    service.waitForPendingWrites();

    // No History view shows a deleted Space's visits any more, nor deletes them.
    h.store->deleteSpace(w.spaceID("Work"));
    // The deletion may finish after deleteSpace returns, so the main loop runs until the Work
    // history is empty or the limit is reached.
    EXPECT_TRUE(runMainLoopUntil([&] { return service.history("", w.spaceID("Work"), 10, 0).empty(); }, 5));
    // Without a Space the query covers all history, so this also shows that no visit of Work
    // remains under another heading.
    ASSERT_EQ(service.history("", std::nullopt, 10, 0).size(), 1u);
    EXPECT_EQ(service.history("", std::nullopt, 10, 0)[0].title(), "Recipes");
}

// Switching goes round in a circle, while moving a Space stops at the ends of the strip.
TEST_F(BrowserStoreWorkspaceTest, SpaceStepsWrapForAnyOffset) {
    struct Case {
        const char* from;
        int offset;
        const char* expected;
    };
    // With A, B, C at 0, 1, 2: A by 7 gives 7 mod 3 = 1, so B. B by -8 gives -7, whose remainder
    // in C++ is -1 and has to be brought up to 2, so C. Using the raw remainder would index before
    // the first Space.
    const Case cases[] = {{"C", 1, "A"}, {"A", -1, "C"}, {"A", 7, "B"}, {"B", -8, "C"}, {"A", 3, "A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " by " + std::to_string(c.offset));
        WorkspaceBuilder w;
        for (const char* name : {"A", "B", "C"})
            w.space(name);
        w.activate(c.from);
        StoreHarness h(w.state);
        h.store->switchSpace(c.offset);
        EXPECT_EQ(h.store->activeSpaceID(), w.spaceID(c.expected));
    }

    WorkspaceBuilder w;
    for (const char* name : {"A", "B", "C"})
        w.space(name);
    StoreHarness h(w.state);
    // Moves past either end are ignored and do not wrap round.
    h.store->moveSpace(w.spaceID("A"), -1);
    h.store->moveSpace(w.spaceID("C"), 1);
    EXPECT_EQ(spaceNames(*h.store), (Strings{"A", "B", "C"}));
    // The two Spaces trade places. Shifting the others along would have given B, C, A.
    h.store->moveSpace(w.spaceID("A"), 2);
    EXPECT_EQ(spaceNames(*h.store), (Strings{"C", "B", "A"}));
}

// A moved tab leaves its folder, becomes pinned and goes first among the target's pinned tabs.
// Whether its live page survives depends on the data store.
TEST_F(BrowserStoreWorkspaceTest, MovingATabToAnotherSpace) {
    struct Case {
        const char* name;
        const char* target;
        bool active;
        bool keepsLivePage;
    };
    const Case cases[] = {
        {"same data store keeps the page", "Twin", false, true},
        {"other store drops the page", "Far", false, false},
        {"active tab: window follows and reloads", "Far", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("Home");
        // Twin uses Home's data store, so a page loaded in Home can go on living there; Far has a
        // store of its own.
        w.space("Twin", "Home");
        w.space("Far");
        w.folder("Home", "F");
        w.tab("Home", "moved", {.folder = "F"});
        w.tab("Home", "other");
        w.tab(c.target, "firstPinned", {.sortOrder = 0, .pinned = true});
        w.activate("Home", c.active ? "moved" : "other");
        StoreHarness h(w.state);
        h.engine->load(*Url::parse("https://moved.example/"), h.idOf("moved"));

        h.store->moveTab(h.idOf("moved"), w.spaceID(c.target));
        const BrowserTab& moved = h.tabNamed("moved");
        EXPECT_EQ(moved.spaceID, w.spaceID(c.target));
        EXPECT_EQ(moved.folderID, std::nullopt);
        EXPECT_TRUE(moved.isPinned);
        EXPECT_EQ(StoreHarness::titles(h.store->pinnedTabs(w.spaceID(c.target))),
                  (Strings{"moved", "firstPinned"}));
        // In the last row the stores differ as well, but the tab is active, so a page is loaded
        // again after the move and the check expects one.
        EXPECT_EQ(h.engine->hasLoadedWebView(moved.id), c.keepsLivePage);
        EXPECT_EQ(h.store->activeSpaceID(), w.spaceID(c.active ? c.target : "Home"));
    }
}

// A split needs at least two panes. Taking one from a pair ends the split, while taking one from
// three leaves the other two side by side.
TEST_F(BrowserStoreWorkspaceTest, MovingASplitPaneAway) {
    for (std::size_t groupSize : {2u, 3u}) {
        WorkspaceBuilder w;
        w.space("Home");
        w.space("Far");
        for (const char* name : {"a", "b", "c"})
            w.tab("Home", name);
        w.activate("Home", "a");
        w.state.isSplitViewEnabled = true;
        w.state.splitTabIDs = {w.tabID("a"), w.tabID("b"), w.tabID("c")};
        // Cuts the list of three ids to the group size, so the pair consists of a and b, and b is
        // in the split both times.
        w.state.splitTabIDs.resize(groupSize);
        w.state.splitPaneRatios =
            groupSize == 2 ? std::vector<double>{0.3, 0.7} : std::vector<double>{0.2, 0.3, 0.5};
        StoreHarness h(w.state);

        h.store->moveTab(w.tabID("b"), w.spaceID("Far"));
        if (groupSize == 2) {
            EXPECT_FALSE(h.store->isSplitViewEnabled());
            EXPECT_TRUE(h.store->splitTabIDs().empty());
        } else {
            EXPECT_TRUE(h.store->isSplitViewEnabled());
            EXPECT_EQ(h.store->splitTabIDs(), (std::vector<Uuid>{w.tabID("a"), w.tabID("c")}));
            ASSERT_EQ(h.store->splitPaneRatios().size(), 2u);
            // The remaining shares 0.2 and 0.5 are scaled to add up to 1 again: 0.2 / 0.7 is about
            // 0.286, so a and c keep their proportion.
            EXPECT_NEAR(h.store->splitPaneRatios()[0], 0.2 / 0.7, 1e-9);
        }
    }
}

TEST_F(BrowserStoreWorkspaceTest, ThemePreviewsOverrideTheActiveSpace) {
    WorkspaceBuilder w;
    w.space("S");
    w.state.spaces[0].themeColorHex = "#123456";
    w.state.spaces[0].themeOpacity = 0.7;
    StoreHarness h(w.state);
    EXPECT_EQ(h.window->spaceSetup().activeThemeColorHexes(), Strings{"#123456"});
    EXPECT_EQ(h.window->spaceSetup().activeThemeOpacity(), 0.7);

    // While a Space is being created the window shows the defaults of the new Space, not the look
    // of the active one.
    h.window->spaceSetup().beginSpaceCreation();
    EXPECT_TRUE(h.window->spaceSetup().activeThemeColorHexes().empty());
    EXPECT_EQ(h.window->spaceSetup().activeThemeOpacity(), 0.5);
    EXPECT_EQ(h.window->spaceSetup().activeThemeTexture(), 0);
    // Ends the creation state, so that the following checks see the previews and not the creation
    // defaults.
    setField(h.window->spaceSetup().isCreateSpacePresented, false);

    // Auxiliary colors count only together with a main color; without one the preview has no
    // colors at all.
    h.window->spaceSetup().previewSpaceThemeColors(std::nullopt, {"#FFFFFF"});
    EXPECT_TRUE(h.window->spaceSetup().activeThemeColorHexes().empty());
    // Previews obey the same limits as saved values: opacity 0.1 is raised to 0.3 and texture 2 is
    // lowered to 1.
    h.window->spaceSetup().previewSpaceThemeControls(0.1, 2);
    EXPECT_EQ(h.window->spaceSetup().activeThemeOpacity(), 0.3);
    EXPECT_EQ(h.window->spaceSetup().activeThemeTexture(), 1);
    auto& setup = h.window->spaceSetup();
    FieldChangeCounter previews(setup.spaceThemeAppearancePreview, setup.isSpaceThemeColorPreviewActive,
                                setup.spaceThemeColorHexPreview, setup.spaceThemeAuxiliaryHexPreviews,
                                setup.spaceThemeOpacityPreview, setup.spaceThemeTexturePreview);
    // Compared after normalization: 0.3 and 1 are what the previous call ended up with, and the
    // auxiliary color is dropped again for want of a main color. Dragging a control past its limit
    // therefore causes no redraws.
    setup.previewSpaceThemeControls(0.3, 1);
    setup.previewSpaceThemeColors(std::nullopt, {"#000000"});
    EXPECT_EQ(previews.count(), 0); // unchanged values are not republished

    // The multiplier rises linearly from 0.25 at opacity 0.3 to 1.45 at 0.9: for 0.6 it is 0.25 +
    // 0.3 * 2 = 0.85. An opacity of 0 is first raised to 0.3.
    for (auto [opacity, multiplier] : {std::pair{0.3, 0.25}, {0.6, 0.85}, {0.9, 1.45}, {0.0, 0.25}})
        EXPECT_NEAR(SpaceSetupModel::themeIntensityMultiplier(opacity), multiplier, 1e-9);
    h.window->spaceSetup().clearSpaceThemePreview();
    EXPECT_EQ(h.window->spaceSetup().activeThemeColorHexes(), Strings{"#123456"});
}

// A window's edits reach the workspace database and come back in a new window.
TEST_F(BrowserStoreWorkspaceTest, WorkspaceRoundTripsThroughTheDatabase) {
    const auto storeURL = env.tmp() / "stores" / "Orvane.sqlite";
    // Each call opens a new service on the same file, so a reopened store can know only what was
    // written there.
    auto openStore = [&](const std::shared_ptr<RecordingWebViewCoordinator>& engine) {
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = std::make_shared<SqliteWorkspaceRepository>(
            PersistenceService(storeURL, PersistenceSyncConfiguration::localOnly()));
        collaborators.webCoordinator = engine;
        collaborators.scheduler = std::make_shared<VirtualScheduler>();
        return std::make_unique<BrowserStore>(collaborators);
    };
    // Holds copies of everything compared, because the first store is gone by the time the second
    // one is read.
    struct Summary {
        Strings spaces, folders, sidebar;
        Uuid activeSpaceID;
        std::optional<Uuid> activeTabID;
    };
    auto summarize = [](const BrowserStore& store) {
        Summary summary;
        for (const auto& space : store.spaces()) {
            summary.spaces.push_back(space.name + "/" + space.symbolName + "/" + space.dataStoreID.string());
            for (const auto& tab : store.visibleTabs(space.id))
                summary.sidebar.push_back(space.name + ":" + tab.title); // start-up repair renumbers
        }
        for (const auto& folder : store.folders())
            summary.folders.push_back(
                folder.name + (folder.parentFolderID ? " in " + folder.parentFolderID->string() : ""));
        summary.activeSpaceID = store.activeSpaceID();
        summary.activeTabID = store.activeTabID();
        return summary;
    };

    auto engine = std::make_shared<RecordingWebViewCoordinator>();
    Summary written;
    {
        // The inner block destroys this store before the file is opened again.
        auto store = openStore(engine);
        ASSERT_EQ(store->spaces().size(), 1u); // a fresh workspace
        auto work = store->createSpace({.name = "Work", .symbolName = "briefcase"});
        auto folder = store->createFolder("Reading", std::nullopt);
        store->createSubfolder(folder.id);
        store->newTab(*Url::parse("https://news.example/"), {.folderID = folder.id});
        store->newTab(*Url::parse("https://mail.example/"), {.favorite = true});
        store->newTab(*Url::parse("https://docs.example/"), {.pinned = true});
        store->newTab(*Url::parse("https://search.example/"));
        // The tab just opened is the active one, so this pins the search page.
        store->togglePin(store->activeTabID().value());
        store->switchSpace(store->spaces().front().id);
        store->newTab(*Url::parse("https://home.example/"));
        store->switchSpace(work.id);
        store->createSpace({.name = "Play", .symbolName = "gamecontroller"});
        store->switchSpace(work.id);
        // Spaces stand as the unnamed first one, Work, Play; moving Work one step left gives Work,
        // unnamed, Play.
        store->moveSpace(work.id, -1); // the strip's order is the user's too
        // Writes out what is still pending; afterwards no tab may be left marked as unsynced.
        store->flushSession();
        EXPECT_TRUE(store->unsyncedLocalTabIDs().empty());
        written = summarize(*store);
    }
    ASSERT_EQ(spaceNames(*openStore(engine)).front(), "Work");
    {
        auto reopened = openStore(std::make_shared<RecordingWebViewCoordinator>());
        const Summary read = summarize(*reopened);
        EXPECT_EQ(read.spaces, written.spaces);
        EXPECT_EQ(read.folders, written.folders);
        EXPECT_EQ(read.sidebar, written.sidebar);
        EXPECT_EQ(read.activeSpaceID, written.activeSpaceID);
        EXPECT_EQ(read.activeTabID, written.activeTabID);
        // Work lists mail, news, docs and search, which makes 4. The first Space lists mail and
        // home, and Play only mail, which makes 3 more.
        EXPECT_EQ(written.sidebar.size(), 4u + 3u); // the favorite shows in every Space
        // Play trades places with Work two steps away, which shows that a reopened store can be
        // edited and saved as well.
        reopened->moveSpace(reopened->spaces().back().id, -2);
        reopened->flushSession();
    }
    EXPECT_EQ(spaceNames(*openStore(engine)), (Strings{"Play", "", "Work"}));
}

} // namespace

// A window given preferences of its own reads its settings and keeps its
// onboarding there, never in the process's standard ones.
TEST_F(BrowserStoreWorkspaceTest, TheStoreReadsAndWritesThePreferencesItIsGiven) {
    // Passed to the store by pointer below, so it is declared before the store and outlives it.
    Preferences given(env.tmp() / "given" / "preferences.json");
    given.setString("Orvane.InitialOnboarding.Step",
                    InitialOnboardingSteps::rawValue(InitialOnboardingStep::tour));
    given.setString("Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior",
                    PinnedCloseShortcutBehaviors::rawValue(PinnedCloseShortcutBehavior::close));
    given.setString("Orvane.Settings.ZuvOption.DefaultSearchProvider", "duckduckgo");
    auto& standard = Preferences::standard();
    // A conflicting value in the standard preferences: reading "duckduckgo" later proves which
    // object was asked.
    standard.setString("Orvane.Settings.ZuvOption.DefaultSearchProvider", "bing");

    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "a");
    w.activate("S", "a");
    BrowserStore::Collaborators collaborators;
    collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>(w.state);
    collaborators.webCoordinator = std::make_shared<RecordingWebViewCoordinator>();
    collaborators.scheduler = std::make_shared<VirtualScheduler>();
    collaborators.preferences = &given;
    BrowserStore store(collaborators);
    OnboardingModel onboarding(store);

    EXPECT_EQ(onboarding.initialOnboardingStep(), InitialOnboardingStep::tour);
    EXPECT_EQ(store.pinnedCloseShortcutBehavior(), PinnedCloseShortcutBehavior::close);
    EXPECT_EQ(store.defaultSearchProviderID(), "duckduckgo");

    // Finishing the tour clears the current step and records completion; neither key may turn up
    // in the standard preferences.
    onboarding.completeInitialTour();
    EXPECT_EQ(onboarding.initialOnboardingStep(), std::nullopt);
    EXPECT_TRUE(given.boolValue("Orvane.InitialOnboarding.Completed", false));
    EXPECT_TRUE(onboarding.hasCompletedInitialOnboarding());
    EXPECT_FALSE(standard.contains("Orvane.InitialOnboarding.Completed"));
    EXPECT_FALSE(standard.contains("Orvane.InitialOnboarding.Step"));
}
