// Storage failures reach the window's store: a damaged workspace file kept
// aside, and saves that fail, until dismissed.

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"
#include "support/RawSql.h"
#include "support/RecordingWebViewCoordinator.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::EnvironmentTest;
using testing::runMainLoopFor;

class StorageNoticeTest : public EnvironmentTest {
protected:
    // The empty sink drops whatever the provoked failures log.
    void SetUp() override {
        orvane::testing::markFirstRunDone();
        Log::setSink([](Log::Level, const std::string&, const std::string&) {});
    }
    // The sink is set through a static function and outlives the fixture, so it is put back here.
    // Otherwise the tests that run after this one would log into the empty sink.
    void TearDown() override { Log::setSink({}); }

    std::filesystem::path workspaceFile() const { return env.tmp() / "stores" / "Test-Session.sqlite"; }

    // The window gets a copy of the service, while the test keeps using its own object. The
    // history tests depend on the two staying connected: a visit recorded through the test's
    // object has to show up as a notice in this window.
    std::unique_ptr<BrowserStore> openWindow(const PersistenceService& persistence) {
        BrowserStore::Collaborators collaborators;
        collaborators.persistenceService = std::make_shared<PersistenceService>(persistence);
        collaborators.webCoordinator = std::make_shared<testing::RecordingWebViewCoordinator>();
        collaborators.scheduler = scheduler;
        return std::make_unique<BrowserStore>(collaborators);
    }

    // Shared with the window's store, so a save that waits for a delay runs when the test advances
    // this clock, not when real time passes.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
};

TEST_F(StorageNoticeTest, AKeptAsideFileAndFailingSavesAreShownUntilDismissed) {
    // The damaged file has to be in place before the service is constructed, since opening is when
    // the damage is found. 8192 bytes of 'x' lack the header an SQLite database starts with, so
    // the file cannot be opened as one.
    std::filesystem::create_directories(workspaceFile().parent_path());
    testing::writeFile(workspaceFile(), std::string(8192, 'x'));
    PersistenceService persistence(env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly());
    // An ASSERT, because the next line indexes the list and would read past the end of an empty
    // one.
    ASSERT_EQ(persistence.storeFailures().size(), 1u);
    const auto kept = persistence.storeFailures()[0].movedAsideTo;
    ASSERT_TRUE(kept);

    auto store = openWindow(persistence);
    runMainLoopFor(0.05); // the service's own announcement changes nothing more
    // The failure can reach the window twice, when the store is built and through the service's
    // announcement, and must still give one notice.
    ASSERT_EQ(store->storageNotices().size(), 1u);
    EXPECT_NE(store->storageNotices()[0].find(kept->string()), std::string::npos)
        << store->storageNotices()[0];
    // rfind with position 0 can match at the very start and nowhere else, so this checks the
    // prefix.
    EXPECT_EQ(store->storageNotices()[0].rfind("Workspace database: ", 0), 0u) << store->storageNotices()[0];

    store->dismissStorageNotices();
    EXPECT_TRUE(store->storageNotices().empty());

    // A save that fails is told; every further failure of the same kind is not news.
    testing::runSQL(workspaceFile(), "CREATE TRIGGER refuse BEFORE INSERT ON PersistedBrowserTab BEGIN "
                                     "SELECT RAISE(ABORT, 'disk full'); END;");
    // The trigger makes any insert of a tab row fail with the text 'disk full'. The new tab asks
    // for a save, advancing 0.3 virtual seconds gets past its delay, and waitForSessionWrites lets
    // the write finish. Without these two steps in this order the notice would be checked before
    // the save had failed.
    store->newTab(*Url::parse("https://unsaved.example/"));
    scheduler->advance(Seconds(0.3));
    store->waitForSessionWrites();
    ASSERT_EQ(store->storageNotices().size(), 1u);
    EXPECT_NE(store->storageNotices()[0].find("could not be saved"), std::string::npos);
    EXPECT_NE(store->storageNotices()[0].find("disk full"), std::string::npos);
    store->dismissStorageNotices();
    // The trigger is still there, so this save fails as well. The list stays empty because no save
    // has succeeded since the failure that was already told and dismissed.
    store->newTab(*Url::parse("https://unsaved-too.example/"));
    scheduler->advance(Seconds(0.3));
    store->waitForSessionWrites();
    EXPECT_TRUE(store->storageNotices().empty());

    // Saving works again, then fails again: that is told again.
    testing::runSQL(workspaceFile(), "DROP TRIGGER refuse;");
    // flushSession saves without the virtual clock being advanced. This successful save ends the
    // run of failures, which is what lets the next failure be told again.
    store->flushSession();
    EXPECT_TRUE(store->storageNotices().empty());
    testing::runSQL(workspaceFile(), "CREATE TRIGGER refuse BEFORE INSERT ON PersistedBrowserTab BEGIN "
                                     "SELECT RAISE(ABORT, 'disk full'); END;");
    store->newTab(*Url::parse("https://third.example/"));
    store->flushSession();
    EXPECT_EQ(store->storageNotices().size(), 1u);

    // A failure found later (the history's deferred check) reaches an open window.
    NotificationCenter::defaultCenter().post(PersistenceService::storeDidFail, nullptr);
    // The post brings no new failure with it, so the count stays at the one failed save. The
    // notice about the kept-aside file, dismissed earlier, must not come back.
    EXPECT_EQ(store->storageNotices().size(), 1u);
}

// A settings file that cannot be read is set aside and told; the workspace it
// leaves behind opens as it was, never at the first run's cards again.
TEST_F(StorageNoticeTest, ADamagedPreferencesFileIsToldAndTheFirstRunNotStartedAgain) {
    PersistenceService persistence(env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly());
    // The workspace is saved while the preferences are still readable. It is the remaining sign
    // that this is not a first run once the settings are lost.
    BrowserWindowState saved;
    BrowserSpace::Fields space;
    space.name = "Home";
    saved.spaces.emplace_back(space);
    saved.activeSpaceID = saved.spaces[0].id;
    ASSERT_TRUE(persistence.saveState(saved));
    const auto file = Preferences::standard().file();
    // The JSON stops in the middle of a value, so parsing fails and the flag it names cannot be
    // read. Resetting the standard preferences afterwards makes the next use load this file
    // instead of the values held in memory.
    testing::writeFile(file, "{\"Orvane.HasCompletedAccountChoice\": tr");
    Preferences::resetStandard();

    BrowserStore::Collaborators collaborators;
    collaborators.persistenceService = std::make_shared<PersistenceService>(persistence);
    collaborators.webCoordinator = std::make_shared<testing::RecordingWebViewCoordinator>();
    collaborators.scheduler = scheduler;
    BrowserStore store(collaborators);
    EXPECT_FALSE(OnboardingModel(store).initialOnboardingStep()) << "no first run over a workspace";
    EXPECT_EQ(store.spaces().front().name, "Home");
    const auto& problem = Preferences::standard().loadProblem();
    // Checks both that a problem was recorded and that it has a path, before the lines below
    // dereference them.
    ASSERT_TRUE(problem && problem->keptAs);
    EXPECT_TRUE(std::filesystem::exists(*problem->keptAs));
    // The database is intact, so the preferences give the one notice there is.
    ASSERT_EQ(store.storageNotices().size(), 1u);
    EXPECT_EQ(store.storageNotices()[0].rfind("Preferences: ", 0), 0u) << store.storageNotices()[0];
    EXPECT_NE(store.storageNotices()[0].find(problem->keptAs->string()), std::string::npos);
    store.dismissStorageNotices();
    EXPECT_TRUE(store.storageNotices().empty());
}

// Visits that cannot be written are told, kept, and written with the next
// visit once writing works again; the notice then goes by itself.
TEST_F(StorageNoticeTest, HistoryVisitsNotWrittenAreToldAndWrittenLater) {
    PersistenceService persistence(env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly());
    auto store = openWindow(persistence);
    const auto historyFile = env.tmp() / "stores" / "Test-History.sqlite";
    // Recording returns before the visit is written. The wait lets the write succeed or fail, and
    // the short main loop run then delivers the outcome to the window, so notices can be checked
    // right after a call.
    auto record = [&](const char* address) {
        persistence.recordVisit("page", *Url::parse(address), Uuid::random(), store->activeSpaceID(),
                                std::chrono::system_clock::now());
        persistence.waitForPendingWrites();
        runMainLoopFor(0.05);
    };
    // A trigger can only be put on an existing table, so the service and the window are opened
    // first.
    testing::runSQL(historyFile, "CREATE TRIGGER refuse BEFORE INSERT ON PersistedHistoryVisit BEGIN "
                                 "SELECT RAISE(ABORT, 'disk full'); END;");
    record("https://first.example/");
    ASSERT_EQ(store->storageNotices().size(), 1u);
    // The leading space makes the 1 a whole number, so a count such as 11 would not match.
    EXPECT_NE(store->storageNotices()[0].find(" 1 visit is kept and saved once"), std::string::npos)
        << store->storageNotices()[0];
    record("https://second.example/");
    // The second failure updates the notice instead of adding another: one kept visit plus this
    // one gives the "2 visits are kept" checked below.
    ASSERT_EQ(store->storageNotices().size(), 1u);
    EXPECT_NE(store->storageNotices()[0].find("History visits could not be saved"), std::string::npos)
        << store->storageNotices()[0];
    EXPECT_NE(store->storageNotices()[0].find("disk full"), std::string::npos);
    EXPECT_NE(store->storageNotices()[0].find("2 visits are kept"), std::string::npos)
        << store->storageNotices()[0];
    // Kept visits stay out of the history until they are really written.
    EXPECT_TRUE(persistence.history("", std::nullopt, 10, 0).empty());

    testing::runSQL(historyFile, "DROP TRIGGER refuse;");
    // This write takes the two kept visits along, so the history ends with 2 + 1 = 3 rows, and the
    // notice goes without being dismissed.
    record("https://third.example/");
    // The message indexes the list only when the check fails, which is when there is an element to
    // show.
    EXPECT_TRUE(store->storageNotices().empty()) << store->storageNotices()[0];
    EXPECT_FALSE(persistence.historyWriteFailure());
    EXPECT_EQ(persistence.history("", std::nullopt, 10, 0).size(), 3u);
}

// Once writing works again, the kept visits are written without waiting for
// another visit: a crash or kill then loses none of them.
TEST_F(StorageNoticeTest, HistoryVisitsKeptAfterAFailedWriteAreTriedAgainByThemselves) {
    PersistenceService persistence(env.tmp() / "stores" / "Test.sqlite",
                                   PersistenceSyncConfiguration::localOnly());
    auto store = openWindow(persistence);
    const auto historyFile = env.tmp() / "stores" / "Test-History.sqlite";
    testing::runSQL(historyFile, "CREATE TRIGGER refuse BEFORE INSERT ON PersistedHistoryVisit BEGIN "
                                 "SELECT RAISE(ABORT, 'disk full'); END;");
    persistence.recordVisit("page", *Url::parse("https://kept.example/"), Uuid::random(),
                            store->activeSpaceID(), std::chrono::system_clock::now());
    persistence.waitForPendingWrites();
    runMainLoopFor(0.05);
    ASSERT_EQ(store->storageNotices().size(), 1u);
    ASSERT_TRUE(persistence.historyWriteFailure());

    testing::runSQL(historyFile, "DROP TRIGGER refuse;");
    // Nothing is recorded after the trigger is dropped, so the row can only come from the
    // service's own retry. The main loop has to keep running meanwhile, and each round waits for
    // pending writes before it reads.
    EXPECT_TRUE(testing::runMainLoopUntil(
        [&] {
            persistence.waitForPendingWrites();
            return persistence.history("", std::nullopt, 10, 0).size() == 1;
        },
        10));
    EXPECT_FALSE(persistence.historyWriteFailure());
    // Waited for separately, since the window hears of the successful write through the main loop
    // and may lag behind the service.
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return store->storageNotices().empty(); }, 2));
}

} // namespace
} // namespace orvane
