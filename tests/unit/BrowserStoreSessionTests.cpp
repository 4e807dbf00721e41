// Saving the session, changes made elsewhere, and the cloud sync switches.

#include "stores/FindBarModel.h"
#include "stores/FolderRenameModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/FirstRun.h"
#include "support/PublishedFieldWriter.h"
#include "support/RawSql.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "models/BrowserInternalPage.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "services/persistence/PersistenceService.h"
#include "services/persistence/SyncPreferences.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

// Checks when a BrowserStore writes its session and how it takes in changes made elsewhere. The
// first tests use a recording repository and a virtual clock, so a save happens when the clock is
// advanced or the store is told to write. Later fixtures open several stores as windows over one
// SQLite file; there a test must wait for the writes, let the change notices arrive on the main
// loop and then advance the clock, in that order. The last fixture scripts two windows step by
// step and compares both windows and the file. Save counts include the save after start-up, so
// tests let that one pass and compare with a count taken afterwards.
int savesOf(const StoreHarness& h) {
    return static_cast<int>(h.repository->saves().size());
}

// Stands in for the notice the persistence service posts after a write. The author list decides
// how a store reacts: the default is a window id that matches no window in these tests, so the
// change counts as made by another window.
void postRemoteChange(const std::string& author = "app.orvane.Orvane.window.OTHER") {
    NotificationCenter::defaultCenter().post(PersistenceService::remoteStoreDidChange,
                                             {{"authors", std::vector<std::string>{author}}});
}

// A workspace of one Space "S" with tabs "a" and "b", "a" active.
WorkspaceBuilder twoTabs() {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "a", {.sortOrder = 0});
    w.tab("S", "b", {.sortOrder = 1});
    w.activate("S", "a");
    return w;
}

// Onboarding done, so a remote apply chooses no step that adds tabs.
// Space "S" with "a" (active) and "b", Space "T" with "t".
WorkspaceBuilder twoSpaces() {
    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    w.tab("S", "a");
    w.tab("S", "b");
    w.tab("T", "t");
    w.activate("S", "a");
    return w;
}

class BrowserStoreSessionTest : public EnvironmentTest {
protected:
    // Marks the first run as done before each test, so a test that wants an onboarding step sets
    // it itself. FirstRunOnDiskTest overrides this without calling it, and that is how it gets a
    // real first run.
    void SetUp() override { orvane::testing::markFirstRunDone(); }
};

TEST_F(BrowserStoreSessionTest, AutosaveRunsOnceAfterTheLastChangeOfAStoredField) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    // The subscription sees the current values: one save 300 ms after start.
    h.scheduler->advance(Seconds(0.29));
    EXPECT_EQ(savesOf(h), 0);
    h.scheduler->advance(Seconds(0.01));
    EXPECT_EQ(savesOf(h), 1);

    // A new address is saved 300 ms after it came: the progress reports 20 ms
    // apart that follow it change nothing stored and leave the wait as it is.
    const Uuid a = w.tabID("a");
    h.store->updateTabFromWebView(a, "Page", Url::parse("https://a.example/next"));
    // Ten reports 20 ms apart use up 200 ms of the wait that the new address started. With the 90
    // ms below that makes 290 ms and no save; the last 10 ms bring it to 300. Had a report
    // restarted the wait, the save would come up to 200 ms later.
    for (int i = 1; i <= 10; ++i) {
        h.window->pageState().reportLoading(a, true, i / 10.0);
        h.scheduler->advance(Seconds(0.02));
    }
    h.scheduler->advance(Seconds(0.09));
    EXPECT_EQ(savesOf(h), 1);
    h.scheduler->advance(Seconds(0.01));
    ASSERT_EQ(savesOf(h), 2);
    const BrowserTab& stored = h.repository->saves().back().tabs[0];
    EXPECT_EQ(stored.title, "Page");
    EXPECT_EQ(stored.url->absoluteString(), "https://a.example/next");
    // Progress alone, and the load's end, save nothing.
    for (int i = 1; i <= 10; ++i) {
        // Runs for a full second, over three times the debounce, and the tenth report ends the
        // load. A save caused by progress or by the end of the load would show up in the count.
        h.window->pageState().reportLoading(a, i < 10, 0.1 * i);
        h.scheduler->advance(Seconds(0.1));
    }
    h.scheduler->advance(Seconds(1));
    EXPECT_EQ(savesOf(h), 2);

    // A field outside the session saves nothing.
    setField(h.window->findBar().findQuery, "needle");
    setField(h.window->findBar().isFindBarPresented, true);
    h.scheduler->advance(Seconds(1));
    EXPECT_EQ(savesOf(h), 2);
}

TEST_F(BrowserStoreSessionTest, OnlyPrivateWindowsKeepNoSession) {
    struct Case {
        const char* name;
        bool isPrivate;
        std::optional<InitialOnboardingStep> step;
        bool saves;
    };
    // Onboarding blocks browsing, not saving: a tab opened from an address
    // handed over while a step shows is kept.
    const Case cases[] = {
        {"normal", false, std::nullopt, true},
        {"private", true, std::nullopt, false},
        {"space setup", false, InitialOnboardingStep::space, true},
        {"welcome", false, InitialOnboardingStep::welcome, true},
        {"restored workspace", false, InitialOnboardingStep::restoredWorkspace, true},
        {"the tour", false, InitialOnboardingStep::tour, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h(twoTabs().state, c.isPrivate);
        setField(h.onboarding->initialOnboardingStep, c.step);
        // Lets the start-up save pass, so the comparison below sees what the new tab and the flush
        // cause and nothing older.
        h.scheduler->advance(Seconds(1));
        const int before = savesOf(h);
        const BrowserTab made = h.store->newTab(*Url::parse("https://new.example/"));
        h.store->flushSession();
        EXPECT_EQ(savesOf(h) > before, c.saves);
        // A tab counts as local until a save has stored it. In the private window the flush writes
        // nothing, so the new tab stays in this set.
        EXPECT_EQ(h.store->unsyncedLocalTabIDs().contains(made.id), !c.saves);
        if (c.saves) {
            // A new tab goes to the front of the list, which is why the stored copy is looked for
            // there.
            EXPECT_EQ(h.repository->stored()->tabs.front().id, made.id);
        }
    }
}

TEST_F(BrowserStoreSessionTest, EndingAnOnboardingStepSavesAtOnce) {
    struct Case {
        InitialOnboardingStep from;
        std::optional<InitialOnboardingStep> to;
        bool saves;
    };
    const Case cases[] = {
        {InitialOnboardingStep::welcome, std::nullopt, true},
        {InitialOnboardingStep::space, InitialOnboardingStep::account, true},
        {InitialOnboardingStep::account, InitialOnboardingStep::tour, true},
        {InitialOnboardingStep::welcome, InitialOnboardingStep::welcome, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(InitialOnboardingSteps::rawValue(c.from));
        StoreHarness h(twoTabs().state);
        // With notStored the step is not written to the preferences, so one case cannot decide the
        // step of the next.
        h.onboarding->setInitialOnboardingStep(c.from, OnboardingModel::StepStorage::notStored);
        h.scheduler->advance(Seconds(1));
        // The edit starts the 300 ms debounce, and the clock is not moved again. Whatever is saved
        // after this must come from the step change itself.
        modifyField(h.store->tabs, [](auto& tabs) { tabs[0].title = "typed during the step"; });
        const int before = savesOf(h);
        // Moving to another step or to none writes the session within the call. Setting welcome
        // over welcome ends nothing, so in that case the edit is left to the debounce.
        h.onboarding->setInitialOnboardingStep(c.to, OnboardingModel::StepStorage::notStored);
        // No time passes: a kill right now keeps what was done.
        EXPECT_EQ(savesOf(h) > before, c.saves);
        if (c.saves) {
            const auto& stored = h.repository->stored()->tabs;
            EXPECT_TRUE(std::any_of(stored.begin(), stored.end(),
                                    [](const BrowserTab& t) { return t.title == "typed during the step"; }));
        }
    }
}

// The menu's quick tour: the tour step over a welcome tab, not stored, and
// back to the tab the user came from when it ends.
TEST_F(BrowserStoreSessionTest, ReplayingTheQuickTourReturnsToTheTabTheUserCameFrom) {
    struct Case {
        const char* name;
        bool fromWelcomePage;
        std::optional<std::string> returnsTo; // empty: any tab but a welcome page
    };
    const Case cases[] = {
        {"from an ordinary tab", false, "b"},
        {"from the welcome page", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreHarness h(twoTabs().state);
        h.store->switchTab(h.idOf("b"));
        // Makes a welcome page the active tab before the tour starts, so there is one to reuse.
        if (c.fromWelcomePage)
            h.store->newTab(BrowserInternalPage::welcomeURL());
        const std::size_t tabsBefore = h.store->tabs().size();

        h.onboarding->showQuickTour();
        EXPECT_EQ(h.onboarding->initialOnboardingStep(), InitialOnboardingStep::tour);
        EXPECT_FALSE(h.onboarding->isInitialOnboardingBlockingBrowsing());
        ASSERT_TRUE(h.store->activeTab());
        EXPECT_TRUE(h.store->activeTab()->isWelcomePage());
        // From tab "b" the tour opens a welcome tab, which makes one more than before. From a
        // welcome page it uses the tab already there and the count stays the same.
        EXPECT_EQ(h.store->tabs().size(), tabsBefore + (c.fromWelcomePage ? 0 : 1)) << "one welcome tab";
        EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"))
            << "a quit during the replay does not bring the tour back";

        h.onboarding->completeInitialTour();
        EXPECT_FALSE(h.onboarding->initialOnboardingStep());
        // Ending the tour closes its welcome tab, also the one the user had opened before the
        // replay. In that case the test does not fix which tab comes next, just that one is
        // active.
        EXPECT_TRUE(std::none_of(h.store->tabs().begin(), h.store->tabs().end(),
                                 [](const BrowserTab& t) { return t.isWelcomePage(); }));
        ASSERT_TRUE(h.store->activeTab());
        if (c.returnsTo) {
            EXPECT_EQ(h.titleOf(h.store->activeTabID()), *c.returnsTo);
        }
    }
}

TEST_F(BrowserStoreSessionTest, AStreamOfChangesIsSavedWithinTwoSecondsOfTheFirst) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);
    // A page opening a pop-up every 100 ms keeps restarting the debounce.
    std::vector<double> savedAt;
    // Fifty pop-ups 100 ms apart fill five seconds. The first comes at time 0 and the save is due
    // at 2.0, in round 20; the next pop-up starts a new two-second limit that ends at 4.0, in
    // round 40.
    for (int i = 1; i <= 50; ++i) {
        h.store->createPopupTab(Url::parse("https://popup.example/" + std::to_string(i)), w.spaceID("S"));
        const int saves = savesOf(h);
        h.scheduler->advance(Seconds(0.1));
        if (savesOf(h) > saves) {
            savedAt.push_back(i * 0.1);
            // Two tabs were there at the start and round i has added i, so a save in round 20 must
            // hold 22.
            EXPECT_EQ(h.repository->stored()->tabs.size(), 2u + i) << "the save holds every pop-up so far";
        }
    }
    // Saves 2 s after the first unsaved change, then again 2 s later.
    ASSERT_GE(savedAt.size(), 2u);
    // The tolerance is one round of 100 ms and a little more, because a save is noticed at the end
    // of the round it falls in.
    EXPECT_NEAR(savedAt[0], 2.0, 0.11);
    EXPECT_NEAR(savedAt[1] - savedAt[0], 2.0, 0.11);
    // Once the stream stops, the plain debounce saves the rest.
    h.scheduler->advance(Seconds(0.3));
    // The last pop-up came 100 ms before the loop ended, so 300 ms more is enough for its
    // debounce. All 50 pop-ups and the two first tabs are stored by then.
    EXPECT_EQ(h.repository->stored()->tabs.size(), 52u);
    EXPECT_EQ(savesOf(h) - before, static_cast<int>(savedAt.size()) + 1);
}

// A closed tab is saved without the debounce: a crash a moment after the
// close must not bring it back. Changes made in the same turn go with it.
TEST_F(BrowserStoreSessionTest, AClosedTabIsSavedWithoutWaitingForTheDebounce) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);
    h.store->closeTab(w.tabID("a"));
    h.store->newTab(*Url::parse("https://same-turn.example/"));
    // Runs what is due now without moving the clock. The close puts its save off to the next turn
    // instead of writing inside closeTab, so the tab opened after it still goes into the same
    // save.
    h.scheduler->runDue();
    ASSERT_EQ(savesOf(h), before + 1);
    const auto& stored = h.repository->stored()->tabs;
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(),
                             [&](const BrowserTab& t) { return t.id == w.tabID("a"); }));
    // Two tabs, less the closed one, plus the one opened in the same turn.
    EXPECT_EQ(stored.size(), 2u);
    // Later changes wait for the debounce again.
    modifyField(h.store->tabs, [](auto& tabs) { tabs[0].title = "renamed"; });
    h.scheduler->advance(Seconds(0.29));
    EXPECT_EQ(savesOf(h), before + 1);
    h.scheduler->advance(Seconds(0.01));
    EXPECT_EQ(savesOf(h), before + 2);
}

TEST_F(BrowserStoreSessionTest, FlushWritesAtOnceAndThePendingAutosaveStillRuns) {
    StoreHarness h(twoTabs().state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);
    modifyField(h.store->tabs, [](auto& tabs) { tabs[0].title = "renamed"; });
    // A flush writes whether or not a debounce is running and leaves the running one alone. The
    // autosave therefore comes as well, 300 ms after the edit, and stores the same content a
    // second time.
    h.store->flushSession();
    EXPECT_EQ(savesOf(h), before + 1);
    h.scheduler->advance(Seconds(0.3));
    ASSERT_EQ(savesOf(h), before + 2);
    EXPECT_EQ(h.repository->saves()[before], h.repository->saves()[before + 1]);
}

TEST_F(BrowserStoreSessionTest, ChangesYoungerThanTheDebounceAreWrittenOnQuitAndClose) {
    StoreHarness h(twoTabs().state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);

    modifyField(h.store->tabs, [](auto& tabs) { tabs[0].title = "quit"; });
    // Unlike flushSession, this writes only when a change is waiting. The second call below has
    // nothing left to write and must not add a save.
    h.store->writePendingSession();
    EXPECT_EQ(savesOf(h), before + 1);
    EXPECT_EQ(h.repository->stored()->tabs[0].title, "quit");
    h.store->writePendingSession(); // nothing pending any more
    EXPECT_EQ(savesOf(h), before + 1);

    modifyField(h.store->tabs, [](auto& tabs) { tabs[0].title = "closed"; });
    // Closing the window must write the change that is still waiting for its debounce. After this
    // the test reads the repository alone.
    h.window.reset();
    EXPECT_EQ(savesOf(h), before + 2);
    EXPECT_EQ(h.repository->stored()->tabs[0].title, "closed");
}

TEST_F(BrowserStoreSessionTest, SnapshotCopiesTheSplitStateAndRestoreLoadsTheShownPanes) {
    WorkspaceBuilder w;
    w.space("S");
    // Four tabs, of which three go into the split. "d" stays outside it, so loading it would show
    // that restoring reaches beyond the visible panes.
    for (const char* title : {"a", "b", "c", "d"})
        w.tab("S", title);
    w.activate("S", "b");
    w.state.isSplitViewEnabled = true;
    w.state.splitTabIDs = {w.tabID("a"), w.tabID("b"), w.tabID("c")};
    w.state.splitPaneRatios = {0.5, 0.25, 0.25};
    w.state.splitLayout = "grid";
    StoreHarness h(w.state);

    const auto snapshot = h.store->currentSnapshot();
    EXPECT_EQ(snapshot.splitLayout, "grid");
    EXPECT_EQ(snapshot.splitTabIDs, w.state.splitTabIDs);
    EXPECT_EQ(snapshot.activeTabID, w.tabID("b"));

    // Start-up may have called the engine already; clearing the record leaves the calls of the
    // restore alone.
    h.engine->clearCalls();
    h.store->restoreVisibleWebViews();
    Strings loaded;
    for (const auto& call : h.engine->callsNamed("ensureLoaded"))
        loaded.push_back(h.titleOf(call.id));
    // The active pane "b" is loaded first, then the others in their split order. Loading in plain
    // split order would give a, b, c.
    EXPECT_EQ(loaded, (Strings{"b", "a", "c"}));

    h.store->closeSplitView();
    // Writes the field directly, to reach a state with tabs but no active one. The snapshot must
    // then carry no active tab, and restoring must leave the engine alone.
    setField(h.store->activeTabID, std::nullopt);
    EXPECT_FALSE(h.store->currentSnapshot().activeTabID);
    h.engine->clearCalls();
    h.store->restoreVisibleWebViews();
    EXPECT_TRUE(h.engine->calls.empty());
}

TEST_F(BrowserStoreSessionTest, RemoteChangesApply250msAfterTheLastNoticeAndKeepLocalTabs) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    h.scheduler->advance(Seconds(1));

    // Elsewhere: "b" was closed and "c" opened.
    BrowserWindowState remote = *h.repository->stored();
    std::erase_if(remote.tabs, [&](const BrowserTab& t) { return t.id == w.tabID("b"); });
    BrowserTab c = remote.tabs[0];
    c.id = Uuid::random();
    c.title = "c";
    remote.tabs.push_back(c);
    h.store->switchTab(w.tabID("b"));
    // Saves the switch to "b" before the stored state is replaced. Otherwise a pending autosave
    // could write this window's state over the remote one.
    h.scheduler->advance(Seconds(1));
    h.repository->setStored(remote);
    // Tells the recording engine that "b" has a live web view, which the apply has to take down
    // when the tab goes.
    h.engine->liveTabs.insert(w.tabID("b"));

    postRemoteChange();
    h.scheduler->advance(Seconds(0.1));
    postRemoteChange(); // restarts the wait
    // 300 ms after the first notice but 200 ms after the second. The tabs are unchanged, so the
    // 250 ms wait counts from the latest notice.
    h.scheduler->advance(Seconds(0.2));
    EXPECT_EQ(h.store->tabs().size(), 2u);
    // A tab opened here 50 ms before the apply, not saved yet.
    const BrowserTab local = h.store->newTab(*Url::parse("https://local.example/"));
    h.scheduler->advance(Seconds(0.05));

    // "b" goes because the stored state no longer has it and this window had already saved it. The
    // new tab is missing there too, but it was never saved, so it stays and remains active.
    EXPECT_EQ(StoreHarness::titles(h.store->tabs()), (Strings{"local.example", "a", "c"}));
    EXPECT_EQ(h.store->activeTabID(), local.id);
    EXPECT_FALSE(h.store->isApplyingRemoteState());
    auto removed = h.engine->callsNamed("removeWebView");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].id, w.tabID("b"));

    // The autosave writes the merged state back, and the local tab is stored now.
    h.scheduler->advance(Seconds(0.3));
    EXPECT_EQ(h.repository->stored()->tabs.size(), 3u);
    EXPECT_TRUE(h.store->unsyncedLocalTabIDs().empty());

    // Equal content: nothing is written into the store.
    const int saves = savesOf(h);
    // The stored state now equals the store's own. Applying it must not write to a published
    // field, because that would start the autosave and the two windows could keep waking each
    // other.
    postRemoteChange();
    h.scheduler->advance(Seconds(1));
    EXPECT_EQ(savesOf(h), saves);
}

TEST_F(BrowserStoreSessionTest, RemoteApplyDropsLocalTabsOfDeletedSpacesAndKeepsTheWindowsSplitGroup) {
    auto w = twoSpaces();
    StoreHarness h(w.state);
    h.scheduler->advance(Seconds(1));
    // Opened in Space T and not saved, so on its own it would be kept by the apply. Losing its
    // Space outweighs that.
    const BrowserTab local =
        h.store->newTab(*Url::parse("https://local.example/"), {.space = w.spaceID("T")});
    h.store->switchTab(w.tabID("a"));
    h.store->applySplitGroup({w.tabID("a"), w.tabID("b")}, w.tabID("a"));
    setField(h.store->splitLayout, SplitViewLayout::vertical);
    // Remembers the ratios this window has, to tell them apart from the 0.7 and 0.3 stored
    // elsewhere.
    const auto ratios = h.store->splitPaneRatios();

    // Elsewhere Space T was deleted and another split group stored.
    BrowserWindowState remote = w.state;
    // Just the Space is taken out; its tab "t" stays in the remote list. The apply must repair
    // that state as start-up does, so "t" goes along with the unsaved tab.
    std::erase_if(remote.spaces, [&](const BrowserSpace& s) { return s.id == w.spaceID("T"); });
    remote.isSplitViewEnabled = true;
    remote.splitTabIDs = {w.tabID("b"), w.tabID("a")};
    remote.splitPaneRatios = {0.7, 0.3};
    remote.splitLayout = "grid";
    h.repository->setStored(remote);
    postRemoteChange();
    h.scheduler->advance(Seconds(0.25));

    EXPECT_EQ(StoreHarness::titles(h.store->tabs()), (Strings{"a", "b"}));
    // The split group is this window's own.
    EXPECT_EQ(h.store->splitTabIDs(), (std::vector<Uuid>{w.tabID("a"), w.tabID("b")}));
    EXPECT_EQ(h.store->splitLayout(), SplitViewLayout::vertical);
    EXPECT_EQ(h.store->splitPaneRatios(), ratios);
    // A window keeps the split groups of Spaces it is not showing. The entry of a deleted Space
    // must not be left behind.
    EXPECT_FALSE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("T")));
    auto removed = h.engine->callsNamed("removeWebView");
    EXPECT_TRUE(std::any_of(removed.begin(), removed.end(), [&](const auto& r) { return r.id == local.id; }));
}

TEST_F(BrowserStoreSessionTest, RemoteApplyChoosesTheOnboardingStepAgain) {
    struct Case {
        const char* name;
        std::optional<InitialOnboardingStep> shown;
        bool completed;
        bool tourCompleted;
        bool namedSpace;
        std::optional<InitialOnboardingStep> expected;
    };
    const Case cases[] = {
        {"account step, named Space", InitialOnboardingStep::account, false, false, true,
         InitialOnboardingStep::restoredWorkspace},
        // The form the Space step showed closes too: the step is chosen before the form looks at it.
        {"Space step, named Space", InitialOnboardingStep::space, false, false, true,
         InitialOnboardingStep::restoredWorkspace},
        {"no step, tour not done", std::nullopt, true, false, true, InitialOnboardingStep::tour},
        {"everything done", std::nullopt, true, true, true, std::nullopt},
        {"unnamed only Space", std::nullopt, true, true, false, InitialOnboardingStep::welcome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", c.completed);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", c.tourCompleted);
        auto w = twoTabs();
        StoreHarness h(w.state);
        setField(h.onboarding->initialOnboardingStep, c.shown);
        // Opens the Space form and a folder rename before the apply. Both may refer to things the
        // remote state no longer has, so both must be closed afterwards.
        setField(h.window->spaceSetup().isCreateSpacePresented, true);
        setField(h.window->folderRename().editingFolderID, Uuid::random());
        BrowserWindowState remote = w.state;
        // A named Space means there is a workspace to restore, and an unnamed only Space means
        // that set-up is still to do. The expected steps in the table turn on this.
        remote.spaces[0].name = c.namedSpace ? "Remote" : "";
        h.repository->setStored(remote);
        // A change mirrored in from another device (no window of this program).
        postRemoteChange("device.elsewhere");
        h.scheduler->advance(Seconds(0.25));
        EXPECT_EQ(h.onboarding->initialOnboardingStep(), c.expected);
        EXPECT_FALSE(h.window->spaceSetup().isCreateSpacePresented());
        EXPECT_FALSE(h.window->folderRename().editingFolderID());

        // Another window's save never moves this window's onboarding.
        h.onboarding->setInitialOnboardingStep(c.shown, OnboardingModel::StepStorage::notStored);
        // Turns the naming round, so the content would now call for another step. The new name
        // must arrive while the step stays, because the notice names a window of this program.
        remote.spaces[0].name = c.namedSpace ? "" : "Other window";
        h.repository->setStored(remote);
        postRemoteChange();
        h.scheduler->advance(Seconds(0.25));
        EXPECT_EQ(h.store->spaces()[0].name, remote.spaces[0].name);
        EXPECT_EQ(h.onboarding->initialOnboardingStep(), c.shown);
    }
}

TEST_F(BrowserStoreSessionTest, AChangedDataStoreRebuildsTheSpacesWebViews) {
    auto w = twoSpaces();
    StoreHarness h(w.state);
    // Returns the recorded calls as "name title" and clears them, so each check below sees the
    // calls made since the one before.
    auto names = [&] {
        Strings calls;
        for (const auto& call : h.engine->calls)
            calls.push_back(call.name + " " + h.titleOf(call.id));
        h.engine->clearCalls();
        return calls;
    };
    h.engine->clearCalls();
    const Uuid old = Uuid::random(), next = Uuid::random();
    // Old and new id are equal, so the web views already use the right data store and must not be
    // rebuilt.
    h.store->recreateWebViewsIfNeeded(w.spaceID("S"), old, old);
    EXPECT_TRUE(names().empty());
    // T is not the Space on show. Its web view is removed and not loaded again here.
    h.store->recreateWebViewsIfNeeded(w.spaceID("T"), old, next);
    EXPECT_EQ(names(), (Strings{"removeWebView t"}));
    // S is on show, so both its web views go, but just the active tab "a" is loaded again at once.
    h.store->recreateWebViewsIfNeeded(w.spaceID("S"), old, next);
    EXPECT_EQ(names(), (Strings{"removeWebView a", "removeWebView b", "ensureLoaded a"}));
}

TEST_F(BrowserStoreSessionTest, SyncSwitchesAndTheirMessages) {
    const std::string missing = "no sync service configured";
    struct Case {
        const char* name;
        bool entitled;
        // The columns give both switches before and after, because one can move the other: history
        // on brings the workspace on, and workspace off takes history along. History off leaves
        // the workspace as it is.
        bool workspaceOn, historyOn; // before
        char which;                  // 'w' or 'h'
        bool enabled;
        bool workspaceAfter, historyAfter;
        std::string messagePart; // empty: no message
    };
    const Case cases[] = {
        {"workspace on", true, false, false, 'w', true, true, false, "start syncing Spaces"},
        {"workspace on without container", false, false, false, 'w', true, false, false, missing},
        {"workspace off takes history along", true, true, true, 'w', false, false, false,
         "local-only Spaces"},
        {"history on turns workspace on", true, false, false, 'h', true, true, true, "sync browsing history"},
        {"history on without container", false, false, false, 'h', true, false, false, missing},
        {"history off needs no container", false, true, true, 'h', false, true, false,
         "keep browsing history"},
        {"same value says nothing", true, true, false, 'w', true, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.setVariable("ORVANE_UI_TESTING", "1");
        env.setVariable(CloudKitEntitlements::testEntitlementVariable, c.entitled ? "1" : "0");
        // Clears what the case before may have stored, so the preference checks at the end see
        // this case's writes alone.
        Preferences::standard().remove(SyncPreferences::workspaceKey);
        Preferences::standard().remove(SyncPreferences::historyKey);
        StoreHarness h(twoTabs().state);
        // Sets the fields directly instead of through the setters under test, so the starting
        // position does not depend on the rules being checked.
        setField(h.store->iCloudWorkspaceSyncEnabled, c.workspaceOn);
        setField(h.store->iCloudHistorySyncEnabled, c.historyOn);
        if (c.which == 'w')
            h.store->setWorkspaceICloudSyncEnabled(c.enabled);
        else
            h.store->setHistoryICloudSyncEnabled(c.enabled);
        EXPECT_EQ(h.store->iCloudWorkspaceSyncEnabled(), c.workspaceAfter);
        EXPECT_EQ(h.store->iCloudHistorySyncEnabled(), c.historyAfter);
        if (c.messagePart.empty()) {
            EXPECT_FALSE(h.store->syncRestartMessage());
        } else {
            ASSERT_TRUE(h.store->syncRestartMessage());
            EXPECT_NE(h.store->syncRestartMessage()->find(c.messagePart), std::string::npos);
        }
        // Switching on without the entitlement is refused, and the refusal must not leave a stored
        // "on" for the next launch. The last table row is skipped in both branches: an unchanged
        // value stores nothing.
        if (!c.entitled && c.enabled) {
            EXPECT_FALSE(Preferences::standard().boolean(SyncPreferences::workspaceKey));
        } else if (!c.messagePart.empty()) {
            EXPECT_EQ(SyncPreferences::syncsHistoryWithICloud(), c.historyAfter);
        }
    }
}

// --- real stores on SQLite files ----------------------------------------

class SessionStoreOnDiskTest : public BrowserStoreSessionTest {
protected:
    // The parts of one application window that these tests need. Each window has its own
    // repository and engine, while the persistence service and the scheduler belong to the fixture
    // and are shared, so one advance of the clock moves all open windows.
    struct Window {
        std::shared_ptr<SqliteWorkspaceRepository> repository;
        std::shared_ptr<RecordingWebViewCoordinator> engine;
        std::unique_ptr<BrowserStore> store;
        std::unique_ptr<OnboardingModel> onboarding; // the step the window chose as it opened
    };

    // The service is opened as Test.sqlite, but the workspace tables are in Test-Session.sqlite
    // beside it. Raw SQL has to go to that file.
    std::filesystem::path workspaceFile() const { return env.tmp() / "stores" / "Test-Session.sqlite"; }

    // skipsOnboarding false: the window keeps the step it chose. A window id
    // makes it a window the application brings back by that id.
    Window open(bool skipsOnboarding = true, const std::string& windowID = {}) {
        Window window;
        window.repository = std::make_shared<SqliteWorkspaceRepository>(persistence, windowID);
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = window.repository;
        window.engine = std::make_shared<RecordingWebViewCoordinator>();
        collaborators.webCoordinator = window.engine;
        collaborators.scheduler = scheduler;
        window.store = std::make_unique<BrowserStore>(collaborators);
        // Takes the finished store and chooses its step as it is built, so the store must have
        // loaded its workspace before this.
        window.onboarding = std::make_unique<OnboardingModel>(*window.store);
        if (!skipsOnboarding)
            return window;
        // A named Space: an unnamed only Space would bring back the onboarding.
        if (window.onboarding->needsInitialSpaceSetup())
            modifyField(window.store->spaces, [](auto& spaces) { spaces[0].name = "Home"; });
        // Past the first run, as a returning user's window is; the step is
        // not stored, so the next window chooses its own.
        window.onboarding->setInitialOnboardingStep(std::nullopt, OnboardingModel::StepStorage::notStored);
        return window;
    }

    void runSQL(const std::string& sql) const { orvane::testing::runSQL(workspaceFile(), sql); }

    // Lets saves finish and their change notices arrive, then the debounces run.
    void settle(std::initializer_list<BrowserStore*> stores) {
        for (auto* store : stores)
            store->waitForSessionWrites();
        persistence.waitForPendingWrites();
        // Runs in real time, since the notices come through the main loop and not through the
        // scheduler. It must come before the advance, or the remote-apply wait would not have
        // started yet.
        runMainLoopFor(0.05);
        scheduler->advance(Seconds(0.3));
        for (auto* store : stores)
            store->waitForSessionWrites();
    }

    static bool hasTab(const BrowserStore& store, const Uuid& id) {
        return std::any_of(store.tabs().begin(), store.tabs().end(),
                           [&](const BrowserTab& t) { return t.id == id; });
    }

    // One clock for all windows of a test, made anew with each fixture.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // Reads the file through the service and not through a window, so it shows what was really
    // stored. A tab without an address gives an empty string; no stored workspace gives an empty
    // list.
    std::vector<std::string> storedTabURLs() const {
        std::vector<std::string> urls;
        if (auto stored = persistence.loadState())
            for (const auto& tab : stored->tabs)
                urls.push_back(tab.url ? tab.url->absoluteString() : "");
        return urls;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    // Replaced by tests that need a file of their own or act out a new launch. Windows are built
    // on this object, so they should be closed before it is assigned.
    PersistenceService persistence{env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly()};
};

TEST_F(SessionStoreOnDiskTest, TwoWindowsOnOneFileKeepEachOthersTabs) {
    Window first = open();
    // Lets the first window store its workspace before the second opens, so both start from the
    // same Space and tab ids instead of each making its own.
    settle({first.store.get()});
    Window second = open();
    settle({first.store.get(), second.store.get()});

    const BrowserTab fromFirst = first.store->newTab(*Url::parse("https://first.example/"));
    const BrowserTab fromSecond = second.store->newTab(*Url::parse("https://second.example/"));
    // One round stores and announces each window's tab; later rounds carry the merged lists back
    // and forth. Four leave room for a save that would wrongly overwrite the other window's tab to
    // do its damage.
    for (int round = 0; round < 4; ++round)
        settle({first.store.get(), second.store.get()});

    for (auto* store : {first.store.get(), second.store.get()}) {
        EXPECT_TRUE(hasTab(*store, fromFirst.id));
        EXPECT_TRUE(hasTab(*store, fromSecond.id));
    }
    auto stored = first.repository->loadWorkspace();
    ASSERT_TRUE(stored);
    auto storedHas = [&](const Uuid& id) {
        return std::any_of(stored->tabs.begin(), stored->tabs.end(),
                           [&](const BrowserTab& t) { return t.id == id; });
    };
    EXPECT_TRUE(storedHas(fromFirst.id));
    EXPECT_TRUE(storedHas(fromSecond.id));
}

// A Space moved along one window's strip moves in the other window's too; a
// move not saved yet keeps its place when the other window's save arrives.
TEST_F(SessionStoreOnDiskTest, SpacesMovedInOneWindowMoveInTheOther) {
    Window first = open();
    const Uuid work = first.store->createSpace({.name = "Work", .symbolName = "briefcase"}).id;
    const Uuid play = first.store->createSpace({.name = "Play", .symbolName = "leaf"}).id;
    settle({first.store.get()});
    Window second = open();
    settle({first.store.get(), second.store.get()});
    auto names = [](const BrowserStore& store) {
        Strings list;
        for (const auto& space : store.spaces())
            list.push_back(space.name);
        return list;
    };
    ASSERT_EQ(names(*second.store), (Strings{"Home", "Work", "Play"}));

    // Play is at place 2 and changes places with Work: Home, Work, Play becomes Home, Play, Work.
    first.store->moveSpace(play, -1);
    for (int round = 0; round < 3; ++round)
        settle({first.store.get(), second.store.get()});
    EXPECT_EQ(names(*first.store), (Strings{"Home", "Play", "Work"}));
    EXPECT_EQ(names(*second.store), (Strings{"Home", "Play", "Work"}));

    // The expected order is that of a swap, not of a shift: Work at place 2 and Home at place 0
    // change places and Play stays between them. A shift would give Work, Home, Play.
    second.store->moveSpace(work, -2);
    // This window saves first and still has the old order, so its notice reaches the second window
    // while the move there is unsaved. The older order must not undo it.
    first.store->newTab(*Url::parse("https://first.example/"));
    first.store->flushSession();
    for (int round = 0; round < 3; ++round)
        settle({first.store.get(), second.store.get()});
    EXPECT_EQ(names(*second.store), (Strings{"Work", "Play", "Home"}));
    EXPECT_EQ(names(*first.store), (Strings{"Work", "Play", "Home"}));
}

TEST_F(SessionStoreOnDiskTest, AFailedSaveIsPublishedAndItsTabsStayLocal) {
    Window window = open();
    settle({window.store.get()});
    ASSERT_FALSE(window.store->sessionSaveFailure());

    // The trigger makes SQLite abort each insert into the tab table, so a save that brings a new
    // tab fails as it would on a full disk.
    runSQL("CREATE TRIGGER refuse BEFORE INSERT ON PersistedBrowserTab BEGIN SELECT RAISE(ABORT, 'disk "
           "full'); END;");
    const BrowserTab made = window.store->newTab(*Url::parse("https://unsaved.example/"));
    // Runs the autosave, whose write fails. The wait below is needed because the failure is
    // published when the write has ended.
    scheduler->advance(Seconds(0.3));
    window.store->waitForSessionWrites();
    ASSERT_TRUE(window.store->sessionSaveFailure());
    EXPECT_TRUE(window.store->unsyncedLocalTabIDs().contains(made.id));

    // A change from elsewhere arrives; the stored state never had the tab.
    NotificationCenter::defaultCenter().post(PersistenceService::remoteStoreDidChange, nullptr);
    scheduler->advance(Seconds(0.25));
    EXPECT_TRUE(hasTab(*window.store, made.id));

    // Room again: the failed save is tried again by itself, without waiting for a change.
    runSQL("DROP TRIGGER refuse;");
    // Long enough for the store's own retry. No edit is made between the failure and this, so a
    // save now can come from the retry alone.
    scheduler->advance(Seconds(5));
    window.store->waitForSessionWrites();
    // The text after the check is evaluated only when the check fails. That matters here, because
    // on success there is no failure object to describe.
    EXPECT_FALSE(window.store->sessionSaveFailure()) << window.store->sessionSaveFailure()->description();
    window.store->flushSession();
    EXPECT_FALSE(window.store->sessionSaveFailure()) << window.store->sessionSaveFailure()->description();
    EXPECT_TRUE(window.store->unsyncedLocalTabIDs().empty());
    auto stored = window.repository->loadWorkspace();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::any_of(stored->tabs.begin(), stored->tabs.end(),
                            [&](const BrowserTab& t) { return t.id == made.id; }));
}

TEST_F(SessionStoreOnDiskTest, AWindowIgnoresNoticesOfItsOwnSaves) {
    Window window = open();
    const Uuid mine = window.store->newTab(*Url::parse("https://mine.example/")).id;
    settle({window.store.get()});
    // Edits the tab by id: how many other tabs a fresh workspace holds is not this test's business.
    auto edit = [&](auto change) {
        modifyField(window.store->tabs, [&](auto& tabs) {
            for (auto& tab : tabs)
                if (tab.id == mine)
                    change(tab);
        });
    };
    auto tab = [&]() -> std::optional<BrowserTab> {
        for (const auto& t : window.store->tabs())
            if (t.id == mine)
                return t;
        return std::nullopt;
    };
    // An edit younger than the debounce; applying the stored state would undo it.
    edit([](BrowserTab& t) { t.title = "unsaved edit"; });
    // The notice names this window's own repository as its author, so the store must not apply it.
    postRemoteChange(window.repository->changeAuthor());
    // Long enough for an apply at 250 ms and too short for the autosave at 300 ms. The edit is
    // therefore still unsaved when the title is compared.
    scheduler->advance(Seconds(0.25));
    ASSERT_TRUE(tab());
    EXPECT_EQ(tab()->title, "unsaved edit");
    // A notice naming another window as well is applied, and still leaves
    // this window's unsaved edits alone.
    edit([](BrowserTab& t) {
        t.title = "another edit";
        t.isPinned = !t.isPinned;
    });
    // The edit turned the pin round, so the value is read back here and compared after the apply.
    // The title and the pin are checked separately because both were changed and neither was
    // saved.
    const bool pinned = tab()->isPinned;
    NotificationCenter::defaultCenter().post(
        PersistenceService::remoteStoreDidChange,
        {{"authors", std::vector<std::string>{window.repository->changeAuthor(), "another"}}});
    scheduler->advance(Seconds(0.25));
    ASSERT_TRUE(tab());
    EXPECT_EQ(tab()->title, "another edit");
    EXPECT_EQ(tab()->isPinned, pinned);
}

class FirstRunOnDiskTest : public SessionStoreOnDiskTest {
protected:
    // Does not call the base version, which would mark the first run as done. It removes the
    // stored answers instead, and the test below calls it again between its cases.
    void SetUp() override {
        for (const char* key :
             {"Orvane.InitialOnboarding.Completed", "Orvane.InitialOnboarding.TourCompleted",
              "Orvane.HasCompletedAccountChoice", "Orvane.InitialOnboarding.Step"})
            Preferences::standard().remove(key);
    }
};

TEST_F(FirstRunOnDiskTest, AnAddressHandedOverDuringOnboardingIsKept) {
    struct Case {
        const char* name;
        std::function<void(Window&)> then;
    };
    const Case cases[] = {
        {"clean quit while the step shows",
         [](Window& w) {
             // The onboarding model was built on the store and goes first. Destroying the store
             // then writes the pending session, and that write is what this case relies on.
             w.onboarding.reset();
             w.store.reset();
         }},
        {"the autosave while the step shows",
         [this](Window& w) {
             // Here the window stays open, and the step still on show must not hold the autosave
             // back.
             scheduler->advance(Seconds(0.3));
             w.store->waitForSessionWrites();
         }},
        {"killed right after the first run",
         [](Window& w) {
             // Finishes the first run without moving the clock, so the address must be stored by
             // the saves the steps make themselves.
             walkFirstRun(*w.store, *w.onboarding);
             w.store->waitForSessionWrites();
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have finished the first run and stored that in the preferences.
        // Without this reset, the next window would not open on the welcome step.
        SetUp();
        // Each case gets a folder of its own, so an address found at the end cannot come from the
        // case before.
        persistence = PersistenceService(env.tmp() / ("run" + std::to_string(++n)) / "Test.sqlite",
                                         PersistenceSyncConfiguration::localOnly());
        Window window = open(false);
        ASSERT_EQ(window.onboarding->initialOnboardingStep(), InitialOnboardingStep::welcome);
        // The address arrives while the welcome step blocks browsing. It must be taken into the
        // session, and the step must go on blocking.
        window.store->openExternalURL(*Url::parse("https://handed.example/"));
        EXPECT_TRUE(window.onboarding->isInitialOnboardingBlockingBrowsing());
        c.then(window);
        EXPECT_TRUE(contains(storedTabURLs(), "https://handed.example/"));
    }
}

TEST_F(FirstRunOnDiskTest, AFinishedFirstRunStaysFinishedAtTheNextLaunch) {
    std::vector<std::string> favoritesSaved;
    {
        // The window lives in its own block so that it is gone before the service under it is
        // replaced below.
        Window first = open(false);
        ASSERT_EQ(first.onboarding->initialOnboardingStep(), InitialOnboardingStep::welcome);
        walkFirstRun(*first.store, *first.onboarding);
        EXPECT_FALSE(first.onboarding->initialOnboardingStep());
        for (const char* key : {"Orvane.InitialOnboarding.Completed",
                                "Orvane.InitialOnboarding.TourCompleted", "Orvane.HasCompletedAccountChoice"})
            EXPECT_TRUE(Preferences::standard().boolValue(key, false)) << key;
        EXPECT_FALSE(Preferences::standard().string("Orvane.InitialOnboarding.Step"));
        // Saved at once: nothing else runs before the program is killed.
        first.store->waitForSessionWrites();
        auto stored = persistence.loadState();
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->spaces.size(), 1u);
        EXPECT_EQ(stored->spaces[0].name, "Personal");
        std::vector<BrowserTab> favorites;
        for (const auto& tab : stored->tabs)
            if (tab.isFavorite)
                favorites.push_back(tab);
        // Sorted by order, because the file promises no particular sequence of tabs. The loop then
        // checks that the orders run from 0 without a gap.
        std::sort(favorites.begin(), favorites.end(),
                  [](const BrowserTab& a, const BrowserTab& b) { return a.sortOrder < b.sortOrder; });
        for (std::size_t i = 0; i < favorites.size(); ++i) {
            EXPECT_EQ(favorites[i].sortOrder, double(i));
            EXPECT_EQ(favorites[i].spaceID, stored->spaces[0].id);
            // Collects the titles in that order, so the comparison covers which favorites were
            // stored and how they are arranged.
            favoritesSaved.push_back(favorites[i].title);
        }
        EXPECT_EQ(favoritesSaved,
                  (std::vector<std::string>{"YouTube", "Wikipedia", "Gmail", "Google Maps", "GitHub"}));
        EXPECT_TRUE(std::none_of(stored->tabs.begin(), stored->tabs.end(), [](const BrowserTab& t) {
            return t.isWelcomePage();
        })) << "the tour's welcome tab goes with the tour";
        // An ordinary tab opened after the first run, to see at the next launch that later saves
        // work as well.
        first.store->newTab(*Url::parse("https://first-run.example/"));
        scheduler->advance(Seconds(0.3));
        first.store->waitForSessionWrites();
    }
    // The next launch: a new service on the same files.
    persistence =
        PersistenceService(env.tmp() / "stores" / "Test.sqlite", PersistenceSyncConfiguration::localOnly());
    // Opened without skipping, so the missing step is the window's own choice from what was stored
    // and not something the helper set.
    Window next = open(false);
    EXPECT_FALSE(next.onboarding->initialOnboardingStep());
    EXPECT_FALSE(next.onboarding->needsInitialSpaceSetup());
    ASSERT_EQ(next.store->spaces().size(), 1u);
    EXPECT_EQ(next.store->spaces()[0].name, "Personal");
    EXPECT_EQ(std::count_if(next.store->tabs().begin(), next.store->tabs().end(),
                            [](const BrowserTab& t) { return t.isFavorite; }),
              5);
    EXPECT_TRUE(std::any_of(next.store->tabs().begin(), next.store->tabs().end(), [](const BrowserTab& t) {
        return t.url && t.url->absoluteString() == "https://first-run.example/";
    }));
}

TEST_F(FirstRunOnDiskTest, AWindowOpenedDuringTheTourKeepsItsStepAndStoresItsTab) {
    WorkspaceBuilder w;
    w.space("Home");
    w.tab("Home", "x");
    w.activate("Home", "x");
    // Stores a named Space before a window opens. Together with the two preferences below, that
    // makes both windows choose the tour.
    ASSERT_TRUE(persistence.saveState(w.state));
    Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    Preferences::standard().setString("Orvane.InitialOnboarding.Step", "tour");

    Window first = open(false);
    ASSERT_EQ(first.onboarding->initialOnboardingStep(), InitialOnboardingStep::tour);
    settle({first.store.get()});
    Window second = open(false);
    ASSERT_EQ(second.onboarding->initialOnboardingStep(), InitialOnboardingStep::tour);
    // Stays unsaved here while the other window stores an edit. The apply that follows must keep
    // this tab and must not end the tour or make it block browsing.
    const BrowserTab opened = second.store->newTab(*Url::parse("https://second-window.example/"));

    // The first window saves an edit; the second hears of it.
    first.store->togglePin(w.tabID("x"));
    first.store->flushSession();
    settle({first.store.get(), second.store.get()});
    EXPECT_EQ(second.onboarding->initialOnboardingStep(), InitialOnboardingStep::tour);
    EXPECT_FALSE(second.onboarding->isInitialOnboardingBlockingBrowsing());
    EXPECT_TRUE(hasTab(*second.store, opened.id));
    // The step does not stop the store from saving. Once written, the tab also reaches the first
    // window in the settling below.
    second.store->flushSession();
    second.store->waitForSessionWrites();
    EXPECT_TRUE(contains(storedTabURLs(), "https://second-window.example/"));
    settle({first.store.get(), second.store.get()});
    EXPECT_TRUE(hasTab(*first.store, opened.id));
    EXPECT_EQ(first.onboarding->initialOnboardingStep(), InitialOnboardingStep::tour);
}

// Two windows on one file, as the application opens them: each step is an
// edit, a save or the delivery of change notices, and after each the tabs of
// both windows and of the file are compared. A tab reads as its title's
// first word, "*" when pinned, ">" when it is the window's active tab.
class TwoWindowsTest : public SessionStoreOnDiskTest {
protected:
    // Two windows over a file of its own holding tabs x (active), y and z.
    void openWindows(const std::string& folder) {
        // Closes the windows of the case before first, because their repositories were opened on
        // the service that is replaced next.
        a = {};
        b = {};
        persistence =
            PersistenceService(env.tmp() / folder / "Test.sqlite", PersistenceSyncConfiguration::localOnly());
        WorkspaceBuilder w;
        w.space("S");
        w.tab("S", "x", {.sortOrder = 0});
        w.tab("S", "y", {.sortOrder = 1});
        w.tab("S", "z", {.sortOrder = 2});
        w.activate("S", "x");
        // The workspace is on file before the windows open, so both know x, y and z by the same
        // ids and a change in one can be matched in the other.
        ASSERT_TRUE(persistence.saveState(w.state));
        a = open();
        b = open();
        settle({a.store.get(), b.store.get()});
    }

    // Cuts at the first dot or space: "w.example" gives "w" and "y-moved page" gives "y-moved". A
    // title with neither is taken whole.
    static std::string word(const std::string& title) { return title.substr(0, title.find_first_of(". ")); }

    // Builds one line that does not depend on the order of the list. A pinned active tab y reads
    // ">*y", and the line sorts by the name behind the marks, so pinning or activating a tab does
    // not move it. It covers tabs of each Space in the list.
    static std::string describe(const std::vector<BrowserTab>& tabs, const std::optional<Uuid>& active) {
        std::vector<std::string> parts;
        for (const auto& tab : tabs)
            parts.push_back(std::string(active == tab.id ? ">" : "") + (tab.isPinned ? "*" : "") +
                            word(tab.title));
        std::sort(parts.begin(), parts.end(), [](const std::string& l, const std::string& r) {
            return l.substr(l.find_first_not_of(">*")) < r.substr(r.find_first_not_of(">*"));
        });
        std::string text;
        for (const auto& part : parts)
            text += (text.empty() ? "" : " ") + part;
        return text;
    }
    static std::string describe(const BrowserStore& store) {
        return describe(store.tabs(), store.activeTabID());
    }
    std::string describeFile() const {
        auto stored = persistence.loadState();
        // No active tab is passed, so ">" never appears in the file's line; the active tab is a
        // matter of each window.
        return stored ? describe(stored->tabs, std::nullopt) : "(nothing)";
    }

    // Searches by the same first word that describe shows, so after "A navigate y" the tab is
    // called y-moved in that window. A missing name marks the test as failed and returns a random
    // id, so that the step can still finish.
    static Uuid idOf(const BrowserStore& store, const std::string& name) {
        for (const auto& tab : store.tabs())
            if (word(tab.title) == name)
                return tab.id;
        ADD_FAILURE() << "no tab " << name;
        return Uuid::random();
    }

    // Reads a step as window, verb and tab name. "deliver" stands alone and "save" takes no name.
    // The step ends with the edit: no clock is moved and no notice delivered, so the comparison
    // after it shows the state in between.
    void run(const std::string& step) {
        std::istringstream words(step);
        std::string who, verb, name;
        words >> who >> verb >> name;
        if (who == "deliver") {
            deliver();
            return;
        }
        // Any first word other than "A" means window B, so a misspelt window name would not be
        // reported.
        BrowserStore& store = who == "A" ? *a.store : *b.store;
        if (verb == "close")
            store.closeTab(idOf(store, name));
        else if (verb == "pin")
            store.togglePin(idOf(store, name));
        else if (verb == "add")
            store.newTab(*Url::parse("https://" + name + ".example/"));
        else if (verb == "activate")
            store.switchTab(idOf(store, name));
        else if (verb == "retitle") { // the page reports a new title
            // Passes the tab's present address back, so the title alone changes. That separates a
            // page renaming itself from "navigate", which changes both.
            const Uuid id = idOf(store, name);
            std::optional<Url> url;
            for (const auto& tab : store.tabs())
                if (tab.id == id)
                    url = tab.url;
            store.updateTabFromWebView(id, name + "-titled page", url);
        } else if (verb == "navigate") // a link clicked in the page
            store.updateTabFromWebView(idOf(store, name), name + "-moved page",
                                       Url::parse("https://" + name + "-moved.example/"));
        else if (verb == "save") {
            store.flushSession();
            // The flush hands the write over and this waits for its end. Without the wait the file
            // could still read as it did before the step.
            store.waitForSessionWrites();
        } else
            FAIL() << "unknown step " << step;
    }

    // Saves finish, their notices reach the windows, and the remote-apply
    // wait (not the 300 ms autosave) runs out.
    void deliver() {
        for (auto* store : {a.store.get(), b.store.get()})
            store->waitForSessionWrites();
        persistence.waitForPendingWrites();
        // The notices must have arrived before the clock moves, since each one starts the 250 ms
        // wait that the advance below runs out.
        runMainLoopFor(0.05);
        scheduler->advance(Seconds(0.25));
    }

    Window a, b;
};

TEST_F(TwoWindowsTest, OnlyMarkedDeletionsRemoveAndAnEditBeatsADeletion) {
    openWindows("marks");
    // A row gone without a mark (a file edited or half restored) is not a deletion.
    orvane::testing::runSQL(env.tmp() / "marks" / "Test-Session.sqlite",
                            "DELETE FROM PersistedBrowserTab WHERE title = 'y';");
    // Makes both windows read the file again. Each still has y, and a missing row without a
    // deletion mark is no reason to drop it.
    NotificationCenter::defaultCenter().post(PersistenceService::remoteStoreDidChange, nullptr);
    deliver();
    EXPECT_EQ(describe(*a.store), ">x y z");
    EXPECT_EQ(describe(*b.store), ">x y z");

    // B closes z while A, not yet told, pins it: A's edit wins in A and is stored again.
    run("B close z");
    run("B save");
    run("A pin z");
    deliver();
    EXPECT_EQ(describe(*a.store), ">x y *z");
    run("A save");
    EXPECT_EQ(describeFile(), "x y *z");
    deliver();
    // B had closed z itself and takes it again, now pinned, because A's save made it a living row
    // once more.
    EXPECT_EQ(describe(*b.store), ">x y *z");
    a = {};
    b = {};
}

TEST_F(TwoWindowsTest, EditsAndSavesInterleaved) {
    // One step and what A, B and the file read right after it. Comparing all three each time shows
    // in which step a change moves on, and not merely that the ends agree.
    struct Step {
        const char* step;
        const char* inA;
        const char* inB;
        const char* inFile;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case, A's close changes A alone, and B's save writes the pin without touching
    // x. The next delivery stores the close and brings A the pin, giving "y *z"; B hears of the
    // close one delivery later and moves on to y.
    const Case cases[] = {
        {"a closed tab stays closed when the other window saves first",
         {{"A close x", ">y z", ">x y z", "x y z"},
          {"B pin z", ">y z", ">x y *z", "x y z"},
          {"B save", ">y z", ">x y *z", "x y *z"},
          // A's close is saved at the next turn, after B's pin has arrived.
          {"deliver", ">y *z", ">x y *z", "y *z"},
          {"A save", ">y *z", ">x y *z", "y *z"},
          {"deliver", ">y *z", "y >*z", "y *z"}}},
        {"a pin survives another window's unrelated save",
         {{"A pin y", ">x *y z", ">x y z", "x y z"},
          {"B close z", ">x *y z", ">x y", "x y z"},
          {"B save", ">x *y z", ">x y", "x y"},
          {"deliver", ">x *y", ">x y", "x y"},
          {"A save", ">x *y", ">x y", "x *y"},
          {"deliver", ">x *y", ">x *y", "x *y"}}},
        {"a tab added elsewhere arrives beside an unsaved close",
         {{"A close z", ">x y", ">x y z", "x y z"},
          {"B add w", ">x y", ">w x y z", "x y z"},
          {"B save", ">x y", ">w x y z", "w x y z"},
          {"deliver", "w >x y", ">w x y z", "w x y"},
          {"A save", "w >x y", ">w x y z", "w x y"},
          {"deliver", "w >x y", ">w x y", "w x y"}}},
        {"both windows add tabs and neither loses the other's",
         {{"A add p", ">p x y z", ">x y z", "x y z"},
          {"B add q", ">p x y z", ">q x y z", "x y z"},
          {"A save", ">p x y z", ">q x y z", "p x y z"},
          {"B save", ">p x y z", ">q x y z", "p q x y z"},
          {"deliver", ">p q x y z", "p >q x y z", "p q x y z"}}},
        {"a page navigated in one window is not loaded in the other",
         {{"A navigate x", ">x-moved y z", ">x y z", "x y z"},
          {"A save", ">x-moved y z", ">x y z", "x-moved y z"},
          {"deliver", ">x-moved y z", ">x y z", "x-moved y z"},
          {"B pin z", ">x-moved y z", ">x y *z", "x-moved y z"},
          {"B save", ">x-moved y z", ">x y *z", "x-moved y *z"},
          {"deliver", ">x-moved y *z", ">x y *z", "x-moved y *z"}}},
        {"activating a tab leaves the other window's active tab",
         {{"A activate z", "x y >z", ">x y z", "x y z"},
          {"A save", "x y >z", ">x y z", "x y z"},
          {"deliver", "x y >z", ">x y z", "x y z"},
          {"B activate y", "x y >z", "x >y z", "x y z"},
          {"B save", "x y >z", "x >y z", "x y z"},
          {"deliver", "x y >z", "x >y z", "x y z"}}},
        {"a deletion reaches the other window and stays deleted",
         {{"A close y", ">x z", ">x y z", "x y z"},
          {"A save", ">x z", ">x y z", "x z"},
          {"deliver", ">x z", ">x z", "x z"},
          {"B save", ">x z", ">x z", "x z"},
          {"deliver", ">x z", ">x z", "x z"}}},
        {"the active tab closed elsewhere moves this window on",
         {{"A close x", ">y z", ">x y z", "x y z"},
          {"A save", ">y z", ">x y z", "y z"},
          {"deliver", ">y z", ">y z", "y z"}}},
        {"a title loaded in one window reaches the other, which never writes the old one back",
         {{"A navigate y", ">x y-moved z", ">x y z", "x y z"},
          {"A save", ">x y-moved z", ">x y z", "x y-moved z"},
          {"deliver", ">x y-moved z", ">x y-moved z", "x y-moved z"},
          {"B pin y-moved", ">x y-moved z", ">x *y-moved z", "x y-moved z"},
          {"B save", ">x y-moved z", ">x *y-moved z", "x *y-moved z"},
          {"deliver", ">x *y-moved z", ">x *y-moved z", "x *y-moved z"}}},
        {"a pin saved over a title stored meanwhile keeps the title",
         {{"A navigate y", ">x y-moved z", ">x y z", "x y z"},
          {"A save", ">x y-moved z", ">x y z", "x y-moved z"},
          {"B pin y", ">x y-moved z", ">x *y z", "x y-moved z"},
          {"B save", ">x y-moved z", ">x *y z", "x *y-moved z"},
          {"deliver", ">x *y-moved z", ">x *y-moved z", "x *y-moved z"}}},
        {"a page navigated here before the other window's save arrives is still stored",
         {{"A navigate x", ">x-moved y z", ">x y z", "x y z"},
          {"B pin z", ">x-moved y z", ">x y *z", "x y z"},
          {"B save", ">x-moved y z", ">x y *z", "x y *z"},
          {"deliver", ">x-moved y *z", ">x y *z", "x y *z"},
          {"A save", ">x-moved y *z", ">x y *z", "x-moved y *z"},
          {"deliver", ">x-moved y *z", ">x y *z", "x-moved y *z"}}},
        {"a title reported for a tab closed elsewhere does not bring it back",
         {{"A close z", ">x y", ">x y z", "x y z"},
          {"A save", ">x y", ">x y z", "x y"},
          {"B retitle z", ">x y", ">x y z-titled", "x y"},
          {"B save", ">x y", ">x y z-titled", "x y"},
          {"deliver", ">x y", ">x y", "x y"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and two new windows for each case, so a case starts from x, y and z
        // whatever the one before did.
        openWindows("case" + std::to_string(++n));
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.step);
            run(step.step);
            // The table also fixes what counts as an edit. A pin outlasts older content from the
            // other window, but a reported title does not bring back a tab closed there. A
            // navigated page changes the other window's background tab, while a tab active there
            // keeps its own page.
            EXPECT_EQ(describe(*a.store), step.inA);
            EXPECT_EQ(describe(*b.store), step.inB);
            EXPECT_EQ(describeFile(), step.inFile);
            // A page navigated in A is never loaded by B.
            for (const auto& call : b.engine->calls)
                EXPECT_EQ(call.url.find("moved"), std::string::npos) << call.name << " " << call.url;
        }
    }
    a = {};
    b = {};
}

// The active tab closed in the other window: this window takes the tab it
// would take had the tab been closed here, never the first favorite, and
// loads nothing more than that.
TEST_F(TwoWindowsTest, TheActiveTabClosedElsewhereGivesWayToItsNeighbour) {
    // Does not use openWindows, since this workspace needs a favorite and fixed access times.
    persistence = PersistenceService(env.tmp() / "neighbour" / "Test.sqlite",
                                     PersistenceSyncConfiguration::localOnly());
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "f", {.favorite = true, .accessedAt = 1});
    // x is both the neighbour of y and the tab used last, with access time 5 against 1 for the
    // favorite. The favorite is first in the list, so choosing by position alone would pick f and
    // fail.
    w.tab("S", "x", {.sortOrder = 0, .accessedAt = 5});
    w.tab("S", "y", {.sortOrder = 1, .accessedAt = 2});
    w.activate("S", "y");
    ASSERT_TRUE(persistence.saveState(w.state));
    a = open();
    b = open();
    settle({a.store.get(), b.store.get()});
    run("A close y");
    run("A save");
    // Drops the calls made while the window opened, so the check below covers what the deletion
    // causes.
    b.engine->calls.clear();
    deliver();
    // B goes from y to x when it hears of the deletion, and the favorite is neither selected nor
    // loaded.
    EXPECT_EQ(describe(*b.store), "f >x");
    for (const auto& call : b.engine->calls)
        EXPECT_EQ(call.url.find("f.example"), std::string::npos) << call.name << " " << call.url;
    // The last tab of the Space closed elsewhere leaves no tab selected, as here.
    run("A close x");
    run("A save");
    deliver();
    EXPECT_EQ(describe(*b.store), "f");
    EXPECT_FALSE(b.store->activeTabID());
    a = {};
    b = {};
}

// The active tab moved to another Space in another window leaves this
// window's Space as a closed one would: its neighbour takes over, not the
// first favorite, which nobody opened here.
TEST_F(TwoWindowsTest, TheActiveTabMovedToAnotherSpaceElsewhereGivesWayToItsNeighbour) {
    persistence =
        PersistenceService(env.tmp() / "moved" / "Test.sqlite", PersistenceSyncConfiguration::localOnly());
    WorkspaceBuilder w;
    w.space("S");
    w.space("T");
    w.tab("S", "f", {.favorite = true, .accessedAt = 1});
    w.tab("S", "x", {.sortOrder = 0, .accessedAt = 5});
    w.tab("S", "y", {.sortOrder = 1, .accessedAt = 2});
    w.tab("T", "t", {.sortOrder = 0, .accessedAt = 1});
    w.activate("S", "y");
    ASSERT_TRUE(persistence.saveState(w.state));
    a = open();
    b = open();
    settle({a.store.get(), b.store.get()});
    // No save step follows. The single delivery below must carry the move to B, although it is
    // shorter than the 300 ms debounce.
    a.store->moveTab(idOf(*a.store, "y"), w.spaceID("T"));
    b.engine->calls.clear();
    deliver();
    EXPECT_EQ(b.store->activeSpaceID(), w.spaceID("S"));
    // The line lists tabs of both Spaces, so y is still there although it now belongs to T. B
    // stays in S and x, used last and next to y, takes over.
    EXPECT_EQ(describe(*b.store), "f t >x y");
    for (const auto& call : b.engine->calls)
        EXPECT_EQ(call.url.find("f.example"), std::string::npos) << call.name << " " << call.url;
    a = {};
    b = {};
}

// The Space a window shows, deleted in another window: it goes on to the next
// Space with that Space's tab and split group, as a deletion here does,
// rather than to the first Space with no page at all.
TEST_F(TwoWindowsTest, AWindowWhoseSpaceIsDeletedElsewhereShowsTheNextSpacesTab) {
    struct Case {
        const char* name;
        const char* deleted;
        const char* expectedSpace;
    };
    // Of the Spaces S, T and U, deleting T leads on to U. Behind U there is none, so deleting U
    // leads back to T. Going to the first Space would give S in both cases.
    const Case cases[] = {{"a middle Space goes on to the next", "T", "U"},
                          {"the last Space goes back to the one before", "U", "T"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        persistence = PersistenceService(env.tmp() / (std::string("deleted-") + c.deleted) / "Test.sqlite",
                                         PersistenceSyncConfiguration::localOnly());
        WorkspaceBuilder w;
        w.space("S");
        w.space("T");
        w.space("U");
        w.tab("S", "s", {.sortOrder = 0, .accessedAt = 1});
        w.tab("T", "t1", {.sortOrder = 0, .accessedAt = 1});
        // The middle tab has the latest access time and the third the next one: 4 and 2 here, 3
        // and 2 in U. These two form the split, and the first tab of the Space is the wrong answer
        // in both cases.
        w.tab("T", "t2", {.sortOrder = 1, .accessedAt = 4});
        w.tab("T", "t3", {.sortOrder = 2, .accessedAt = 2});
        w.tab("U", "u1", {.sortOrder = 0, .accessedAt = 1});
        w.tab("U", "u2", {.sortOrder = 1, .accessedAt = 3});
        w.tab("U", "u3", {.sortOrder = 2, .accessedAt = 2});
        w.activate("S", "s");
        ASSERT_TRUE(persistence.saveState(w.state));
        a = open();
        b = open();
        settle({a.store.get(), b.store.get()});

        // B splits its two most recent tabs in the Space that stays, then
        // goes to the Space that A deletes.
        const Uuid staying = w.spaceID(c.expectedSpace);
        // Compares text and not pointers, since the table holds plain character arrays.
        const std::string first = c.expectedSpace == std::string("T") ? "t2" : "u2";
        const std::string second = c.expectedSpace == std::string("T") ? "t3" : "u3";
        // Keeps the access times as built, so visiting the tabs does not change which was used
        // last. The second tab is visited before the first, so that the first is active when the
        // split opens.
        b.store->switchTab(idOf(*b.store, second), AccessTime::keep);
        b.store->switchTab(idOf(*b.store, first), AccessTime::keep);
        b.store->openSplitView(idOf(*b.store, second));
        ASSERT_TRUE(b.store->isSplitViewEnabled());
        // Leaves the split behind in the Space that stays. The window has to remember it there and
        // bring it back after the deletion.
        b.store->switchSpace(w.spaceID(c.deleted));
        ASSERT_EQ(b.store->activeSpaceID(), w.spaceID(c.deleted));
        ASSERT_TRUE(b.store->activeTabID());
        run("B save");
        deliver();

        // The Space B is showing goes away in A. As with a moved tab, the delivery alone must
        // bring it over, without a save step.
        a.store->deleteSpace(w.spaceID(c.deleted));
        deliver();
        EXPECT_EQ(b.store->activeSpaceID(), staying);
        ASSERT_TRUE(b.store->activeTabID());
        EXPECT_EQ(*b.store->activeTabID(), idOf(*b.store, first)) << describe(*b.store);
        EXPECT_TRUE(b.store->isSplitViewEnabled());
        // The split returns with its panes in the old order, the active tab first.
        EXPECT_EQ(b.store->splitTabIDs(), (std::vector<Uuid>{idOf(*b.store, first), idOf(*b.store, second)}));
        // A stayed where it was.
        EXPECT_EQ(a.store->activeSpaceID(), w.spaceID("S"));
        EXPECT_EQ(*a.store->activeTabID(), idOf(*a.store, "s"));
        a = {};
        b = {};
    }
}

// Each window the application brings back by its id opens with its own
// active tab; a window without a row of its own takes the last one saved.
TEST_F(TwoWindowsTest, EachWindowReopensWithItsOwnActiveTab) {
    openWindows("reopen");
    // The windows opened so far have no id. They are closed and opened again with one, because the
    // active tab is remembered under the window's id.
    a = {};
    b = {};
    a = open(true, "window-a");
    b = open(true, "window-b");
    settle({a.store.get(), b.store.get()});
    run("A activate y");
    run("A save");
    // B saves after A, so z is the active tab saved last. The new window further down depends on
    // this order.
    run("B activate z");
    run("B save");
    deliver();
    ASSERT_EQ(describe(*a.store), "x >y z");
    ASSERT_EQ(describe(*b.store), "x y >z");
    a = {};
    b = {};

    // Reopened in the reverse order and without a save in between, so each window's tab must come
    // from its own row and not from the order of opening.
    Window reopenedB = open(true, "window-b");
    Window reopenedA = open(true, "window-a");
    Window newWindow = open(true, "window-new");
    EXPECT_EQ(describe(*reopenedA.store), "x >y z");
    EXPECT_EQ(describe(*reopenedB.store), "x y >z");
    // This id has no row yet, so the window takes the tab of the last save, which was B's z.
    EXPECT_EQ(describe(*newWindow.store), "x y >z");
}

// A switch not yet saved when the other window's save arrives is still this
// window's to write: taking in the other's records does not count as saving it.
TEST_F(TwoWindowsTest, ASwitchMadeBeforeTheOtherWindowsSaveArrivesIsStillStored) {
    openWindows("reopen");
    a = {};
    b = {};
    a = open(true, "window-a");
    b = open(true, "window-b");
    settle({a.store.get(), b.store.get()});
    // A's switch is left unsaved on purpose, and B's save arrives before A writes.
    run("A activate y");
    run("B activate z");
    run("B save");
    deliver();
    // After taking in B's records, A must still see its own switch as unsaved. If the apply had
    // marked it as stored, this save would leave out y and the reopened window would show another
    // tab.
    run("A save");
    deliver();
    a = {};
    b = {};

    // Each window exists just for this one line, so the two are opened one after the other and
    // read their own rows from the file.
    EXPECT_EQ(describe(*open(true, "window-a").store), "x >y z");
    EXPECT_EQ(describe(*open(true, "window-b").store), "x y >z");
}

} // namespace
