// The persistence service around the data: change notifications between
// connections and windows, damaged files, the test store and sync settings.

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "services/persistence/PersistenceService.h"
#include "services/persistence/SyncPreferences.h"
#include "support/RawSql.h"
#include "support/TestEnvironment.h"

#include <glib.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Runs what is already queued on the main loop (the notifications posted by
// finished work), without waiting for anything new.
void drainMainLoop() {
    // FALSE keeps the call from blocking. It returns true while it dispatched something, so the
    // loop also runs what a handler queues in the meantime and stops once nothing is ready.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

std::int64_t countRows(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    std::int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Builds one active space with tabs titled "Tab 0", "Tab 1" and so on, sorted in that order. The
// space is stored first because the active id and the tabs' spaceID are both read back from it.
BrowserWindowState workspace(int tabCount) {
    BrowserWindowState state;
    state.spaces = {BrowserSpace()};
    state.activeSpaceID = state.spaces[0].id;
    for (int i = 0; i < tabCount; ++i) {
        BrowserTab::Fields fields;
        fields.spaceID = state.spaces[0].id;
        fields.title = "Tab " + std::to_string(i);
        fields.sortOrder = i;
        state.tabs.emplace_back(std::move(fields));
    }
    return state;
}

// The tab belongs to the state's active space but is not added to the state; the caller pushes it
// where the test needs it.
BrowserTab newTab(const BrowserWindowState& state, const std::string& title) {
    BrowserTab::Fields fields;
    fields.spaceID = state.activeSpaceID;
    fields.title = title;
    return BrowserTab(std::move(fields));
}

// Titles come back sorted, so comparisons do not depend on the order of loading. An absent state
// gives an empty list, just like a state without tabs, so a test that must tell them apart checks
// the optional first.
std::vector<std::string> tabTitles(const std::optional<BrowserWindowState>& state) {
    std::vector<std::string> out;
    if (state)
        for (const auto& tab : state->tabs)
            out.push_back(tab.title);
    std::sort(out.begin(), out.end());
    return out;
}

// Collects the store's change notifications for the whole life of a test. They arrive through the
// main loop, so a test looks at them after settle() or drainMainLoop(), and clears the list before
// a step whose own notifications it wants to count.
class PersistenceServiceTest : public orvane::testing::EnvironmentTest {
protected:
    PersistenceServiceTest() {
        observation = NotificationCenter::defaultCenter().observe(
            PersistenceService::remoteStoreDidChange,
            [this](const Notification& note) { received.push_back(note); });
    }
    // The handler captures this fixture, so it must be disconnected before the list it appends to
    // is destroyed.
    ~PersistenceServiceTest() override { observation.disconnect(); }

    // This is a base name, not a file that gets opened: the service derives Test-Session.sqlite
    // and Test-History.sqlite from it in the same folder.
    std::filesystem::path storeURL() const { return env.tmp() / "stores" / "Test.sqlite"; }
    PersistenceService open() const {
        return PersistenceService(storeURL(), PersistenceSyncConfiguration::localOnly());
    }
    // The order matters: finished work posts its notifications to the main loop, so draining
    // before the worker is done would miss them.
    void settle(const PersistenceService& service) {
        service.waitForPendingWrites();
        drainMainLoop();
    }
    // Flattens the author lists of the received notifications in order, repeats included. A
    // notification without an "authors" entry adds nothing, so an empty result does not mean that
    // nothing was posted.
    std::vector<std::string> receivedAuthors() const {
        std::vector<std::string> authors;
        for (const auto& note : received)
            if (note.userInfo.contains("authors"))
                for (const auto& author : note.userInfo["authors"])
                    authors.push_back(author);
        return authors;
    }

    std::vector<Notification> received;
    sigc::connection observation;
};

TEST_F(PersistenceServiceTest, OnlyChangesOfAnotherAuthorArePosted) {
    PersistenceService service = open();
    // The same files, spelled differently.
    PersistenceService otherConnection(env.tmp() / "stores" / "." / "Test.sqlite",
                                       PersistenceSyncConfiguration::localOnly());

    // The program's own local writes: read, passed over, nothing posted.
    service.saveState(workspace(2));
    service.recordVisit("Page", *Url::parse("https://a.example/"), Uuid::random(), Uuid::random(),
                        std::chrono::system_clock::now());
    // Both services are settled, because either could wrongly report the other's writes: they
    // share the files and this process's notification centre.
    settle(service);
    settle(otherConnection);
    EXPECT_TRUE(received.empty());

    // A write through another connection by another author.
    ChangeAuthor elsewhere("device.elsewhere");
    otherConnection.saveState(workspace(3), &elsewhere);
    // The writer is settled first so that its change is committed by the time the reading service
    // is waited for.
    settle(otherConnection);
    settle(service);
    ASSERT_FALSE(received.empty());
    for (const auto& author : receivedAuthors())
        EXPECT_EQ(author, "device.elsewhere");

    // Seen once; the same entries are not posted again.
    received.clear();
    service.checkForRemoteChanges();
    settle(service);
    EXPECT_TRUE(received.empty());

    // Entries that were pruned before this service read them count as a
    // change made elsewhere, without a list of authors.
    auto file = env.tmp() / "stores" / "Test-History.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Leaves a gap in the sequence. If the last entry was 5, the insert adds 55 and the delete
    // removes everything below it, so a reader that stopped at 5 next finds 55 and cannot know
    // what was in between. MAX(seq) is evaluated before the new row exists, which is why the
    // result lies 50 above the old end.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO ChangeLog (seq, author, changedAt) VALUES"
                           " ((SELECT MAX(seq) FROM ChangeLog) + 50, 'app.orvane.Orvane.local', 0);"
                           "DELETE FROM ChangeLog WHERE seq < (SELECT MAX(seq) FROM ChangeLog);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    service.checkForRemoteChanges();
    settle(service);
    ASSERT_EQ(received.size(), 1u);
    // Nobody can say who wrote the removed entries, so the notification carries no author list,
    // and a listener has to cope with that key being absent.
    EXPECT_FALSE(received[0].userInfo.contains("authors"));
}

TEST_F(PersistenceServiceTest, AnUnchangedSaveLeavesNoChangeBehind) {
    PersistenceService service = open();
    ChangeAuthor window("window");
    BrowserWindowState state = workspace(3);
    service.saveState(state, &window);
    auto file = env.tmp() / "stores" / "Test-Session.sqlite";
    // Counted after the first save, so the later comparison shows whether saving the identical
    // state added a log entry. Checking notifications alone would not be enough, as an entry could
    // be written and then passed over.
    auto entries = countRows(file, "SELECT COUNT(*) FROM ChangeLog");
    settle(service);
    received.clear();

    service.saveState(state, &window);
    settle(service);
    EXPECT_EQ(countRows(file, "SELECT COUNT(*) FROM ChangeLog"), entries);
    EXPECT_TRUE(received.empty());
}

TEST_F(PersistenceServiceTest, TwoWindowsNeverLoseEachOthersTabs) {
    PersistenceService service = open();
    service.saveState(workspace(2)); // Tab 0, Tab 1
    // Both repositories share one service but carry different change authors, and each remembers
    // separately which tabs it has loaded. That memory is what lets a save tell a closed tab from
    // one the window has not heard of.
    SqliteWorkspaceRepository first(service), second(service);
    auto firstState = *first.loadWorkspace();
    auto secondState = *second.loadWorkspace();

    // Each window opens a tab and saves before hearing of the other's save.
    firstState.tabs.push_back(newTab(firstState, "First's tab"));
    first.saveWorkspace(firstState);
    secondState.tabs.push_back(newTab(secondState, "Second's tab"));
    // The first window has stored Tab 0, Tab 1 and First's tab; this one saves Tab 1 and Second's
    // tab. Tab 0 was loaded here, so leaving it out deletes it. First's tab was not, so it
    // survives, and the result is First's tab, Second's tab and Tab 1.
    secondState.tabs.erase(secondState.tabs.begin()); // and closes Tab 0
    second.saveWorkspace(secondState);
    settle(service);

    // Each save reached the windows as a change by that window's author.
    auto authors = receivedAuthors();
    EXPECT_NE(std::find(authors.begin(), authors.end(), first.changeAuthor()), authors.end());
    EXPECT_NE(std::find(authors.begin(), authors.end(), second.changeAuthor()), authors.end());
    EXPECT_NE(first.changeAuthor(), second.changeAuthor());

    // Nothing was lost; the tab the second window closed is gone.
    EXPECT_EQ(tabTitles(first.loadWorkspace()),
              (std::vector<std::string>{"First's tab", "Second's tab", "Tab 1"}));

    // Once a window has loaded a tab, leaving it out of a save removes it.
    auto reloaded = *second.loadWorkspace();
    std::erase_if(reloaded.tabs, [](const BrowserTab& tab) { return tab.title == "First's tab"; });
    second.saveWorkspace(reloaded);
    EXPECT_EQ(tabTitles(service.loadState()), (std::vector<std::string>{"Second's tab", "Tab 1"}));
}

// Another program on the same files (a second instance on this profile)
// commits nothing this process hears of: its changes are posted all the same,
// without a commit of this process to bring them in.
TEST_F(PersistenceServiceTest, ChangesOfAnotherProgramOnTheSameFilesArePosted) {
    PersistenceService service = open();
    // The save has to succeed first: it gives the session file the ChangeLog table that the raw
    // insert below writes to.
    ASSERT_TRUE(service.saveState(workspace(1)));
    settle(service);
    received.clear();
    // The row goes in through a separate connection, without any call on the service, so the
    // service has to notice the change in the file by itself.
    orvane::testing::runSQL(env.tmp() / "stores" / "Test-Session.sqlite",
                            "INSERT INTO ChangeLog (author, changedAt, entities, inserted)"
                            " VALUES ('app.orvane.Orvane.window.elsewhere', 0, 'PersistedBrowserTab', 1);");
    // The steady clock keeps the ten-second limit independent of changes to the system time. The
    // loop leaves as soon as an author arrives, so the full wait is spent only on failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receivedAuthors().empty() && std::chrono::steady_clock::now() < deadline) {
        // The main loop must be run inside the wait, because the notification is delivered by it
        // and sleeping alone would not let it through.
        drainMainLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The exact list also catches the same entry being posted twice by the time the loop ends.
    EXPECT_EQ(receivedAuthors(), (std::vector<std::string>{"app.orvane.Orvane.window.elsewhere"}));
}

TEST_F(PersistenceServiceTest, DamagedFilesAreKeptAsideAndReplaced) {
    std::vector<std::string> logged;
    // The sink holds a reference to a local vector, so it is replaced below before that vector
    // goes out of scope.
    Log::setSink(
        [&](Log::Level, const std::string&, const std::string& message) { logged.push_back(message); });
    std::vector<Notification> failures;
    auto failureObservation = NotificationCenter::defaultCenter().observe(
        PersistenceService::storeDidFail, [&](const Notification& note) { failures.push_back(note); });

    auto damaged = env.tmp() / "stores" / "Test-Session.sqlite";
    // Two pages' worth of letters have no SQLite header, so opening fails on the file as a whole
    // and there are no rows to rescue.
    std::string garbage(8192, 'x');
    orvane::testing::writeFile(damaged, garbage);
    {
        PersistenceService service = open();
        // The failure is already listed when the constructor returns, without waiting for the
        // worker.
        ASSERT_EQ(service.storeFailures().size(), 1u);
        StoreFailure failure = service.storeFailures()[0];
        EXPECT_EQ(failure.storeName, "SessionState");
        EXPECT_EQ(failure.error.code, PersistenceError::Code::databaseCorrupt);
        EXPECT_TRUE(failure.replacedWithFreshStore);
        ASSERT_TRUE(failure.movedAsideTo);
        EXPECT_EQ(orvane::testing::readFile(*failure.movedAsideTo), garbage); // kept as it was
        EXPECT_NE(failure.movedAsideTo->filename().string().find("Test-Session-damaged-"), std::string::npos);

        // The fresh store takes saves.
        service.saveState(workspace(1));
        EXPECT_EQ(tabTitles(service.loadState()), (std::vector<std::string>{"Tab 0"}));
        // The failure notification is queued on the main loop, so it is delivered here, while its
        // observer is still connected; the checks behind this block depend on it.
        drainMainLoop();
    }
    Log::setSink({});
    failureObservation.disconnect();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].userInfo["store"], "SessionState");
    EXPECT_TRUE(failures[0].userInfo.contains("movedAsideTo"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].rfind("Orvane failed to load Core Data store: ", 0), 0u) << logged[0];
    // The history file was fine and stays the only one of its kind.
    EXPECT_TRUE(std::filesystem::exists(env.tmp() / "stores" / "Test-History.sqlite"));
}

// One bad page costs the rows behind it, not the whole workspace: what the
// damaged file still gives is in the new one, and the damaged file stays as it was.
TEST_F(PersistenceServiceTest, WhatADamagedWorkspaceStillHoldsIsCarriedIntoTheNewOne) {
    // The cases differ in what can be rescued. Losing the change log or an index costs no tab,
    // while losing the tab table's own page costs all of them. Cutting the file behind that page
    // keeps the tabs, as the page itself survives. With a spoilt header the pages are intact and
    // the log also holds a later rename, so "Renamed last" is expected in place of "Tab 1".
    struct Case {
        const char* damagedPage; // the table or index whose page is spoilt
        bool cutAfterIt;         // or the file cut short behind that page
        // Listed in the sorted order that tabTitles() returns.
        std::vector<std::string> tabsAfter;
        // In SQLite's file format the first 16 bytes are the identifying string and the first 100
        // the whole database header, so the two cases spoil a part of the header and all of it.
        std::size_t spoiltHeaderBytes = 0; // or the file's first bytes written over instead
    } cases[] = {
        {"ChangeLog", false, {"Tab 0", "Tab 1", "Tab 2"}},
        {"PersistedBrowserTabByID", false, {"Tab 0", "Tab 1", "Tab 2"}},
        {"PersistedBrowserTab", false, {}},
        {"PersistedBrowserTab", true, {"Tab 0", "Tab 1", "Tab 2"}},
        {"PersistedBrowserTab", false, {"Renamed last", "Tab 0", "Tab 2"}, 16},
        {"PersistedBrowserTab", false, {"Renamed last", "Tab 0", "Tab 2"}, 100},
    };
    Log::setSink([](Log::Level, const std::string&, const std::string&) {});
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spoiltHeaderBytes) + " header bytes spoilt");
        const auto url = env.tmp() / ("case-" + std::to_string(index++)) / "Test.sqlite";
        const auto file = url.parent_path() / "Test-Session.sqlite";
        BrowserWindowState saved = workspace(3);
        saved.spaces[0].name = "Work";
        // The service lives on a thread of its own so that its connections are closed when the
        // thread ends, which folds the log into the main file. An assertion inside the lambda
        // leaves just the lambda, so later checks still run after a failure.
        std::thread([&] {
            PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
            ASSERT_TRUE(service.saveState(saved));
        }).join();
        // A log left here would still hold good copies of pages, and SQLite reads those before the
        // main file, so the damage made below could go unnoticed.
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        // sqlite_master gives the root page of a table or an index alike. With three tabs the
        // table is small enough for its root page to hold the rows themselves.
        const std::int64_t page = countRows(
            file,
            ("SELECT rootpage FROM sqlite_master WHERE name = '" + std::string(c.damagedPage) + "'").c_str());
        // Page 1 holds the file header and the schema table, so a root page of 1, or the -1 of a
        // failed lookup, would damage something other than what the case names.
        ASSERT_GT(page, 1) << c.damagedPage;
        if (c.spoiltHeaderBytes > 0) {
            // The last change is still in the log, as a killed program leaves it.
            pid_t child = ::fork();
            // The change is made in a child process because leaving it abruptly is what keeps the
            // log: an ordinary close of the last connection would fold it into the file and delete
            // it.
            if (child == 0) {
                sqlite3* db = nullptr;
                sqlite3_open(file.c_str(), &db);
                // Automatic checkpoints are off so that the rename stays in the log alone and does
                // not reach the main file.
                sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
                const int rc = sqlite3_exec(db,
                                            "UPDATE PersistedBrowserTab SET title = 'Renamed last' "
                                            "WHERE title = 'Tab 1'",
                                            nullptr, nullptr, nullptr);
                ::_exit(rc == SQLITE_OK ? 0 : 1);
            }
            // Starts at -1 so that a failed waitpid cannot pass for success; a raw status of 0
            // means a normal exit with code 0.
            int status = -1;
            ::waitpid(child, &status, 0);
            ASSERT_EQ(status, 0);
            ASSERT_GT(std::filesystem::file_size(file.string() + "-wal"), 0u);
        }
        std::string bytes = orvane::testing::readFile(file);
        // Pages count from 1, so page n covers the bytes from (n - 1) * 4096 up to n * 4096; page
        // 3, for example, is 8192 to 12288. The file must reach beyond that end, or cutting it
        // there would remove nothing.
        ASSERT_GT(bytes.size(), static_cast<std::size_t>(page * 4096)) << c.damagedPage;
        if (c.spoiltHeaderBytes > 0)
            std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.spoiltHeaderBytes),
                      '\xA5');
        else if (c.cutAfterIt)
            bytes.resize(static_cast<std::size_t>(page * 4096));
        else
            std::fill(bytes.begin() + (page - 1) * 4096, bytes.begin() + page * 4096, '\xA5');
        // Just the main file is rewritten. In the header cases the log from the child stays beside
        // it, and the rename can be rescued from there.
        orvane::testing::writeFile(file, bytes);

        PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
        ASSERT_EQ(service.storeFailures().size(), 1u) << c.damagedPage;
        const StoreFailure failure = service.storeFailures()[0];
        EXPECT_EQ(failure.error.code, PersistenceError::Code::databaseCorrupt) << c.damagedPage;
        ASSERT_TRUE(failure.movedAsideTo) << c.damagedPage;
        EXPECT_TRUE(failure.replacedWithFreshStore) << c.damagedPage;
        // The rescue must work without touching the damaged original, so the kept file is compared
        // byte for byte with what was written above.
        EXPECT_EQ(orvane::testing::readFile(*failure.movedAsideTo), bytes) << c.damagedPage;
        // This holds even for the case that loses its three tabs, because the space is stored
        // elsewhere and still comes across.
        EXPECT_GT(failure.carriedOverRows, 0) << c.damagedPage;
        EXPECT_NE(failure.description().find("carried"), std::string::npos) << failure.description();

        const auto loaded = service.loadState();
        ASSERT_TRUE(loaded) << c.damagedPage;
        ASSERT_EQ(loaded->spaces.size(), 1u) << c.damagedPage;
        EXPECT_EQ(loaded->spaces[0].name, "Work") << c.damagedPage;
        EXPECT_EQ(loaded->activeSpaceID, saved.activeSpaceID) << c.damagedPage;
        EXPECT_EQ(tabTitles(loaded), c.tabsAfter) << c.damagedPage;

        // The new file goes on as any other: saves land, and a restart finds them.
        auto next = *loaded;
        next.tabs.push_back(newTab(next, "After"));
        ASSERT_TRUE(service.saveState(next)) << c.damagedPage;
        // Opened while the first service is still alive, so the new file must also bear a second
        // set of connections. An empty failure list shows that the damage was dealt with once and
        // is not found again.
        PersistenceService reopened(url, PersistenceSyncConfiguration::localOnly());
        EXPECT_TRUE(reopened.storeFailures().empty()) << c.damagedPage;
        auto expected = c.tabsAfter;
        // "After" sorts ahead of the other titles used here, so putting it in front keeps the
        // expected list sorted.
        expected.insert(expected.begin(), "After");
        EXPECT_EQ(tabTitles(reopened.loadState()), expected) << c.damagedPage;
        // Only the kept file and the new one are left; no copy made to read it.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().find("readable") != std::string::npos)
                left.push_back(entry.path().filename().string());
        // The message calls front() on the list, which is fine because it is evaluated just when
        // the check fails and the list has an entry.
        EXPECT_TRUE(left.empty()) << left.front();
        drainMainLoop();
    }
    Log::setSink({});
}

// A file cut to nothing while its log was still there (a killed program, a
// crash of the disk's cache): what the log holds is carried over, and the log
// is kept with the file, not thrown away with a silent first run.
TEST_F(PersistenceServiceTest, AWorkspaceCutToNothingOpensWithWhatItsLogHolds) {
    Log::setSink([](Log::Level, const std::string&, const std::string&) {});
    const auto url = env.tmp() / "cut" / "Test.sqlite";
    const auto file = url.parent_path() / "Test-Session.sqlite";
    BrowserWindowState saved = workspace(3);
    saved.spaces[0].name = "Work";
    pid_t child = ::fork();
    // The service is created after the fork, so its connections and worker belong to the child
    // alone; neither threads nor SQLite connections can be carried across a fork. Ending with
    // _exit skips the destructors, and with them the closing checkpoint.
    if (child == 0) {
        PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
        ::_exit(service.saveState(saved) ? 0 : 1); // killed: nothing checkpointed
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    // Kept in memory to compare later, because opening the service below moves the log away.
    const auto log = orvane::testing::readFile(file.string() + "-wal");
    ASSERT_FALSE(log.empty());
    // SQLite takes a file of zero bytes for a new, empty database. A plain open would therefore
    // succeed and show an empty workspace, so the service has to recognise this state before that
    // happens.
    std::filesystem::resize_file(file, 0);

    PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
    ASSERT_EQ(service.storeFailures().size(), 1u);
    const StoreFailure failure = service.storeFailures()[0];
    EXPECT_EQ(failure.error.code, PersistenceError::Code::databaseCorrupt);
    ASSERT_TRUE(failure.movedAsideTo);
    // The log keeps its pairing with the database: it takes the new name of the moved file with
    // "-wal" appended, which is where SQLite would look for it.
    EXPECT_EQ(orvane::testing::readFile(failure.movedAsideTo->string() + "-wal"), log);
    EXPECT_GT(failure.carriedOverRows, 0);
    const auto loaded = service.loadState();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->spaces.size(), 1u);
    EXPECT_EQ(loaded->spaces[0].name, "Work");
    EXPECT_EQ(tabTitles(loaded), (std::vector<std::string>{"Tab 0", "Tab 1", "Tab 2"}));
    drainMainLoop();
    Log::setSink({});
}

// What a service made what of a workspace file, seen from the process that
// opened it.
struct OpenOutcome {
    // The struct crosses a pipe as raw bytes, so it must hold no pointers or strings that own
    // memory. This flag means that the child could not set up the conditions, and the other fields
    // then say nothing.
    bool skipped = false;
    bool movedAside = false;
    bool readOnly = false;
    bool loadedSavedTabs = false;
    bool saveAllowed = false;
    int failures = 0;
    // A fixed buffer in place of a std::string; longer text is cut and still ends in a null. It
    // first holds the failure's description, and a refused save writes its own error over it.
    char description[512] = {};
};

// Opens the service in a child process that, when the tests run as root,
// gives up root for "nobody": file permissions bind only then.
OpenOutcome openInUnprivilegedChild(const std::filesystem::path& storeURL) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        OpenOutcome outcome;
        // Groups are dropped before the user, since a process that has given up root may no longer
        // change them. The chain stops at the first call that fails, and a run without root skips
        // it entirely.
        bool dropped = ::geteuid() != 0 ||
                       (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
        // Even an open folder is out of reach when a directory above it shuts out this user, so
        // the child tests the path after changing identity and reports a skip instead of a false
        // failure.
        if (!dropped || ::access(storeURL.parent_path().c_str(), X_OK) != 0) {
            outcome.skipped = true;
        } else {
            Log::setSink([](Log::Level, const std::string&, const std::string&) {});
            PersistenceService service(storeURL, PersistenceSyncConfiguration::localOnly());
            for (const auto& failure : service.storeFailures()) {
                // The history file sits in the same folder and can fail for the same reason, so it
                // is left out to keep the count about the session file.
                if (failure.storeName != "SessionState")
                    continue;
                ++outcome.failures;
                outcome.movedAside = outcome.movedAside || failure.movedAsideTo.has_value();
                outcome.readOnly = outcome.readOnly || failure.openedReadOnly;
                std::snprintf(outcome.description, sizeof outcome.description, "%s",
                              failure.description().c_str());
            }
            // Loading is tried before saving, so the result reflects the file as it was found and
            // not the three tabs written next.
            outcome.loadedSavedTabs =
                tabTitles(service.loadState()) == std::vector<std::string>{"Tab 0", "Tab 1"};
            auto saved = service.saveState(workspace(3));
            outcome.saveAllowed = saved.has_value();
            if (!saved)
                std::snprintf(outcome.description, sizeof outcome.description, "%s",
                              saved.error().description().c_str());
        }
        // The service has gone out of scope by now, so its connections are closed before the
        // result is sent. The child leaves by _exit, as it must not return into the test runner
        // and go on with the remaining tests.
        ssize_t written = ::write(channel[1], &outcome, sizeof outcome);
        ::_exit(written == static_cast<ssize_t>(sizeof outcome) ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent's copy of the write end is closed before this point. Otherwise a child that died
    // without writing would leave the read below waiting for ever.
    OpenOutcome outcome;
    // A short read means that the child ended early. The struct's defaults then remain, and the
    // exit status checked below tells of it as well.
    EXPECT_EQ(::read(channel[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return outcome;
}

// Only a damaged file or a database of another program is moved aside; a
// healthy file that cannot be written is shown read-only and never written.
TEST_F(PersistenceServiceTest, OnlyDamagedOrForeignFilesAreMovedAside) {
    enum class Setup {
        healthy,
        corruptPages,
        notADatabase,
        readOnlyFile,
        readOnlyOlderFile,
        readOnlyFolder,
        noPermission,
        foreignV0,
        foreignV7
    };
    struct Case {
        const char* name;
        Setup setup;
        // The expected results, in the order the child reports them. A moved file allows saves
        // because a fresh one takes its place; a file that stays but cannot be written refuses
        // them, whether or not its tabs could be read.
        bool movedAside, readOnly, loaded, saveAllowed;
    } cases[] = {
        {"healthy", Setup::healthy, false, false, true, true},
        {"corrupt pages", Setup::corruptPages, true, false, false, true},
        {"not a database", Setup::notADatabase, true, false, false, true},
        {"read-only file", Setup::readOnlyFile, false, true, true, false},
        // Not migrated, it lacks the columns added since.
        {"read-only file of the previous version", Setup::readOnlyOlderFile, false, true, true, false},
        {"read-only folder", Setup::readOnlyFolder, false, true, true, false},
        {"no permission", Setup::noPermission, false, false, false, false},
        {"foreign, version 0, tables of its own", Setup::foreignV0, true, false, false, true},
        {"foreign, version 7, none of ours", Setup::foreignV7, true, false, false, true},
    };
    const bool root = ::geteuid() == 0;
    // The child may run as another user, so the folders above the case folders must let others
    // pass through.
    std::filesystem::permissions(env.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(env.tmp(), std::filesystem::perms(0755));
    int index = 0;
    for (const auto& c : cases) {
        auto folder = env.tmp() / ("case-" + std::to_string(index++));
        std::filesystem::create_directories(folder);
        auto url = folder / "Test.sqlite";
        auto file = folder / "Test-Session.sqlite";
        switch (c.setup) {
        case Setup::foreignV0:
            // The version stays at 0, as in a file that has just been created, so the foreign
            // table is what tells it from a new store.
            orvane::testing::runSQL(file,
                                    "CREATE TABLE Notes (text TEXT); INSERT INTO Notes VALUES ('mine');");
            break;
        case Setup::foreignV7:
            // Here the version is above 0 as if the file had been migrated, yet none of the
            // program's tables exist. The version alone must not be taken as proof that the file
            // is ours.
            orvane::testing::runSQL(file, "CREATE TABLE Notes (text TEXT); INSERT INTO Notes VALUES ('mine');"
                                          "PRAGMA user_version = 7;");
            break;
        case Setup::notADatabase:
            orvane::testing::writeFile(file, std::string(8192, 'x'));
            break;
        // The remaining setups start from a healthy store with two tabs; what sets them apart is
        // done to the file or its permissions afterwards.
        default:
            // On a thread of its own, so its connections close (and the log is
            // folded into the file) when it ends.
            std::thread([&] {
                PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
                EXPECT_TRUE(service.saveState(workspace(2))) << c.name;
            }).join();
        }
        if (c.setup == Setup::readOnlyOlderFile)
            orvane::testing::runSQL(file, "ALTER TABLE PersistedBrowserTab DROP COLUMN userOpenedFile;"
                                          "PRAGMA user_version = 2;");
        // The content checks read just the main file, so its whole state has to be in there before
        // the damage and the copy for comparison.
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal")) << c.name;
        if (c.setup == Setup::corruptPages) {
            std::string bytes = orvane::testing::readFile(file);
            ASSERT_GT(bytes.size(), 8192u);
            // The first page with the header and the schema stays good, so the file still looks
            // like a database of ours and the damage shows when the pages behind it are read.
            std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
            orvane::testing::writeFile(file, bytes);
        }
        // The child runs as "nobody": it owns its folder unless a case says otherwise.
        if (root) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        auto folderMode = std::filesystem::perms(0755);
        if (c.setup == Setup::readOnlyFile || c.setup == Setup::readOnlyOlderFile) {
            if (root) {
                // An owner can give itself write permission again, so as root the test takes
                // ownership away from the child. Without root the mode alone has to hold.
                ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
            }
            std::filesystem::permissions(file, std::filesystem::perms(0444));
        } else if (c.setup == Setup::readOnlyFolder) {
            if (root) {
                ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
            }
            // The file itself may still be written, but SQLite cannot create the log and its index
            // beside it, which a database in WAL mode needs for writing.
            folderMode = std::filesystem::perms(0555);
        } else if (c.setup == Setup::noPermission) {
            if (root) {
                ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
            }
            std::filesystem::permissions(file, std::filesystem::perms::none);
        }
        // The folder's mode is set last, when nothing more has to be changed inside it.
        std::filesystem::permissions(folder, folderMode);
        const std::string before = orvane::testing::readFile(file);

        OpenOutcome outcome = openInUnprivilegedChild(url);
        // Undone at once, before a skip or a failed assertion can leave the test, so that the
        // folder can be listed and removed again.
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        if (outcome.skipped)
            GTEST_SKIP() << "the child cannot give up root or reach " << folder;
        EXPECT_EQ(outcome.movedAside, c.movedAside) << c.name << ": " << outcome.description;
        EXPECT_EQ(outcome.readOnly, c.readOnly) << c.name << ": " << outcome.description;
        EXPECT_EQ(outcome.loadedSavedTabs, c.loaded) << c.name << ": " << outcome.description;
        EXPECT_EQ(outcome.saveAllowed, c.saveAllowed) << c.name << ": " << outcome.description;
        // The count covers the session store alone. A read-only opening also counts as a failure,
        // even though its tabs were loaded.
        EXPECT_EQ(outcome.failures, c.setup == Setup::healthy ? 0 : 1) << c.name;

        // What was kept aside is the file as it was; what stayed was not written.
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Damaged and foreign files are kept under different names, and either one counts
            // here. The extension check leaves out companions such as a log, whose names end in
            // "-wal".
            auto name = entry.path().filename().string();
            if ((name.find("-damaged-") != std::string::npos ||
                 name.find("-unrecognised-") != std::string::npos) &&
                entry.path().extension() == ".sqlite")
                kept.push_back(entry.path());
        }
        ASSERT_EQ(kept.size(), c.movedAside ? 1u : 0u) << c.name;
        if (c.movedAside) {
            EXPECT_EQ(orvane::testing::readFile(kept[0]), before) << c.name;
            // The user has to be able to find the old file, so the description must name its full
            // path.
            EXPECT_NE(std::string(outcome.description).find(kept[0].string()), std::string::npos)
                << c.name << ": " << outcome.description;
        } else if (!c.saveAllowed) {
            std::filesystem::permissions(file, std::filesystem::perms(0644));
            EXPECT_EQ(orvane::testing::readFile(file), before) << c.name;
            if (c.readOnly) {
                EXPECT_NE(std::string(outcome.description).find("read"), std::string::npos)
                    << outcome.description;
            }
        }
    }
}

// A healthy file that could only be read when the service started (as on a
// full disk; here a file without write permission) is written as soon as it
// can be: a later save opens it for writing again and resolves its failure,
// also after another window's worker thread, still running, read and tried
// to write it meanwhile.
TEST_F(PersistenceServiceTest, AStoreOnlyReadableAtStartIsWrittenOnceItCanBe) {
    struct Outcome {
        // Sent through a pipe as raw bytes, hence plain members and a fixed text buffer. The flags
        // follow the order of the story: read-only at the start, saves refused, a later save
        // accepted, the failure marked as resolved.
        bool skipped = false, readOnlyAtStart = false, refused = false, savedLater = false, resolved = false;
        std::size_t tabsAfter = 0;
        char problem[512] = {};
    };
    std::filesystem::permissions(env.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(env.tmp(), std::filesystem::perms(0755));
    const auto folder = env.tmp() / "readable";
    std::filesystem::create_directories(folder);
    const auto url = folder / "Test.sqlite";
    const auto file = folder / "Test-Session.sqlite";
    std::thread([&] {
        PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
        EXPECT_TRUE(service.saveState(workspace(2)));
    }).join();
    // The child runs as "nobody" when the tests run as root, and owns the files.
    if (::geteuid() == 0) {
        // The child has to own the files here, because it is the one that gives the write
        // permission back while its service is running.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    // The folder stays writable, so the file's own mode is the one obstacle and lifting it is
    // enough for a save to succeed.
    std::filesystem::permissions(file, std::filesystem::perms(0444));

    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Outcome outcome;
        outcome.skipped = ::geteuid() == 0 &&
                          !(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
        if (!outcome.skipped) {
            Log::setSink([](Log::Level, const std::string&, const std::string&) {});
            PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
            auto failures = service.storeFailures();
            // Exactly one failure is expected: the history file keeps its permissions and opens as
            // usual.
            outcome.readOnlyAtStart = failures.size() == 1 && failures[0].openedReadOnly;
            outcome.refused = !service.saveState(workspace(3));
            // The queue runs its work on another thread and stays alive until the end of this
            // block. Whatever that thread opened while the file was read-only is therefore still
            // there when the later save tries to write.
            SerialQueue otherWindow;
            otherWindow.async([&] {
                // The earlier result comes first, so the flag ends up true only if both threads
                // were refused.
                outcome.refused = outcome.refused && !service.saveState(workspace(3));
                service.loadState();
            });
            // The task writes to outcome and uses the service by reference, so it must be finished
            // before this thread goes on with either.
            otherWindow.waitUntilIdle();
            // Put right for the file and what SQLite made beside it in its image.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
            // Tried again at most once a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            auto saved = service.saveState(workspace(3));
            outcome.savedLater = saved.has_value();
            if (!saved)
                std::snprintf(outcome.problem, sizeof outcome.problem, "%s",
                              saved.error().description().c_str());
            // A resolved failure stays in the list and is marked there, so the size is still 1.
            // The list is fetched again because the earlier copy does not change.
            failures = service.storeFailures();
            outcome.resolved = failures.size() == 1 && failures[0].resolved;
            // The file held two tabs at the start, so a count of three shows that the later save
            // arrived in it.
            outcome.tabsAfter = tabTitles(service.loadState()).size();
        }
        ssize_t written = ::write(channel[1], &outcome, sizeof outcome);
        ::_exit(written == static_cast<ssize_t>(sizeof outcome) ? 0 : 1);
    }
    ::close(channel[1]);
    Outcome outcome;
    EXPECT_EQ(::read(channel[0], &outcome, sizeof outcome), static_cast<ssize_t>(sizeof outcome));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (outcome.skipped)
        GTEST_SKIP() << "the child cannot give up root";
    EXPECT_TRUE(outcome.readOnlyAtStart);
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.savedLater) << outcome.problem;
    EXPECT_TRUE(outcome.resolved);
    EXPECT_EQ(outcome.tabsAfter, 3u);
}

TEST_F(PersistenceServiceTest, WithoutAFolderForTheStoresEveryOperationFailsVisibly) {
    std::vector<std::string> logged;
    Log::setSink(
        [&](Log::Level, const std::string&, const std::string& message) { logged.push_back(message); });
    // A plain file takes the folder's name, so creating the folder fails for any user; a
    // permission would not stop a run as root.
    orvane::testing::writeFile(env.tmp() / "blocker", "a file where the folder should be");
    PersistenceService service(env.tmp() / "blocker" / "Test.sqlite",
                               PersistenceSyncConfiguration::localOnly());
    service.saveState(workspace(1));
    EXPECT_FALSE(service.loadState());
    service.recordVisit("Lost", *Url::parse("https://a.example/"), Uuid::random(), Uuid::random(),
                        std::chrono::system_clock::now());
    // The visit is recorded by the worker. Waiting here puts its log line ahead of the history
    // query's, and the exact order is compared below.
    service.waitForPendingWrites();
    EXPECT_TRUE(service.history("", std::nullopt, 10, 0).empty());
    auto deleted = service.deleteHistory(std::nullopt, std::nullopt);
    Log::setSink({});
    drainMainLoop();

    // The session and the history each report a failure of their own, although the cause is one
    // and the same folder.
    EXPECT_EQ(service.storeFailures().size(), 2u);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().code, PersistenceError::Code::storeUnavailable);
    // The text before the first colon names the action that failed; what follows depends on the
    // system and is cut off.
    std::vector<std::string> actions;
    for (const auto& line : logged)
        actions.push_back(line.substr(0, line.find(':')));
    // The folder is reported once, then the two stores, then the operations in the order they were
    // called. The deletion has no line, because it hands its error to the caller instead.
    EXPECT_EQ(actions, (std::vector<std::string>{
                           "Orvane failed to create persistence folder",
                           "Orvane failed to load Core Data store", "Orvane failed to load Core Data store",
                           "Orvane failed to save session", "Orvane failed to load session",
                           "Orvane failed to record history visit", "Orvane failed to load history"}));
}

TEST_F(PersistenceServiceTest, DamagedPagesInTheHistoryAreFoundAfterStart) {
    auto file = env.tmp() / "stores" / "Test-History.sqlite";
    {
        PersistenceService service = open();
        // Enough visits to spread the history over many pages, so that one can be spoilt while
        // others stay readable.
        for (int i = 0; i < 3000; ++i)
            service.recordVisit("Visit " + std::to_string(i),
                                *Url::parse("https://a.example/" + std::to_string(i)), Uuid::random(),
                                Uuid::random(), std::chrono::system_clock::now());
        service.waitForPendingWrites();
    }
    {
        // Checkpoints the log into the file, then spoils a page in the middle.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // TRUNCATE copies the log into the file and empties it, so no good copy of the spoilt page
        // is left for SQLite to read in its place.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::string bytes = orvane::testing::readFile(file);
        ASSERT_GT(bytes.size(), 40000u);
        // With pages of 4096 bytes this is exactly the sixth one: 5 * 4096 = 20480 up to 6 * 4096
        // = 24576. The size check above makes sure that it lies well inside the file.
        std::fill(bytes.begin() + 20480, bytes.begin() + 24576, '\xA5');
        orvane::testing::writeFile(file, bytes);
    }
    Log::setSink([](Log::Level, const std::string&, const std::string&) {});
    PersistenceService service = open();
    // The header is intact, so the file opens without complaint and the damage comes to light in
    // the background. Without this wait the failure list could still be empty.
    service.waitForPendingWrites(); // the check runs on the worker
    Log::setSink({});
    auto failures = service.storeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].storeName, "History");
    ASSERT_TRUE(failures[0].movedAsideTo);
    EXPECT_TRUE(std::filesystem::exists(*failures[0].movedAsideTo));

    // The fresh file holds the visits still readable, and the search finds them.
    const auto kept = service.history("", std::nullopt, 5000, 0).size();
    EXPECT_GT(kept, 0u);
    EXPECT_GT(failures[0].carriedOverRows, 0);
    EXPECT_FALSE(service.history("Visit", std::nullopt, 10, 0).empty());

    // Reads and writes now use the fresh file, on every thread.
    service.recordVisit("After", *Url::parse("https://after.example/"), Uuid::random(), Uuid::random(),
                        std::chrono::system_clock::now());
    // The write runs on the worker and the queries below on this thread, so together they show
    // that both have let go of the file that was moved aside.
    service.waitForPendingWrites();
    EXPECT_EQ(service.history("", std::nullopt, 5000, 0).size(), kept + 1);
    EXPECT_EQ(service.history("After", std::nullopt, 10, 0).size(), 1u);
    drainMainLoop();
}

// A damaged page of the visits themselves costs the visits on it: those
// before it and behind it, the newest among them, are in the fresh file.
TEST_F(PersistenceServiceTest, TheVisitsBehindADamagedPageAreKept) {
    // The position decides what a reader meets first: damage at the very start, with good pages on
    // both sides, or at the end, where the newest visits are. A rescue that stops at the first
    // error would pass just the last of these.
    for (const char* which : {"first", "middle", "last"}) {
        const auto url = env.tmp() / which / "Test.sqlite";
        const auto file = url.parent_path() / "Test-History.sqlite";
        std::thread([&] {
            PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
            for (int i = 0; i < 3000; ++i)
                service.recordVisit("Visit " + std::to_string(i),
                                    *Url::parse("https://a.example/" + std::to_string(i)), Uuid::random(),
                                    Uuid::random(), std::chrono::system_clock::now());
            service.waitForPendingWrites();
        }).join();
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        std::vector<std::int64_t> leaves;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            sqlite3_stmt* select = nullptr;
            // dbstat lists the pages of a table, and sorting by path puts the leaves in key order,
            // so the first holds the oldest rows and the last the newest. It is an optional part
            // of SQLite; where it is not built in, this prepare fails.
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "SELECT pageno FROM dbstat WHERE name = 'PersistedHistoryVisit'"
                                         " AND pagetype = 'leaf' ORDER BY path",
                                         -1, &select, nullptr),
                      SQLITE_OK);
            while (sqlite3_step(select) == SQLITE_ROW)
                leaves.push_back(sqlite3_column_int64(select, 0));
            sqlite3_finalize(select);
            sqlite3_close(db);
        }
        // With more than ten leaves the first, the middle and the last are different pages, and
        // losing one takes a small share of the visits.
        ASSERT_GT(leaves.size(), 10u);
        const std::string position = which;
        const std::int64_t page = position == "first"    ? leaves.front()
                                  : position == "middle" ? leaves[leaves.size() / 2]
                                                         : leaves.back();
        std::string bytes = orvane::testing::readFile(file);
        std::fill(bytes.begin() + (page - 1) * 4096, bytes.begin() + page * 4096, '\xA5');
        orvane::testing::writeFile(file, bytes);

        Log::setSink([](Log::Level, const std::string&, const std::string&) {});
        PersistenceService service(url, PersistenceSyncConfiguration::localOnly());
        service.waitForPendingWrites(); // the check runs on the worker
        Log::setSink({});
        ASSERT_EQ(service.storeFailures().size(), 1u) << which;
        const auto visits = service.history("", std::nullopt, 5000, 0);
        // One leaf holds a few dozen visits at most.
        EXPECT_GT(visits.size(), 2900u) << which;
        // Fewer than 3000 proves that the damage did hit a page of visits, so the lower limit
        // above is not met by an untouched file.
        EXPECT_LT(visits.size(), 3000u) << which;
        const auto has = [&](const std::string& title) {
            return std::any_of(visits.begin(), visits.end(),
                               [&](const auto& visit) { return visit.title() == title; });
        };
        // Visit 0 was recorded first and lies on the first leaf, Visit 2999 on the last. Either
        // may be gone only when its own leaf was spoilt.
        EXPECT_EQ(has("Visit 0"), position != "first") << which;
        EXPECT_EQ(has("Visit 2999"), position != "last") << which;
        drainMainLoop();
    }
}

TEST_F(PersistenceServiceTest, StoresMigrateForwardAndOpenNewerFiles) {
    auto file = env.tmp() / "schema.sqlite";
    DatabaseSchema first{"Test", {"CREATE TABLE Item (name TEXT);"}, ""};
    DatabaseSchema second = first;
    // The second schema extends the first instead of replacing it. The file's version counts the
    // migrations already run, so a file at version 1 gets just this added step and keeps its rows.
    second.migrations.push_back("ALTER TABLE Item ADD COLUMN size INTEGER DEFAULT 7;");
    auto version = [&] { return countRows(file, "PRAGMA user_version"); };
    {
        // The store is closed at the end of the block, before the next one opens the same file
        // with the longer schema.
        DatabaseStore store(file, first);
        store.connection().statement("INSERT INTO Item (name) VALUES (?1)").bind(1, "kept").run();
    }
    EXPECT_EQ(version(), 1);
    {
        DatabaseStore store(file, second);
        EXPECT_FALSE(store.openFailure());
    }
    EXPECT_EQ(version(), 2);
    // The row was written before the column existed, so the value 7 comes from the migration's
    // default and shows that the row was kept.
    EXPECT_EQ(countRows(file, "SELECT size FROM Item WHERE name = 'kept'"), 7);
    // A file from a newer program is used as it is, not moved aside.
    DatabaseStore older(file, first);
    EXPECT_FALSE(older.openFailure());
    EXPECT_TRUE(older.isAvailable());
    // The older schema knows one migration while the file says 2. The number must not be turned
    // back, or a newer program would run its second step again and fail on the existing column.
    EXPECT_EQ(version(), 2);
}

// A new file is made without syncs; every connection that writes to it
// afterwards, the one that made it included, syncs at the usual level.
TEST_F(PersistenceServiceTest, ANewStoreIsMadeWholeAndWritesSyncAsEver) {
    auto file = env.tmp() / "new.sqlite";
    DatabaseSchema schema{
        "Test", {"CREATE TABLE Item (name TEXT);", "CREATE INDEX ItemName ON Item (name);"}, ""};
    const auto pragma = [](SqliteConnection& connection, const std::string& name) {
        auto& statement = connection.statement("PRAGMA " + name);
        std::string value;
        if (statement.step())
            value = statement.string(0).value_or(std::to_string(statement.integer(0).value_or(-1)));
        statement.reset();
        return value;
    };
    // SQLite reports the synchronous level NORMAL as the number 1.
    const std::string normal = "1";
    // The first round creates the file, and the second opens what the first one left, so both ways
    // of getting a connection are held to the same settings.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing file" : "a new file");
        DatabaseStore store(file, schema);
        ASSERT_FALSE(store.openFailure());
        EXPECT_EQ(pragma(store.connection(), "synchronous"), normal);
        EXPECT_EQ(pragma(store.connection(), "journal_mode"), "wal");
        store.connection().statement("INSERT INTO Item (name) VALUES (?1)").bind(1, "kept").run();
        std::string otherThread;
        // The synchronous level belongs to a connection and is not stored in the file, so it is
        // checked on a second thread too. The join makes the result ready to read.
        std::thread([&] { otherThread = pragma(store.connection(), "synchronous"); }).join();
        EXPECT_EQ(otherThread, normal);
    }
    EXPECT_EQ(countRows(file, "PRAGMA user_version"), 2);
    // One row from each round: the second opening did not create the file anew.
    EXPECT_EQ(countRows(file, "SELECT count(*) FROM Item WHERE name = 'kept'"), 2);
    EXPECT_EQ(countRows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'ItemName'"), 1);
}

TEST(TestStoreIDTest, NeverLeavesItsFolder) {
    // Characters that could lead out of the folder become dashes one for one: "../../etc" has six
    // of them before "etc", which gives six dashes. The replacement works on bytes, so the two
    // bytes of "é" in UTF-8 give two dashes.
    struct Case {
        const char* id;
        const char* folder;
    } cases[] = {
        {"run-1_A", "run-1_A"},     {"a/b", "a-b"},      {"..", "--"}, {".", "-"},
        {"../../etc", "------etc"}, {"x y\\z", "x-y-z"}, {"é", "--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersistenceService::sanitizedTestStoreID(c.id), c.folder) << c.id;
}

TEST_F(PersistenceServiceTest, TestModeStoresAreOwnedAndEmptiedUnlessPreserved) {
    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT", "1");
    // Both sync switches and the entitlement are turned on, so that the later check shows the test
    // mode winning over settings that would otherwise ask for syncing.
    SyncPreferences::setSyncsWorkspaceWithICloud(true);
    SyncPreferences::setSyncsHistoryWithICloud(true);
    auto tests = env.tmp() / "OrvaneUITests";
    // A file in a folder next to the test stores, there to show that emptying one store does not
    // reach its siblings.
    orvane::testing::writeFile(tests / "neighbour" / "keep", "x");

    // The cases build on each other, since a run ends by saving a tab. The second finds what the
    // first saved because it preserves the store; the third uses the same folder with "0" and
    // finds it emptied.
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> preserves;
        bool expectsSavedState;
    } cases[] = {
        {"suite/one", std::nullopt, false},
        {"suite/one", "1", true},
        {"suite/one", "0", false},
        {"..", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The variables must be set before the service is made, because its folder and the
        // decision to empty it follow from them.
        env.setVariable("ORVANE_UI_TESTING_STORE_ID", c.id);
        env.setVariable("ORVANE_UI_TESTING_PRESERVES_STORE", c.preserves);
        PersistenceService service = PersistenceService::makeSharedService();
        auto folder = tests / PersistenceService::sanitizedTestStoreID(*c.id);
        // The descriptions have a fixed order, the session store first and the history store
        // second.
        EXPECT_EQ(service.storeDescriptions()[0].file, folder / "Orvane-Session.sqlite");
        EXPECT_EQ(service.storeDescriptions()[1].file, folder / "Orvane-History.sqlite");
        EXPECT_FALSE(service.usesCloudKitContainer()); // test mode never syncs
        EXPECT_EQ(service.loadState().has_value(), c.expectsSavedState) << *c.id;
        service.saveState(workspace(1));
    }
    EXPECT_EQ(orvane::testing::readFile(tests / "neighbour" / "keep"), "x");

    // Without an id: a fresh folder named by a random id.
    env.setVariable("ORVANE_UI_TESTING_STORE_ID", std::nullopt);
    PersistenceService random = PersistenceService::makeSharedService();
    auto folder = random.storeDescriptions()[0].file.parent_path();
    EXPECT_EQ(folder.parent_path(), tests);
    EXPECT_TRUE(Uuid::parse(folder.filename().string()));
}

TEST_F(PersistenceServiceTest, SyncSwitchesAndTheContainerCheck) {
    EXPECT_TRUE(SyncPreferences::syncsWorkspaceWithICloud());
    EXPECT_FALSE(SyncPreferences::syncsHistoryWithICloud());
    // A stored value that cannot be read as a Boolean counts as unset, so the default of true
    // applies again.
    Preferences::standard().setString(SyncPreferences::workspaceKey, "not a Boolean");
    EXPECT_TRUE(SyncPreferences::syncsWorkspaceWithICloud());

    SyncPreferences::setSyncsHistoryWithICloud(true);
    SyncPreferences::setSyncsWorkspaceWithICloud(false);
    // The history's switch was turned on just above. Reading it gives false because the
    // workspace's switch also has to be on.
    EXPECT_FALSE(SyncPreferences::syncsHistoryWithICloud()); // switched off with the workspace
    SyncPreferences::setSyncsHistoryWithICloud(true);

    // The product's stand-in container has no account: nothing syncs.
    EXPECT_FALSE(CloudKitEntitlements::hasConfiguredContainer());
    SyncPreferences::setSyncsWorkspaceWithICloud(true);
    SyncPreferences::setSyncsHistoryWithICloud(true);
    // Both switches are on at this point, so the result comes from the container check alone.
    EXPECT_EQ(PersistenceSyncConfiguration::current(), PersistenceSyncConfiguration::localOnly());

    env.setVariable("ORVANE_UI_TESTING", "1");
    env.setVariable("ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT", "1");
    EXPECT_TRUE(CloudKitEntitlements::hasConfiguredContainer());
    auto current = PersistenceSyncConfiguration::current();
    EXPECT_TRUE(current.syncsWorkspaceWithICloud);
    EXPECT_TRUE(current.syncsHistoryWithICloud);
    EXPECT_EQ(current.cloudKitContainerIdentifier, CloudKitEntitlements::containerIdentifier);
    SyncPreferences::setSyncsWorkspaceWithICloud(false);
    // The history is switched on again after the workspace is off, to show that the order of the
    // two calls does not get round the rule.
    SyncPreferences::setSyncsHistoryWithICloud(true);
    EXPECT_FALSE(
        PersistenceSyncConfiguration::current().syncsHistoryWithICloud); // never without the workspace

    // A configuration made by hand that mirrors only the history.
    PersistenceService onlyHistory(storeURL(), {false, true, CloudKitEntitlements::containerIdentifier});
    EXPECT_TRUE(onlyHistory.usesCloudKitContainer());
    EXPECT_FALSE(onlyHistory.syncsWorkspaceWithICloud());
    // The container is assigned to each store separately, so the session store must not pick it up
    // from the history's.
    EXPECT_EQ(onlyHistory.storeDescriptions()[0].cloudKitContainerIdentifier, std::nullopt);
    EXPECT_EQ(onlyHistory.storeDescriptions()[1].cloudKitContainerIdentifier,
              std::string(CloudKitEntitlements::containerIdentifier));
}

} // namespace
