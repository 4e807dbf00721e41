/*
 * Checks the tab store from the outside: how it orders, places, closes, reopens, copies and saves
 * tabs, along with a few small models beside it. Most tests describe a workspace with
 * WorkspaceBuilder, start a StoreHarness on its state, call the store, then read back its fields,
 * the engine's call log or the repository's saves. Starting the harness repairs the state, so
 * tests that need ties, cycles or stray tabs write them back afterwards with setField or
 * modifyField. Time moves through the harness scheduler, and settings go through the standard
 * preferences that the store reads.
 */
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/BrowserInternalPage.h"
#include "models/InitialTourTip.h"
#include "models/TabAddressRules.h"
#include "models/TabLoadFailure.h"
#include "platform/Preferences.h"
#include "stores/InitialTourModel.h"
#include "stores/PageStateModel.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// Counts the saves since the harness was built. Start-up may already have saved, so most tests
// compare against a count taken earlier instead of against a fixed number.
int savesOf(const StoreHarness& h) {
    return static_cast<int>(h.repository->saves().size());
}

class BrowserStoreTabsTest : public EnvironmentTest {
protected:
    // The text must parse, because the optional is dereferenced without a check. Pass literals
    // known to be valid addresses.
    static Url url(const std::string& text) { return *Url::parse(text); }
    // Set this before the close under test, since it decides which tab takes over from a closed
    // active one.
    void setRecentlyUsedOnClose(bool value) {
        Preferences::standard().setBool("Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose", value);
    }
};

// Favorites of every Space, then pinned tabs, then each folder's tabs (folders as
// one flat list by their own order), then regular tabs.
TEST_F(BrowserStoreTabsTest, VocabularyAndSettingsReaders) {
    namespace Steps = InitialOnboardingSteps;
    // A position of 0 marks a step outside the numbered sequence; importData, space and account
    // hold 1 to 3, which is why the count below is 3 and not 6.
    struct StepCase {
        InitialOnboardingStep step;
        int position;
    };
    // The first element spells out StepCase so that the type of the list can be deduced; the
    // others can then stay plain braces.
    for (auto [step, position] : {StepCase{InitialOnboardingStep::importData, 1},
                                  {InitialOnboardingStep::space, 2},
                                  {InitialOnboardingStep::account, 3},
                                  {InitialOnboardingStep::welcome, 0},
                                  {InitialOnboardingStep::tour, 0},
                                  {InitialOnboardingStep::restoredWorkspace, 0}}) {
        EXPECT_EQ(Steps::position(step), position);
        // Raw values must survive a round trip, also for the steps without a position.
        EXPECT_EQ(Steps::fromRawValue(Steps::rawValue(step)), step);
    }
    EXPECT_EQ(Steps::count, 3);
    // Matching is exact: the capitalised word belongs to no step, so the result is empty instead
    // of a near match.
    EXPECT_EQ(Steps::fromRawValue("Tour"), std::nullopt);
    // 2 is a known tip and 3 is not; an unknown number gives nullopt and is not clamped to a
    // neighbour.
    EXPECT_EQ(initialTourTipFromRawValue(2), InitialTourTip::ask);
    EXPECT_EQ(initialTourTipFromRawValue(3), std::nullopt);
    // An engaged frame with default values must compare unequal to no frame at all, so equality
    // has to look at presence and not only at the numbers.
    EXPECT_NE(TabMediaState{}, (TabMediaState{.pageVideoFrame = Rect{}}));

    // With no stored workspace the store still ends up with an active Space, which is checked
    // further down.
    StoreHarness h(std::nullopt);
    const char* key = "Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior";
    // Text that is not exactly a known value falls back to resetUnloadSwitch; "Close" fails
    // because case counts.
    for (const char* stored : {"", "Close", "bogus"}) {
        Preferences::standard().setString(key, stored);
        EXPECT_EQ(h.store->pinnedCloseShortcutBehavior(), PinnedCloseShortcutBehavior::resetUnloadSwitch);
    }
    // The harness was built before this write, so the reader has to look the preference up when
    // asked and not keep a value from start-up.
    Preferences::standard().setString(key, "close");
    EXPECT_EQ(h.store->pinnedCloseShortcutBehavior(), PinnedCloseShortcutBehavior::close);
    Preferences::standard().setString("Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose", "no");
    EXPECT_TRUE(h.store->selectsRecentlyUsedTabOnClose()); // a text is not a boolean
    EXPECT_TRUE(h.store->activeSpace().has_value());
    // An ID that matches no Space gives an empty result; the reader does not fall back to some
    // other Space.
    setField(h.store->activeSpaceID, Uuid::random());
    EXPECT_FALSE(h.store->activeSpace().has_value());
}

// Tabs are added out of order on purpose, so the expected lists can only come from sort orders and
// folder order, not from insertion.
TEST_F(BrowserStoreTabsTest, SidebarOrderConcatenatesTheBuckets) {
    WorkspaceBuilder w;
    w.space("Home");
    w.space("Work");
    w.folder("Home", "A", std::nullopt, 0);
    w.folder("Home", "C", std::nullopt, 1);
    w.folder("Home", "B", "A", 0); // nested, ties with A and follows it in the list
    w.tab("Home", "regular2", {.sortOrder = 2});
    w.tab("Home", "regular1", {.sortOrder = 1});
    w.tab("Work", "favWork", {.sortOrder = 0, .favorite = true});
    // The order -1 puts this favorite ahead of favWork at 0, although favWork was added first and
    // belongs to the other Space.
    w.tab("Home", "favHome", {.sortOrder = -1, .favorite = true});
    w.tab("Home", "pinned", {.pinned = true});
    w.tab("Home", "inC", {.folder = "C"});
    w.tab("Home", "inB", {.folder = "B"});
    w.tab("Home", "inA", {.folder = "A"});
    w.tab("Work", "workRegular");
    w.state.folders[0].isExpanded = false; // collapsed folders still list their tabs
    StoreHarness h(w.state);

    // Folder tabs follow the flat folder list: A at 0, B at 0 behind it, then C at 1, which gives
    // inA, inB, inC despite the reverse order of adding.
    EXPECT_EQ(StoreHarness::titles(h.store->visibleTabs(w.spaceID("Home"))),
              (Strings{"favHome", "favWork", "pinned", "inA", "inB", "inC", "regular1", "regular2"}));
    // Favorites are shared, so both appear here too, while the pinned, folder and regular tabs of
    // Home stay out.
    EXPECT_EQ(StoreHarness::titles(h.store->visibleTabs(w.spaceID("Work"))),
              (Strings{"favHome", "favWork", "workRegular"}));
    // The result holds the folders below the given one and leaves out the folder itself.
    EXPECT_EQ(h.store->descendantFolderIDs(w.folderID("A")), (std::unordered_set<Uuid>{w.folderID("B")}));
    EXPECT_TRUE(h.store->descendantFolderIDs(w.folderID("C")).empty());
}

// A new tab at the top takes the lowest order minus one, and one at the bottom the highest plus
// one. Orders -3 and 5 therefore give -4 and 6, while an empty bucket gives -1 and 0.
TEST_F(BrowserStoreTabsTest, SortOrdersAtTheTopAndBottomOfABucket) {
    struct Case {
        std::vector<double> orders;
        double next;
        double last;
    };
    for (const auto& c : {Case{{}, -1, 0}, Case{{0, 1, 2}, -1, 3}, Case{{-3, 5}, -4, 6}}) {
        WorkspaceBuilder w;
        w.space("S");
        for (std::size_t i = 0; i < c.orders.size(); ++i)
            w.tab("S", "t" + std::to_string(i), {.sortOrder = c.orders[i]});
        StoreHarness h(w.state);
        // Start-up repair renumbers; put the orders under test back.
        modifyField(h.store->tabs, [&](auto& tabs) {
            // The digits after the "t" in each title are the index into the case's orders, so tabs
            // are matched by title and not by their place in the list.
            for (auto& tab : tabs)
                tab.sortOrder = c.orders[static_cast<std::size_t>(std::stoi(tab.title.substr(1)))];
        });
        const auto regular = TabPlacement::regular(w.spaceID("S"));
        EXPECT_EQ(h.store->nextSortOrder(regular), c.next);
        EXPECT_EQ(h.store->lastSortOrder(regular), c.last);
    }
}

TEST_F(BrowserStoreTabsTest, RenumberingRanksTiesByRecencyAndLeavesStrayTabsAlone) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "F1", std::nullopt, 5);
    w.folder("S", "F2", std::nullopt, -1);
    w.folder("S", "F3", std::nullopt, 5);
    // Both pinned tabs share order 4 and differ only in access time, 10 against 20, so recency
    // alone can separate them when renumbering.
    w.tab("S", "older", {.sortOrder = 4, .pinned = true, .accessedAt = 10});
    w.tab("S", "newer", {.sortOrder = 4, .pinned = true, .accessedAt = 20});
    w.tab("S", "stray", {.sortOrder = 7, .folder = "F1"});
    StoreHarness h(w.state);
    // In a folder but not pinned: in no bucket (start-up repair pinned it and
    // renumbered every bucket, so the orders under test go back too).
    modifyField(h.store->tabs, [&](auto& tabs) {
        for (auto& tab : tabs)
            tab.sortOrder = tab.title == "stray" ? 7 : 4;
        // The stray tab was added last, so it is the one at the back; adding another tab after it
        // would unpin the wrong one.
        tabs.back().isPinned = false;
    });
    // F1 and F3 tie at 5 and F2 sits at -1, so the folder ranking has both a clear winner and a
    // tie to settle.
    modifyField(h.store->folders, [](auto& folders) {
        folders[0].sortOrder = 5;
        folders[1].sortOrder = -1;
        folders[2].sortOrder = 5;
    });

    // Reading the list does not look at recency: tied tabs come out in stored order. Only the
    // renumbering below puts the newer one first.
    EXPECT_EQ(StoreHarness::titles(h.store->pinnedTabs(w.spaceID("S"))), (Strings{"older", "newer"}));
    h.store->normalizeSortOrder();
    EXPECT_EQ(h.tabNamed("newer").sortOrder, 0);
    EXPECT_EQ(h.tabNamed("older").sortOrder, 1);
    // Renumbering walks the buckets, and a tab that is in none of them keeps its old order.
    EXPECT_EQ(h.tabNamed("stray").sortOrder, 7);
    // Name and order are joined into one text so that a single comparison checks both the sequence
    // and the new numbers.
    Strings folderOrder;
    for (const auto& folder : h.store->rootFolders(w.spaceID("S")))
        folderOrder.push_back(folder.name + "=" + std::to_string(static_cast<int>(folder.sortOrder)));
    // Orders -1, 5 and 5 become 0, 1 and 2. Folders have no access time to break the tie here, so
    // F1 stays ahead of F3 as in the list.
    EXPECT_EQ(folderOrder, (Strings{"F2=0", "F1=1", "F3=2"}));
}

TEST_F(BrowserStoreTabsTest, FolderWalksEndOnStoredCycles) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "X");
    w.folder("S", "Y", "X");
    // The loop is closed directly in the state, because Y did not exist yet when X was added.
    w.state.folders[0].parentFolderID = w.folderID("Y"); // X and Y are each other's parent
    w.folder("S", "Orphan");
    w.state.folders[2].parentFolderID = Uuid::random();
    // Kept so that the same dangling parent can be restored after start-up and asked about below.
    const Uuid missingParent = *w.state.folders[2].parentFolderID;
    StoreHarness h(w.state);
    // Repair at start-up breaks the loop; put it back to exercise the walks.
    modifyField(h.store->folders, [&](auto& folders) {
        folders[0].parentFolderID = w.folderID("Y");
        folders[1].parentFolderID = w.folderID("X");
        folders[2].parentFolderID = missingParent;
    });

    // From X the walk finds Y and then meets X again, where it must stop; X does not count as its
    // own descendant.
    EXPECT_EQ(h.store->descendantFolderIDs(w.folderID("X")), (std::unordered_set<Uuid>{w.folderID("Y")}));
    // The chain runs X, Y, X without meeting the random ID. A loop is answered with true, so a
    // caller must not read true as proof that the ancestor was found.
    EXPECT_TRUE(h.store->folderHasAncestor(w.folderID("X"), Uuid::random()));
    const Uuid orphan = w.folderID("Orphan");
    // A folder counts as its own ancestor.
    EXPECT_TRUE(h.store->folderHasAncestor(orphan, orphan));
    // The parent ID is compared even though no folder carries it, so a dangling parent still
    // matches.
    EXPECT_TRUE(h.store->folderHasAncestor(orphan, missingParent));
    // A chain that ends at a missing parent simply ends: the answer is false, unlike for a loop.
    EXPECT_FALSE(h.store->folderHasAncestor(orphan, w.folderID("X")));
    const Uuid unknown = Uuid::random();
    // The ID is compared with itself before it matters whether such a folder exists.
    EXPECT_TRUE(h.store->folderHasAncestor(unknown, unknown));
}

TEST_F(BrowserStoreTabsTest, ActiveTabObserverRunsOnlyOnRealChanges) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "a");
    w.tab("S", "b");
    // Marked as not yet shown, so that the flag checked below can only have been set by the switch
    // to this tab.
    w.state.tabs[1].hasBeenActivated = false;
    w.activate("S", "a");
    StoreHarness h(w.state);
    // Drops the calls made during start-up, so the counts below cover only the assignments in this
    // test.
    h.engine->clearCalls();

    // Tab a is active already, so assigning it again must not reach the engine.
    setField(h.store->activeTabID, h.idOf("a"));
    EXPECT_TRUE(h.engine->calls.empty());
    setField(h.store->activeTabID, h.idOf("b"));
    EXPECT_TRUE(h.tabNamed("b").hasBeenActivated);
    // The page left and the page shown both report at once.
    ASSERT_EQ(h.engine->callsNamed("requestMediaState").size(), 2u);
    // The order matters: the tab being left is asked first, then the one being shown.
    EXPECT_EQ(h.engine->callsNamed("requestMediaState")[0].id, h.idOf("a"));
    EXPECT_EQ(h.engine->callsNamed("requestMediaState")[1].id, h.idOf("b"));
    // Leaving b adds one request, which makes three. The second assignment changes nothing and
    // adds none.
    setField(h.store->activeTabID, std::nullopt);
    setField(h.store->activeTabID, std::nullopt);
    EXPECT_EQ(h.engine->callsNamed("requestMediaState").size(), 3u);
}

TEST_F(BrowserStoreTabsTest, NewTabLandsInTheRequestedSection) {
    WorkspaceBuilder w;
    w.space("S");
    w.space("Other");
    w.folder("S", "F");
    w.folder("Other", "Foreign");
    w.tab("S", "r0", {.sortOrder = 0});
    w.tab("S", "r1", {.sortOrder = 1});
    const Uuid s = w.spaceID("S");

    // The first three fields are what the caller asks for, the rest is what the tab ends up with.
    // A folder implies pinned, a folder of another Space is dropped while the pinned wish stays,
    // and favorite clears both of the others.
    struct Case {
        const char* name;
        bool favorite;
        bool pinned;
        std::optional<Uuid> folder;
        bool expectFavorite;
        bool expectPinned;
        std::optional<Uuid> expectFolder;
        double expectOrder;
    };
    const Case cases[] = {
        {"regular", false, false, std::nullopt, false, false, std::nullopt, -1},
        {"pinned", false, true, std::nullopt, false, true, std::nullopt, -1},
        {"folder", false, false, w.folderID("F"), false, true, w.folderID("F"), -1},
        {"foreign folder", false, false, w.folderID("Foreign"), false, false, std::nullopt, -1},
        {"foreign folder pinned", false, true, w.folderID("Foreign"), false, true, std::nullopt, -1},
        {"favorite wins", true, true, w.folderID("F"), true, false, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the buckets as built. The expected -1 is then one
        // below r0 at 0 for regular tabs, and the value for an empty bucket in the other sections.
        StoreHarness h(w.state);
        // The braces hold favorite, pinned, folder and Space, in that order.
        auto tab = h.store->newTab(url("https://new.example/page"), {c.favorite, c.pinned, c.folder, s});
        EXPECT_EQ(tab.isFavorite, c.expectFavorite);
        EXPECT_EQ(tab.isPinned, c.expectPinned);
        EXPECT_EQ(tab.folderID, c.expectFolder);
        EXPECT_EQ(tab.sortOrder, c.expectOrder);
        // The title starts as the host of the address.
        EXPECT_EQ(tab.title, "new.example");
        // The new tab goes to the front of the stored list; later tests rely on this when they
        // read the front element right after opening a tab.
        EXPECT_EQ(h.store->tabs().front().id, tab.id);
        EXPECT_EQ(h.store->activeTabID(), tab.id);
        EXPECT_TRUE(h.store->unsyncedLocalTabIDs().contains(tab.id));
        EXPECT_EQ(h.engine->callsNamed("load").back().id, tab.id);
        // A favorite and a pinned tab keep the page they were opened at.
        EXPECT_EQ(tab.favoriteURL.has_value(), c.expectFavorite || c.expectPinned);
    }

    StoreHarness h(w.state);
    // An internal page becomes the active tab like any other, but the engine is not asked to load
    // it.
    auto welcome = h.store->newTab(BrowserInternalPage::welcomeURL());
    EXPECT_EQ(h.store->activeTabID(), welcome.id);
    EXPECT_TRUE(h.engine->callsNamed("load").empty());
}

TEST_F(BrowserStoreTabsTest, ReplacementAfterClosingTheActiveTab) {
    // With recently-used on, closing r1 leaves p and r2 tied at 30, and p wins with order 0
    // against 2. With it off, the neighbour in the sidebar counts: r3 after r2, r2 when r3 was
    // last, and r1 after p.
    struct Case {
        const char* name;
        bool recentlyUsed;
        const char* closing;
        const char* expected;
    };
    // Sidebar: fav (Other), seed, p, r1, r2, r3; "r2" and "p" share the latest access time
    // of the tabs ever shown; "seed", a starter favorite never shown, is newer but never taken.
    const Case cases[] = {
        {"most recent, ties by lower order, never the tab nobody opened", true, "r1", "p"},
        {"sidebar: the tab that followed", false, "r2", "r3"},
        {"sidebar: the last one takes the tab above", false, "r3", "r2"},
        {"sidebar: from the pinned tabs into the regular ones", false, "p", "r1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        w.space("Other");
        // At 50 this is newer than p and r2 at 30, yet it must not take over: a favorite of
        // another Space is no replacement, which the end of the test checks on its own.
        w.tab("Other", "fav", {.favorite = true, .accessedAt = 50});
        w.tab("S", "seed", {.sortOrder = 1, .favorite = true, .accessedAt = 99});
        w.tab("S", "r3", {.sortOrder = 3, .accessedAt = 1});
        w.tab("S", "r2", {.sortOrder = 2, .accessedAt = 30});
        w.tab("S", "r1", {.sortOrder = 1, .accessedAt = 2});
        w.tab("S", "p", {.sortOrder = 0, .pinned = true, .accessedAt = 30});
        // The tab to be closed has to be the active one, since closing an inactive tab leaves the
        // selection alone.
        w.activate("S", c.closing);
        setRecentlyUsedOnClose(c.recentlyUsed);
        StoreHarness h(w.state);
        h.store->closeTab(h.idOf(c.closing));
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.expected);
    }

    WorkspaceBuilder w;
    w.space("S");
    w.space("Other");
    w.tab("Other", "fav", {.favorite = true});
    w.tab("S", "only");
    w.tab("S", "bystander");
    w.activate("S", "only");
    StoreHarness h(w.state);
    h.store->closeTab(h.idOf("bystander"));
    EXPECT_EQ(h.titleOf(h.store->activeTabID()), "only"); // an inactive close keeps the selection
    // With nothing left in S the selection becomes empty, although a favorite is still visible in
    // the sidebar.
    h.store->closeTab(h.idOf("only"));
    EXPECT_EQ(h.store->activeTabID(), std::nullopt); // the favorite lives in another Space
}

TEST_F(BrowserStoreTabsTest, ClosingATabOfTheSplitGroup) {
    // Closing the active tab a hands over to b, its neighbour in the group; closing the inactive c
    // leaves a active. A group of three shrinks to two and stays, a group of two ends.
    struct Case {
        int groupSize;
        const char* closing;
        bool splitStays;
        const char* expectedActive;
    };
    for (const auto& c : {Case{3, "a", true, "b"}, Case{2, "a", false, "b"}, Case{3, "c", true, "a"}}) {
        WorkspaceBuilder w;
        w.space("S");
        for (const char* name : {"a", "b", "c"})
            w.tab("S", name);
        w.activate("S", "a");
        w.state.isSplitViewEnabled = true;
        // Takes names until the group has the wanted size, so a size of 2 groups a and b and
        // leaves c outside.
        for (const char* name : {"a", "b", "c"}) {
            if (w.state.splitTabIDs.size() < static_cast<std::size_t>(c.groupSize))
                w.state.splitTabIDs.push_back(w.tabID(name));
        }
        StoreHarness h(w.state);
        h.store->closeTab(h.idOf(c.closing));
        EXPECT_EQ(h.store->isSplitViewEnabled(), c.splitStays);
        // When the split ends, the list is emptied completely; the one remaining tab is not kept
        // as a group of one.
        EXPECT_EQ(h.store->splitTabIDs().size(), c.splitStays ? 2u : 0u);
        EXPECT_EQ(h.titleOf(h.store->activeTabID()), c.expectedActive);
    }
}

TEST_F(BrowserStoreTabsTest, ClosedTabMemoryAndReopening) {
    WorkspaceBuilder w;
    w.space("S");
    w.space("Gone");
    // The current and the saved address differ, so the test can tell which of them is remembered
    // on closing.
    w.tab("S", "fav",
          {.favorite = true, .url = "https://elsewhere.example/", .savedURL = "https://saved.example/"});
    w.tab("Gone", "inGone", {.pinned = true});
    w.tab("S", "keep");
    StoreHarness h(w.state);

    h.store->closeTab(h.idOf("fav"));
    h.store->closeTab(h.idOf("inGone"));
    ASSERT_EQ(h.store->recentlyClosedTabs().size(), 2u);
    // The first entry is the tab closed first, and reopening takes from the other end. For a
    // favorite it is the saved address that is remembered.
    EXPECT_EQ(h.store->recentlyClosedTabs()[0].url.absoluteString(), "https://saved.example/");

    // The Space of the tab closed last disappears before the tab returns, so reopening has to
    // place it in S; it stays pinned there.
    h.store->deleteSpace(w.spaceID("Gone"));
    h.store->reopenLastClosedTab();
    const BrowserTab& reopened = h.store->tabs().front();
    EXPECT_EQ(reopened.url->absoluteString(), "https://inGone.example/");
    EXPECT_EQ(reopened.spaceID, w.spaceID("S"));
    EXPECT_TRUE(reopened.isPinned);
    EXPECT_EQ(h.store->activeTabID(), reopened.id);

    // The entry for fav is still in the list, so 51 more would make 52; the list is capped at 50.
    // Remembering a tab does not close it, so "keep" stays open.
    for (int i = 0; i < 51; ++i)
        h.store->rememberClosedTab(h.tabNamed("keep"));
    EXPECT_EQ(h.store->recentlyClosedTabs().size(), 50u);
    // One call more than there are entries: the last finds the list empty and must do nothing.
    for (int i = 0; i < 51; ++i)
        h.store->reopenLastClosedTab();
    EXPECT_TRUE(h.store->recentlyClosedTabs().empty());
    // "keep" and the reopened inGone make two, plus one tab for each of the 50 entries.
    EXPECT_EQ(h.store->tabs().size(), 2u + 50u);
}

// What a page could not have opened never loads by itself: a pop-up keeps
// no such address, and a tab brought back with one waits for the user; a
// local file loads again only where the user opened it.
TEST_F(BrowserStoreTabsTest, TabsBroughtBackLoadOnlyWhatAPageCouldHaveOpened) {
    // The last two flags come from the same rule, asked with and without the user having opened
    // the address. Only the file rows differ between them; data, javascript and blob addresses
    // stay held back either way.
    struct RuleCase {
        const char* address;
        std::optional<const char*> opener;
        bool popUpMayOpen;
        bool loadsOnItsOwn;
        bool loadsOnItsOwnOpenedByUser;
    } rules[] = {
        {"https://a.example/", "https://b.example/", true, true, true},
        {"about:blank", "https://b.example/", true, true, true},
        {"orvane://welcome", "https://b.example/", false, true, true},
        {"data:text/html,<form>", "https://b.example/", false, false, false},
        {"file:///etc/hostname", "https://b.example/", false, false, true},
        {"file:///etc/hostname", "file:///home/page.html", true, false, true},
        {"file:///etc/hostname", std::nullopt, false, false, true},
        {"javascript:alert(1)", "https://b.example/", true, false, false},
        {"blob:https://b.example/1", "https://b.example/", true, false, false},
        {"ftp://b.example/", "https://b.example/", false, false, false},
    };
    for (const auto& rule : rules) {
        // A missing opener is passed on as nullopt. The rule then refuses a local file, which it
        // allows to a page that is itself a file.
        const auto opener = rule.opener ? Url::parse(*rule.opener) : std::nullopt;
        EXPECT_EQ(TabAddressRules::popUpMayOpen(url(rule.address), opener), rule.popUpMayOpen)
            << rule.address;
        EXPECT_EQ(TabAddressRules::loadsOnItsOwn(url(rule.address), false), rule.loadsOnItsOwn)
            << rule.address;
        EXPECT_EQ(TabAddressRules::loadsOnItsOwn(url(rule.address), true), rule.loadsOnItsOwnOpenedByUser)
            << rule.address;
    }
    // What the desktop's programs take instead of the engine.
    for (const char* address : {"mailto:someone@example.com", "tel:+15550100", "magnet:?xt=urn:btih:c9e1",
                                "ftp://b.example/", "sftp://b.example/x"})
        EXPECT_TRUE(TabAddressRules::belongsToAnotherProgram(url(address))) << address;
    // Counterpart to the list above. Addresses that do not load on their own, such as javascript
    // and data, are still not handed to the desktop.
    for (const char* address :
         {"https://a.example/", "about:blank", "about:config", "orvane://welcome", "file:///etc/hostname",
          "data:text/html,<p>", "view-source:https://a.example/", "javascript:alert(1)",
          "blob:https://b.example/1"})
        EXPECT_FALSE(TabAddressRules::belongsToAnotherProgram(url(address))) << address;

    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "planted", {.url = "data:text/html,<form>"});
    w.tab("S", "plantedFile", {.url = "file:///etc/hostname"});
    w.activate("S", "planted");
    StoreHarness h(w.state);
    // Gives a running total, so the checks below compare it with a value taken just before the
    // step they test.
    auto loads = [&] { return h.engine->callsNamed("load").size(); };

    // A pop-up's tab holds only an address it may load again by itself.
    for (const auto& [requested, kept] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"https://popup.example/", "https://popup.example/"},
             {"javascript:document.write(1)", std::nullopt},
             {"blob:https://b.example/1", std::nullopt}}) {
        // The tab is created even when its address is refused; it just holds no URL.
        const BrowserTab popup = h.store->createPopupTab(url(requested), w.spaceID("S"));
        EXPECT_EQ(popup.url ? std::optional(popup.url->absoluteString()) : std::nullopt, kept) << requested;
    }

    // A file the user opens is the tab's own, in a new tab or typed into one; reopened, it still is.
    EXPECT_TRUE(h.store->newTab(url("file:///home/opened.html")).userOpenedFile);
    // The new tab becomes active, which the navigation below depends on, because that call takes
    // no tab ID.
    const Uuid mine = h.store->newTab(url("https://a.example/")).id;
    EXPECT_FALSE(h.store->tabs().front().userOpenedFile);
    h.store->navigateActiveTab(url("file:///home/mine.html"));
    EXPECT_TRUE(h.store->tabs().front().userOpenedFile);
    h.store->closeTab(mine);
    // Counted after the close, so that a load caused by the switch to another tab is not mistaken
    // for the reopened one.
    std::size_t before = loads();
    h.store->reopenLastClosedTab();
    ASSERT_EQ(loads(), before + 1);
    EXPECT_EQ(h.engine->callsNamed("load").back().url, "file:///home/mine.html");

    // Reopened and copied planted tabs wait for the user, who may open them.
    h.store->closeTab(h.idOf("planted"));
    before = loads();
    h.store->reopenLastClosedTab();
    // Reopening and duplicating both select the tab they create, so its ID can be read from the
    // selection.
    const Uuid reopened = *h.store->activeTabID();
    h.store->duplicateTab(h.idOf("plantedFile"));
    const Uuid copy = *h.store->activeTabID();
    EXPECT_EQ(loads(), before);
    for (const Uuid& id : {reopened, copy}) {
        // The tab is not merely left blank: a failure of kind heldBack is recorded, and this is
        // what the user can retry.
        ASSERT_TRUE(h.window->pageState().loadFailure(id).has_value());
        EXPECT_EQ(h.window->pageState().loadFailure(id)->kind, TabLoadFailure::Kind::heldBack);
    }
    // A retry counts as the user opening the address. The file now loads and the copy is marked as
    // opened by the user, while the tab it was copied from is not.
    h.window->pageState().retryLoadFailure(copy);
    ASSERT_EQ(loads(), before + 1);
    EXPECT_EQ(h.engine->callsNamed("load").back().url, "file:///etc/hostname");
    EXPECT_TRUE(h.store->tabs().front().userOpenedFile);
    EXPECT_FALSE(h.tabNamed("plantedFile").userOpenedFile);
}

TEST_F(BrowserStoreTabsTest, ClearUnpinnedTabsAndDuplicates) {
    WorkspaceBuilder w;
    w.space("S");
    w.folder("S", "F");
    w.tab("S", "fav",
          {.favorite = true, .url = "https://now.example/", .savedURL = "https://saved.example/"});
    w.tab("S", "pinned", {.pinned = true});
    w.tab("S", "inFolder", {.folder = "F"});
    w.tab("S", "r1", {.sortOrder = 0});
    w.tab("S", "r2", {.sortOrder = 1});
    w.activate("S", "r1");
    StoreHarness h(w.state);

    // The copy of a favorite is a regular tab of the shown Space: a second
    // favorite of the same address would be folded back at the next start,
    // taking the original's place and its saved address with it.
    h.store->duplicateTab(h.idOf("fav"));
    // Taken by value, because the calls that follow change the tab list.
    const BrowserTab copy = h.store->tabs().front();
    EXPECT_EQ(copy.url->absoluteString(), "https://saved.example/");
    EXPECT_FALSE(copy.isFavorite);
    EXPECT_FALSE(copy.isPinned);
    EXPECT_EQ(copy.spaceID, h.store->activeSpaceID());
    EXPECT_EQ(h.store->activeTabID(), copy.id);
    EXPECT_EQ(h.store->favoriteTabs().size(), 1u);
    // Runs the repair directly, to show that the original keeps its place and saved address while
    // the copy exists.
    h.store->repairSessionState();
    EXPECT_EQ(h.tabNamed("fav").isFavorite, true);
    ASSERT_TRUE(h.tabNamed("fav").favoriteURL);
    EXPECT_EQ(h.tabNamed("fav").favoriteURL->absoluteString(), "https://saved.example/");
    // A copy of a folder tab stays in the folder, unlike the copy of a favorite, so the clearing
    // below must spare it.
    h.store->duplicateTab(h.idOf("inFolder"));
    EXPECT_EQ(h.store->tabs().front().folderID, w.folderID("F"));

    // Three regular tabs go and are remembered: r1, r2 and the copy of fav. Four stay: fav,
    // pinned, inFolder and its copy.
    h.store->clearUnpinnedTabs();
    EXPECT_EQ(StoreHarness::titles(h.store->regularTabsForActiveSpace()), Strings{});
    EXPECT_EQ(h.store->recentlyClosedTabs().size(), 3u);
    EXPECT_EQ(h.store->tabs().size(), 4u);
}

TEST_F(BrowserStoreTabsTest, RealigningTheURLSavesOnlyWhenItChanges) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "t", {.url = "https://same.example/"});
    StoreHarness h(w.state);
    const int before = savesOf(h);

    h.store->realignTabURL(h.idOf("t"), url("https://same.example/"));
    EXPECT_EQ(savesOf(h), before);
    // The save is seen without advancing the scheduler, so this change does not wait for the
    // autosave delay.
    h.store->realignTabURL(h.idOf("t"), url("https://other.example/"));
    EXPECT_EQ(savesOf(h), before + 1);
    // Passing no address clears the tab's URL; the tab itself stays.
    h.store->realignTabURL(h.idOf("t"), std::nullopt);
    EXPECT_EQ(h.tabNamed("").url, std::nullopt);
}

TEST_F(BrowserStoreTabsTest, ClosingTheWelcomeTabFinishesOnlyTheTour) {
    // tour ends when the welcome tab closes and leaves no step, while space has to survive the
    // same close.
    for (auto step : {InitialOnboardingStep::tour, InitialOnboardingStep::space}) {
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "page");
        StoreHarness h(w.state);
        h.onboarding->setInitialOnboardingStep(step, OnboardingModel::StepStorage::notStored);
        auto welcome = h.store->newTab(BrowserInternalPage::welcomeURL());
        h.store->closeTab(welcome.id);
        EXPECT_EQ(h.onboarding->initialOnboardingStep().has_value(), step != InitialOnboardingStep::tour);
    }
}

TEST_F(BrowserStoreTabsTest, APreparedTourTipShowsOnlyWhileTheTourStillWaitsForIt) {
    // The tip being presented is ask in every case. It shows only if the step is tour and ask is
    // also the waiting tip.
    struct Case {
        const char* name;
        std::optional<InitialOnboardingStep> step;
        std::optional<InitialTourTip> waiting;
        bool shown;
    };
    for (const auto& c :
         {Case{"waiting in the tour", InitialOnboardingStep::tour, InitialTourTip::ask, true},
          Case{"tour skipped", std::nullopt, InitialTourTip::ask, false},
          Case{"another tip waits", InitialOnboardingStep::tour, InitialTourTip::spaces, false},
          Case{"nothing waits", InitialOnboardingStep::tour, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        WorkspaceBuilder w;
        w.space("S");
        StoreHarness h(w.state);
        h.onboarding->setInitialOnboardingStep(c.step, OnboardingModel::StepStorage::notStored);
        setField(h.window->initialTour().preparingInitialTourTip, c.waiting);
        h.window->initialTour().presentPreparedInitialTourTip(InitialTourTip::ask);
        EXPECT_EQ(h.window->initialTour().initialTourTip(),
                  c.shown ? std::optional(InitialTourTip::ask) : std::nullopt);
        // Showing the tip uses up the waiting one. When nothing is shown, the waiting tip must be
        // left as it was, so a stale call cannot drop another tip.
        EXPECT_EQ(h.window->initialTour().preparingInitialTourTip(), c.shown ? std::nullopt : c.waiting);
    }
}

TEST_F(BrowserStoreTabsTest, AutosaveWaitsForAQuietMoment) {
    WorkspaceBuilder w;
    w.space("S");
    StoreHarness h(w.state);
    // Lets any save pending from start-up finish first, so that the baseline does not move later.
    h.scheduler->advance(Seconds(1));
    const int settled = savesOf(h);

    h.store->newTab(url("https://one.example/"));
    h.scheduler->advance(Seconds(0.2));
    h.store->newTab(url("https://two.example/"));
    h.scheduler->advance(Seconds(0.2));
    // The first tab is now 0.4 seconds old and the second 0.2, with no save yet.
    EXPECT_EQ(savesOf(h), settled);
    EXPECT_EQ(h.store->unsyncedLocalTabIDs().size(), 2u);
    h.scheduler->advance(Seconds(0.2));
    // The second tab is now 0.4 seconds old and one save covers both. The first did not trigger a
    // save at that age, so each change must restart the wait.
    EXPECT_EQ(savesOf(h), settled + 1);
    EXPECT_EQ(h.repository->stored()->tabs.size(), 2u);
    // Tabs count as unsynced until a save has stored them.
    EXPECT_TRUE(h.store->unsyncedLocalTabIDs().empty());

    StoreHarness privateWindow(w.state, /*isPrivate=*/true);
    privateWindow.store->newTab(url("https://secret.example/"));
    privateWindow.scheduler->advance(Seconds(1));
    // Compared with zero and not with a baseline, since a private window must not save at all, not
    // even at start-up.
    EXPECT_EQ(savesOf(privateWindow), 0);
}

} // namespace
