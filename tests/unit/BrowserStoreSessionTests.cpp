// Saving the session, changes made elsewhere, and the cloud sync switches.

#include "support/RawSql.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "repositories/CoreDataWorkspaceRepository.h"
#include "services/CloudKitEntitlements.h"
#include "services/PersistenceService.h"
#include "services/SyncPreferences.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using Strings = std::vector<std::string>;

namespace {

int savesOf(const StoreHarness& h) {
    return static_cast<int>(h.repository->saves().size());
}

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
    void SetUp() override {
        Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", true);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
        Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
    }
};

TEST_F(BrowserStoreSessionTest, AutosaveRunsOnceAfterTheLastChangeOfASessionField) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    // The subscription sees the current values: one save 300 ms after start.
    h.scheduler->advance(Seconds(0.29));
    EXPECT_EQ(savesOf(h), 0);
    h.scheduler->advance(Seconds(0.01));
    EXPECT_EQ(savesOf(h), 1);

    // Ten progress reports 20 ms apart fold into one save 300 ms after the last.
    const Uuid a = w.tabID("a");
    for (int i = 1; i <= 10; ++i) {
        h.store->updateTabFromWebView(a, "Page", Url::parse("https://a.example/next"), true, i / 10.0, false,
                                      false);
        h.scheduler->advance(Seconds(0.02));
    }
    h.scheduler->advance(Seconds(0.27));
    EXPECT_EQ(savesOf(h), 1);
    h.scheduler->advance(Seconds(0.02));
    ASSERT_EQ(savesOf(h), 2);
    const BrowserTab& stored = h.repository->saves().back().tabs[0];
    EXPECT_EQ(stored.title, "Page");
    EXPECT_EQ(stored.url->absoluteString(), "https://a.example/next");
    EXPECT_FALSE(stored.isLoading);
    EXPECT_EQ(stored.loadingProgress, 0);
    EXPECT_TRUE(h.store->tabs()[0].isLoading); // only the snapshot is cleaned

    // A field outside the session saves nothing.
    h.store->findQuery.set("needle");
    h.store->isFindBarPresented.set(true);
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
        h.store->initialOnboardingStep.set(c.step);
        h.scheduler->advance(Seconds(1));
        const int before = savesOf(h);
        const BrowserTab made = h.store->newTab(*Url::parse("https://new.example/"));
        h.store->flushSession();
        EXPECT_EQ(savesOf(h) > before, c.saves);
        EXPECT_EQ(h.store->unsyncedLocalTabIDs().contains(made.id), !c.saves);
        if (c.saves)
            EXPECT_EQ(h.repository->stored()->tabs.front().id, made.id);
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
        h.store->setInitialOnboardingStep(c.from, false);
        h.scheduler->advance(Seconds(1));
        h.store->tabs.modify([](auto& tabs) { tabs[0].title = "typed during the step"; });
        const int before = savesOf(h);
        h.store->setInitialOnboardingStep(c.to, false);
        // No time passes: a kill right now keeps what was done.
        EXPECT_EQ(savesOf(h) > before, c.saves);
        if (c.saves)
            EXPECT_EQ(h.repository->stored()->tabs[0].title, "typed during the step");
    }
}

TEST_F(BrowserStoreSessionTest, AStreamOfChangesIsSavedWithinTwoSecondsOfTheFirst) {
    auto w = twoTabs();
    StoreHarness h(w.state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);
    // A page opening a pop-up every 100 ms keeps restarting the debounce.
    std::vector<double> savedAt;
    for (int i = 1; i <= 50; ++i) {
        h.store->createPopupTab(Url::parse("https://popup.example/" + std::to_string(i)), w.spaceID("S"));
        const int saves = savesOf(h);
        h.scheduler->advance(Seconds(0.1));
        if (savesOf(h) > saves)
            savedAt.push_back(i * 0.1);
        if (savesOf(h) > saves)
            EXPECT_EQ(h.repository->stored()->tabs.size(), 2u + i) << "the save holds every pop-up so far";
    }
    // Saves 2 s after the first unsaved change, then again 2 s later.
    ASSERT_GE(savedAt.size(), 2u);
    EXPECT_NEAR(savedAt[0], 2.0, 0.11);
    EXPECT_NEAR(savedAt[1] - savedAt[0], 2.0, 0.11);
    // Once the stream stops, the plain debounce saves the rest.
    h.scheduler->advance(Seconds(0.3));
    EXPECT_EQ(h.repository->stored()->tabs.size(), 52u);
    EXPECT_EQ(savesOf(h) - before, static_cast<int>(savedAt.size()) + 1);
}

TEST_F(BrowserStoreSessionTest, FlushWritesAtOnceAndThePendingAutosaveStillRuns) {
    StoreHarness h(twoTabs().state);
    h.scheduler->advance(Seconds(1));
    const int before = savesOf(h);
    h.store->tabs.modify([](auto& tabs) { tabs[0].title = "renamed"; });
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

    h.store->tabs.modify([](auto& tabs) { tabs[0].title = "quit"; });
    h.store->writePendingSession();
    EXPECT_EQ(savesOf(h), before + 1);
    EXPECT_EQ(h.repository->stored()->tabs[0].title, "quit");
    h.store->writePendingSession(); // nothing pending any more
    EXPECT_EQ(savesOf(h), before + 1);

    h.store->tabs.modify([](auto& tabs) { tabs[0].title = "closed"; });
    h.store.reset();
    EXPECT_EQ(savesOf(h), before + 2);
    EXPECT_EQ(h.repository->stored()->tabs[0].title, "closed");
}

TEST_F(BrowserStoreSessionTest, SnapshotCopiesTheSplitStateAndRestoreLoadsTheShownPanes) {
    WorkspaceBuilder w;
    w.space("S");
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

    h.engine->clearCalls();
    h.store->restoreVisibleWebViews();
    Strings loaded;
    for (const auto& call : h.engine->callsNamed("ensureLoaded"))
        loaded.push_back(h.titleOf(call.id));
    EXPECT_EQ(loaded, (Strings{"b", "a", "c"}));

    h.store->closeSplitView();
    h.store->activeTabID.set(std::nullopt);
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
    h.scheduler->advance(Seconds(1));
    h.repository->setStored(remote);
    h.engine->liveTabs.insert(w.tabID("b"));

    postRemoteChange();
    h.scheduler->advance(Seconds(0.1));
    postRemoteChange(); // restarts the wait
    h.scheduler->advance(Seconds(0.2));
    EXPECT_EQ(h.store->tabs().size(), 2u);
    // A tab opened here 50 ms before the apply, not saved yet.
    const BrowserTab local = h.store->newTab(*Url::parse("https://local.example/"));
    h.scheduler->advance(Seconds(0.05));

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
    postRemoteChange();
    h.scheduler->advance(Seconds(1));
    EXPECT_EQ(savesOf(h), saves);
}

TEST_F(BrowserStoreSessionTest, RemoteApplyDropsLocalTabsOfDeletedSpacesAndReadsTheLayout) {
    struct Case {
        std::string layout;
        SplitViewLayout expected;
    };
    for (const auto& c : {Case{"grid", SplitViewLayout::grid}, Case{"", SplitViewLayout::horizontal},
                          Case{"diagonal", SplitViewLayout::horizontal}}) {
        auto w = twoSpaces();
        StoreHarness h(w.state);
        h.scheduler->advance(Seconds(1));
        const BrowserTab local =
            h.store->newTab(*Url::parse("https://local.example/"), {.space = w.spaceID("T")});
        h.store->switchTab(w.tabID("a"));

        BrowserWindowState remote = w.state;
        std::erase_if(remote.spaces, [&](const BrowserSpace& s) { return s.id == w.spaceID("T"); });
        remote.isSplitViewEnabled = true;
        remote.splitTabIDs = {w.tabID("a"), w.tabID("b")};
        remote.splitPaneRatios = {0.7, 0.3};
        remote.splitLayout = c.layout;
        h.repository->setStored(remote);
        postRemoteChange();
        h.scheduler->advance(Seconds(0.25));

        EXPECT_EQ(StoreHarness::titles(h.store->tabs()), (Strings{"a", "b"}));
        EXPECT_EQ(h.store->splitLayout(), c.expected);
        EXPECT_EQ(h.store->splitPaneRatios(), (std::vector<double>{0.7, 0.3}));
        EXPECT_FALSE(h.store->suspendedSplitStatesBySpace().contains(w.spaceID("T")));
        auto removed = h.engine->callsNamed("removeWebView");
        EXPECT_TRUE(
            std::any_of(removed.begin(), removed.end(), [&](const auto& r) { return r.id == local.id; }));
    }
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
        h.store->initialOnboardingStep.set(c.shown);
        h.store->isCreateSpacePresented.set(true);
        h.store->editingFolderID.set(Uuid::random());
        BrowserWindowState remote = w.state;
        remote.spaces[0].name = c.namedSpace ? "Remote" : "";
        h.repository->setStored(remote);
        // A change mirrored in from another device (no window of this program).
        postRemoteChange("device.elsewhere");
        h.scheduler->advance(Seconds(0.25));
        EXPECT_EQ(h.store->initialOnboardingStep(), c.expected);
        EXPECT_FALSE(h.store->isCreateSpacePresented());
        EXPECT_FALSE(h.store->editingFolderID());

        // Another window's save never moves this window's onboarding.
        h.store->setInitialOnboardingStep(c.shown, false);
        remote.spaces[0].name = c.namedSpace ? "" : "Other window";
        h.repository->setStored(remote);
        postRemoteChange();
        h.scheduler->advance(Seconds(0.25));
        EXPECT_EQ(h.store->spaces()[0].name, remote.spaces[0].name);
        EXPECT_EQ(h.store->initialOnboardingStep(), c.shown);
    }
}

TEST_F(BrowserStoreSessionTest, AChangedDataStoreRebuildsTheSpacesWebViews) {
    auto w = twoSpaces();
    StoreHarness h(w.state);
    auto names = [&] {
        Strings calls;
        for (const auto& call : h.engine->calls)
            calls.push_back(call.name + " " + h.titleOf(call.id));
        h.engine->clearCalls();
        return calls;
    };
    h.engine->clearCalls();
    const Uuid old = Uuid::random(), next = Uuid::random();
    h.store->recreateWebViewsIfNeeded(w.spaceID("S"), old, old);
    EXPECT_TRUE(names().empty());
    h.store->recreateWebViewsIfNeeded(w.spaceID("T"), old, next);
    EXPECT_EQ(names(), (Strings{"removeWebView t"}));
    h.store->recreateWebViewsIfNeeded(w.spaceID("S"), old, next);
    EXPECT_EQ(names(), (Strings{"removeWebView a", "removeWebView b", "ensureLoaded a"}));
}

TEST_F(BrowserStoreSessionTest, SyncSwitchesAndTheirMessages) {
    const std::string missing = "no iCloud container";
    struct Case {
        const char* name;
        bool entitled;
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
        Preferences::standard().remove(SyncPreferences::workspaceKey);
        Preferences::standard().remove(SyncPreferences::historyKey);
        StoreHarness h(twoTabs().state);
        h.store->iCloudWorkspaceSyncEnabled.set(c.workspaceOn);
        h.store->iCloudHistorySyncEnabled.set(c.historyOn);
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
    struct Window {
        std::shared_ptr<CoreDataWorkspaceRepository> repository;
        std::unique_ptr<BrowserStore> store;
    };

    std::filesystem::path workspaceFile() const { return env.tmp() / "stores" / "Test-Session.sqlite"; }

    Window open() {
        Window window;
        window.repository = std::make_shared<CoreDataWorkspaceRepository>(persistence);
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = window.repository;
        collaborators.webCoordinator = std::make_shared<RecordingWebViewCoordinator>();
        collaborators.scheduler = scheduler;
        window.store = std::make_unique<BrowserStore>(collaborators);
        // A named Space: an unnamed only Space would bring back the onboarding.
        if (window.store->needsInitialSpaceSetup())
            window.store->spaces.modify([](auto& spaces) { spaces[0].name = "Home"; });
        // A fresh workspace opens at the welcome step, which saves nothing.
        window.store->setInitialOnboardingStep(std::nullopt, false);
        return window;
    }

    void runSQL(const std::string& sql) const { orvane::testing::runSQL(workspaceFile(), sql); }

    // Lets saves finish and their change notices arrive, then the debounces run.
    void settle(std::initializer_list<BrowserStore*> stores) {
        for (auto* store : stores)
            store->waitForSessionWrites();
        persistence.waitForPendingWrites();
        runMainLoopFor(0.05);
        scheduler->advance(Seconds(0.3));
        for (auto* store : stores)
            store->waitForSessionWrites();
    }

    static bool hasTab(const BrowserStore& store, const Uuid& id) {
        return std::any_of(store.tabs().begin(), store.tabs().end(),
                           [&](const BrowserTab& t) { return t.id == id; });
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    PersistenceService persistence{env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly()};
};

TEST_F(SessionStoreOnDiskTest, TwoWindowsOnOneFileKeepEachOthersTabs) {
    Window first = open();
    settle({first.store.get()});
    Window second = open();
    settle({first.store.get(), second.store.get()});

    const BrowserTab fromFirst = first.store->newTab(*Url::parse("https://first.example/"));
    const BrowserTab fromSecond = second.store->newTab(*Url::parse("https://second.example/"));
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

TEST_F(SessionStoreOnDiskTest, AFailedSaveIsPublishedAndItsTabsStayLocal) {
    Window window = open();
    settle({window.store.get()});
    ASSERT_FALSE(window.store->sessionSaveFailure());

    runSQL("CREATE TRIGGER refuse BEFORE INSERT ON PersistedBrowserTab BEGIN SELECT RAISE(ABORT, 'disk "
           "full'); END;");
    const BrowserTab made = window.store->newTab(*Url::parse("https://unsaved.example/"));
    scheduler->advance(Seconds(0.3));
    window.store->waitForSessionWrites();
    ASSERT_TRUE(window.store->sessionSaveFailure());
    EXPECT_TRUE(window.store->unsyncedLocalTabIDs().contains(made.id));

    // A change from elsewhere arrives; the stored state never had the tab.
    NotificationCenter::defaultCenter().post(PersistenceService::remoteStoreDidChange, nullptr);
    scheduler->advance(Seconds(0.25));
    EXPECT_TRUE(hasTab(*window.store, made.id));

    runSQL("DROP TRIGGER refuse;");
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
    window.store->newTab(*Url::parse("https://mine.example/"));
    settle({window.store.get()});
    // An edit younger than the debounce; applying the stored state would undo it.
    window.store->tabs.modify([](auto& tabs) { tabs[0].title = "unsaved edit"; });
    postRemoteChange(window.repository->changeAuthor());
    scheduler->advance(Seconds(0.25));
    EXPECT_EQ(window.store->tabs()[0].title, "unsaved edit");
    // The same notice naming another window as well is applied.
    window.store->tabs.modify([](auto& tabs) { tabs[0].title = "another edit"; });
    NotificationCenter::defaultCenter().post(
        PersistenceService::remoteStoreDidChange,
        {{"authors", std::vector<std::string>{window.repository->changeAuthor(), "another"}}});
    scheduler->advance(Seconds(0.25));
    EXPECT_EQ(window.store->tabs()[0].title, "mine.example");
}

} // namespace
