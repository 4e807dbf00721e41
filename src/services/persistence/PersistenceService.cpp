/*
 * Opens the session and history databases, reports what goes wrong with them, and tells the
 * program when someone else has changed them. Each service runs its background work on one serial
 * queue and keeps, for each store, a token: the last change log entry it has seen. A commit in
 * this process arrives through storeDidCommit, one from another process through a timer that
 * compares file sizes and times; both lead to one queued pass that reads the log past the tokens
 * and posts a notification for foreign authors. Tokens, failures, pending visits and the registry
 * each have their own mutex.
 */
#include "services/persistence/PersistenceService.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Scheduler.h"
#include "services/persistence/ChangeLog.h"
#include "services/persistence/HistorySearchIndex.h"
#include "services/persistence/PersistenceServiceImpl.h"
#include "services/persistence/SqliteFailure.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace orvane {

namespace {

// Services alive in this process, so a commit through one reaches the others.
std::mutex registryMutex;
// Hold registryMutex while using the list. The pointers are not owned: an Impl adds itself at the
// end of its constructor and removes itself at the start of its destructor.
std::vector<PersistenceService::Impl*>& registry() {
    static std::vector<PersistenceService::Impl*> services;
    return services;
}

// An unset variable and an empty one both read as "", so callers cannot tell them apart.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What changes with every commit to the files, from this process or another.
std::string storeFilesStamp(const std::filesystem::path& workspace, const std::filesystem::path& history) {
    // Joins "size:time;" for four paths, each database and its "-wal" file. The latter is needed
    // because a commit in WAL mode may touch only that file until a checkpoint. A missing file
    // adds "0:0;", so its appearing or vanishing changes the stamp as well.
    std::string stamp;
    for (const auto& file : {workspace, history})
        for (const char* suffix : {"", "-wal"}) {
            std::error_code ec;
            const std::filesystem::path path(file.string() + suffix);
            const auto size = std::filesystem::file_size(path, ec);
            const auto time =
                ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
            stamp +=
                std::to_string(ec ? 0 : size) + ":" + std::to_string(time.time_since_epoch().count()) + ";";
        }
    return stamp;
}

} // namespace

void postOnMainLoopLater(const std::string& name, nlohmann::json userInfo) {
    NotificationCenter::defaultCenter().postOnMainLoop(name, std::move(userInfo));
}

namespace PersistenceSchema {

// A file runs only the steps past its own version: one at version 2 gets just version3, which adds
// userOpenedFile. So a column added to the text of version1 would never reach files that already
// exist; a change to the schema belongs in a new step at the end.
DatabaseSchema workspace() {
    std::string version1 =
        "CREATE TABLE PersistedSessionState ("
        " id TEXT NOT NULL DEFAULT '',"
        " activeSpaceID TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " activeTabID TEXT, splitTabIDs TEXT, splitPaneRatios TEXT, splitLayout TEXT,"
        " isSplitViewEnabled INTEGER NOT NULL DEFAULT 0,"
        " changeSeq INTEGER, changedBy TEXT);"
        "CREATE TABLE PersistedBrowserSpace ("
        " id TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " name TEXT NOT NULL DEFAULT '', symbolName TEXT NOT NULL DEFAULT '',"
        " themeColorHex TEXT, themeAuxiliaryColorHexes TEXT, themeAppearance TEXT,"
        " themeOpacity REAL, themeTexture REAL, dataStoreID TEXT,"
        " createdAt INTEGER NOT NULL DEFAULT 0,"
        " changeSeq INTEGER, changedBy TEXT);"
        "CREATE TABLE PersistedBrowserFolder ("
        " id TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " name TEXT NOT NULL DEFAULT '',"
        " spaceID TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " parentFolderID TEXT, sortOrder REAL DEFAULT 0, isExpanded INTEGER NOT NULL DEFAULT 0,"
        " changeSeq INTEGER, changedBy TEXT);"
        "CREATE TABLE PersistedBrowserTab ("
        " id TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " title TEXT NOT NULL DEFAULT '', urlString TEXT,"
        " faviconSymbol TEXT NOT NULL DEFAULT '', faviconData BLOB,"
        " favoriteTitle TEXT, favoriteURLString TEXT, favoriteFaviconSymbol TEXT, favoriteFaviconData BLOB,"
        " isFavorite INTEGER NOT NULL DEFAULT 0, isPinned INTEGER NOT NULL DEFAULT 0, folderID TEXT,"
        " spaceID TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " sortOrder REAL DEFAULT 0, lastAccessedAt INTEGER NOT NULL DEFAULT 0, hasBeenActivated INTEGER,"
        " changeSeq INTEGER, changedBy TEXT);"
        "CREATE INDEX PersistedSessionStateByID ON PersistedSessionState (id);"
        "CREATE INDEX PersistedBrowserSpaceByID ON PersistedBrowserSpace (id);"
        "CREATE INDEX PersistedBrowserFolderByID ON PersistedBrowserFolder (id);"
        "CREATE INDEX PersistedBrowserTabByID ON PersistedBrowserTab (id);" +
        std::string(ChangeLog::createTableSQL());
    // Records deleted by a window's save, so other windows drop them too.
    std::string version2 = "CREATE TABLE IF NOT EXISTS PersistedDeletion ("
                           " entity TEXT NOT NULL, id TEXT NOT NULL, changeSeq INTEGER, changedBy TEXT);"
                           "CREATE INDEX IF NOT EXISTS PersistedDeletionByID ON PersistedDeletion (id);";
    // Whether the user opened a local file in the tab, which it may then load again by itself.
    std::string version3 =
        "ALTER TABLE PersistedBrowserTab ADD COLUMN userOpenedFile INTEGER NOT NULL DEFAULT 0;";
    return {"SessionState", {version1, version2, version3}, ""};
}

DatabaseSchema history() {
    // The folded columns hold the texts as matched: case folded, without
    // diacritics (see TextFolding).
    std::string version1 =
        "CREATE TABLE PersistedHistoryVisit ("
        " id TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " title TEXT NOT NULL DEFAULT '', urlString TEXT NOT NULL DEFAULT '',"
        " tabID TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " spaceID TEXT NOT NULL DEFAULT '00000000-0000-0000-0000-000000000000',"
        " visitedAt INTEGER NOT NULL DEFAULT 0,"
        " titleFolded TEXT NOT NULL DEFAULT '', urlFolded TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX PersistedHistoryVisitByTime ON PersistedHistoryVisit (visitedAt);"
        "CREATE INDEX PersistedHistoryVisitBySpace ON PersistedHistoryVisit (spaceID, visitedAt);"
        "CREATE INDEX PersistedHistoryVisitByID ON PersistedHistoryVisit (id);" +
        std::string(ChangeLog::createTableSQL());
    // The search index over the folded columns, built for files that had none.
    std::string version2 = HistorySearchIndex::createSQL();
    // The index name serves as the derived table prefix, so a history file that lost its search
    // tables still counts as this schema's file and is not moved aside. Version 2 also fills the
    // index, as createSQL ends with a 'rebuild' from the visits already stored.
    return {"History", {version1, version2}, HistorySearchIndex::table};
}

} // namespace PersistenceSchema

// The order matters: folders before stores, stores before tokens, and the queue only after the
// tokens are set. No other thread knows this object until the queue gets its first job, which is
// why the tokens are written here without tokenMutex.
PersistenceService::Impl::Impl(Plan plan) : sync(std::move(plan.sync)) {
    const auto& workspaceFile = plan.workspaceFile;
    const auto& historyFile = plan.historyFile;
    auto mirror = [&](bool on) {
        return on ? std::optional(sync.cloudKitContainerIdentifier) : std::nullopt;
    };
    descriptions = {{workspaceFile, "SessionState", mirror(sync.syncsWorkspaceWithICloud)},
                    {historyFile, "History", mirror(sync.syncsHistoryWithICloud)}};

    // One failure ends the loop: planFor puts both files in the same folder, so a second try would
    // only log the same error again.
    for (const auto& description : descriptions) {
        std::string error;
        if (!Paths::ensureDirectory(description.file.parent_path(), &error)) {
            Log::failure("create persistence folder", error);
            break;
        }
    }

    // storeDidCommit compares these keys with the committed file's path, so symbolic links and
    // relative parts are resolved once here. weakly_canonical also accepts a file that does not
    // exist yet.
    std::error_code ignored;
    workspaceKey = std::filesystem::weakly_canonical(workspaceFile, ignored);
    historyKey = std::filesystem::weakly_canonical(historyFile, ignored);
    workspace = std::make_unique<DatabaseStore>(workspaceFile, PersistenceSchema::workspace());
    // The history grows large: its full check runs on the worker.
    history = std::make_unique<DatabaseStore>(historyFile, PersistenceSchema::history(),
                                              DatabaseStore::IntegrityCheck::deferred);
    for (DatabaseStore* store : {workspace.get(), history.get()})
        if (store->openFailure())
            reportFailure(*store->openFailure());

    // Changes older than the service are not news.
    for (auto [store, token] :
         {std::pair{workspace.get(), &workspaceToken}, std::pair{history.get(), &historyToken}}) {
        if (!store->isAvailable())
            continue;
        // Starting at the newest entry leaves out what is already in the log: if it ends at 41,
        // the first pass asks for changes after 41. The temporary lease lives until the end of the
        // statement, so the connection stays leased during the read.
        try {
            *token = ChangeLog::latestSequence(*DatabaseStore::Lease(*store));
        } catch (const SqliteFailure& failure) {
            // From the start, then: older changes are read once as news.
            Log::failure("read the change log", failure.error().description());
        }
    }

    // This only counts the index table and its three triggers in sqlite_master; it does not
    // compare the index with the visits.
    if (history->isAvailable()) {
        try {
            searchIndexUsable = HistorySearchIndex::isPresent(*DatabaseStore::Lease(*history));
        } catch (const SqliteFailure& failure) {
            // Searches scan the visits until the index check rebuilds it.
            Log::failure("check the history search index", failure.error().description());
        }
    }

    queue = std::make_unique<SerialQueue>();
    if (history->isAvailable()) {
        queue->async([this] {
            // A replaced file starts a new change log, and a token from the old one, say 500,
            // would hide the new entries numbered from 1. The failure is reported with tokenMutex
            // held, so failuresMutex is taken inside it; code that needs both must keep this
            // order.
            if (auto failure = history->checkIntegrity()) {
                std::lock_guard lock(tokenMutex);
                historyToken = 0; // a fresh change log
                reportFailure(*failure);
            }
        });
        scheduleSearchIndexCheck();
    }
    // Taken after both stores are opened and migrated, so that those writes do not look like
    // another program's commit at the first timer check.
    filesStamp = storeFilesStamp(workspaceFile, historyFile);
    watchForOtherPrograms();
    // Registered last, because from here on a commit on another thread may call
    // scheduleForwarding, which needs the queue.
    std::lock_guard lock(registryMutex);
    registry().push_back(this);
}

// Runs one timer shot at a time, and each shot sets up the next. This service's own commits change
// the stamp too; the pass they cause finds only localAuthor in the log and posts nothing.
void PersistenceService::Impl::watchForOtherPrograms() {
    // The service goes away on the main loop only, where the timer runs.
    Scheduler::mainLoop()->schedule(Seconds(otherProgramCheckSeconds), [this, alive = lifetime.observer()] {
        // The callback may outlive the service, so nothing of this object is touched before the
        // check; returning here also ends the chain of timers.
        if (!alive.isAlive())
            return;
        auto stamp = storeFilesStamp(descriptions[0].file, descriptions[1].file);
        if (stamp != filesStamp) {
            filesStamp = std::move(stamp);
            scheduleForwarding();
        }
        watchForOtherPrograms();
    });
}

// Logs the failure, stores a copy for storeFailures() and posts storeDidFail. The copy is stored
// first, so an observer of the notification finds it in the list.
void PersistenceService::Impl::reportFailure(const StoreFailure& failure) {
    std::string description = failure.description();
    nlohmann::json info = {{"store", failure.storeName},
                           {"file", failure.file.string()},
                           {"description", description},
                           {"readOnly", failure.openedReadOnly}};
    if (failure.movedAsideTo)
        info["movedAsideTo"] = failure.movedAsideTo->string();
    Log::failure("load Core Data store", description);
    {
        std::lock_guard lock(failuresMutex);
        failures.push_back(failure);
    }
    postOnMainLoopLater(storeDidFail, std::move(info));
}

// Gives a store that could not be written another chance before each write; reopenForWriting
// limits the real attempts to one a second. The lease is returned even if the store is still only
// readable, and its write transactions are then refused. A Lease cannot be copied, so it is built
// directly in the caller's object and ends with it.
DatabaseStore::Lease PersistenceService::Impl::connectionForWriting(DatabaseStore& store) {
    bool reopened = false;
    store.reopenForWriting(&reopened);
    if (reopened) {
        Log::info("persistence", "The " + store.storeName() + " store can be written again.");
        {
            std::lock_guard lock(failuresMutex);
            // Only failures that left the file in place are resolved by reopening. An entry with
            // movedAsideTo tells of a damaged file that was replaced, which being writable again
            // does not undo.
            for (auto& failure : failures)
                if (failure.storeName == store.storeName() && !failure.movedAsideTo)
                    failure.resolved = true;
        }
        postOnMainLoopLater(storeDidRecover, {{"store", store.storeName()}});
    }
    return DatabaseStore::Lease(store);
}

PersistenceService::Impl::~Impl() {
    {
        // Leaving the registry first means no other service's commit can schedule work on this one
        // while it goes away. The lock is released before the queue is emptied, because a pending
        // write that commits takes registryMutex itself and would otherwise wait forever.
        std::lock_guard lock(registryMutex);
        std::erase(registry(), this);
    }
    queue.reset(); // writes what is pending
}

// Any name other than exactly "History" gives the session store.
DatabaseStore* PersistenceService::Impl::store(const std::string& configuration) const {
    return configuration == "History" ? history.get() : workspace.get();
}

// The key must be resolved like workspaceKey and historyKey, or no service matches. Holding the
// lock throughout keeps the services alive, since a destructor needs it to leave the list; the
// work under it is short, as scheduleForwarding only queues a job.
void PersistenceService::Impl::storeDidCommit(const std::filesystem::path& key) {
    std::lock_guard lock(registryMutex);
    for (Impl* service : registry())
        if (service->workspaceKey == key || service->historyKey == key)
            service->scheduleForwarding();
}

// Many commits share one pass: if five arrive before the queued job starts, the first sets the
// flag and queues it, and the other four return at once.
void PersistenceService::Impl::scheduleForwarding() {
    if (forwardingScheduled.exchange(true))
        return;
    queue->async([this] { forwardRemoteChangeIfForeign(); });
}

void PersistenceService::Impl::forwardRemoteChangeIfForeign() {
    // Cleared before the logs are read, not after: a commit that lands during the read can then
    // queue another pass, where otherwise its change could go unnoticed until the next one.
    forwardingScheduled = false;
    std::set<std::string> foreignAuthors;
    bool unreadable = false;
    for (auto [store, token] :
         {std::pair{workspace.get(), &workspaceToken}, std::pair{history.get(), &historyToken}}) {
        if (!store->isAvailable())
            continue;
        std::int64_t after;
        {
            // The token is copied so that the lock is not held while the database is read.
            std::lock_guard lock(tokenMutex);
            after = *token;
        }
        try {
            ChangeLog::Changes changes = ChangeLog::changesAfter(*DatabaseStore::Lease(*store), after);
            // A gap means entries are gone from the log, so their authors cannot be known; the
            // entries that are left are still read and move the token on.
            unreadable = unreadable || changes.hasGap;
            for (const auto& entry : changes.entries)
                if (entry.author != localAuthor)
                    foreignAuthors.insert(entry.author);
            if (!changes.entries.empty()) {
                // With the token at 41 and entries 42 to 44, it becomes 44. This relies on the
                // entries being in ascending order, as only the last one is looked at; max keeps
                // the token from going back.
                std::lock_guard lock(tokenMutex);
                *token = std::max(*token, changes.entries.back().sequence);
            }
        } catch (const SqliteFailure&) {
            // The loop goes on, so a failure in one store does not hide changes in the other.
            unreadable = true;
        }
    }
    // This case comes first even if some foreign authors were found: their list would be
    // incomplete, so the notification is posted without one.
    if (unreadable) {
        // Missed or unreadable changes count as changes made elsewhere.
        postOnMainLoopLater(remoteStoreDidChange, nullptr);
    } else if (!foreignAuthors.empty()) {
        postOnMainLoopLater(
            remoteStoreDidChange,
            {{"authors", std::vector<std::string>(foreignAuthors.begin(), foreignAuthors.end())}});
    }
}

// --- PersistenceService ------------------------------------------------------

std::string PersistenceService::sanitizedTestStoreID(std::string_view id) {
    // Replaces byte by byte and keeps the length: "a/b.c" becomes "a-b-c", and a letter of two
    // UTF-8 bytes becomes two dashes. With no slash or dot left, an id that is not empty names one
    // folder directly below its parent.
    std::string out(id);
    for (char& c : out) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed)
            c = '-';
    }
    return out;
}

namespace {

// Only the folder and stem of storeURL are used: "/tmp/Orvane.sqlite" gives
// "/tmp/Orvane-Session.sqlite" and "/tmp/Orvane-History.sqlite", and the named file itself is not
// opened.
PersistenceService::Plan planFor(const std::optional<std::filesystem::path>& storeURL,
                                 PersistenceSyncConfiguration sync) {
    if (!storeURL)
        return {Paths::applicationSupportDirectory() / "OrvaneSession.sqlite",
                Paths::applicationSupportDirectory() / "OrvaneHistory.sqlite", std::move(sync)};
    auto folder = storeURL->parent_path();
    auto name = storeURL->stem().string();
    return {folder / (name + "-Session.sqlite"), folder / (name + "-History.sqlite"), std::move(sync)};
}

} // namespace

PersistenceService PersistenceService::makeSharedService() {
    return PersistenceService(planSharedService());
}

// Under UI tests the files go to a temporary folder named by the test's id and sync is local only.
// Without an id a random one is used, so such runs do not share data.
PersistenceService::Plan PersistenceService::planSharedService() {
    if (!Paths::isUITesting())
        return planFor(std::nullopt, PersistenceSyncConfiguration::current());
    // An empty id would name the parent folder itself.
    std::string id = environment(testStoreIDVariable);
    if (id.empty())
        id = Uuid::random().string();
    auto folder = Paths::temporaryDirectory() / "OrvaneUITests" / sanitizedTestStoreID(id);
    // Runs before the plan is used to open a store, so each launch starts empty. A test that
    // relaunches and expects its earlier data has to set the variable to "1" and pass the same id.
    if (environment(testStorePreservedVariable) != "1") {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return planFor(folder / "Orvane.sqlite", PersistenceSyncConfiguration::localOnly());
}

PersistenceService::PersistenceService(std::optional<std::filesystem::path> storeURL,
                                       PersistenceSyncConfiguration syncConfiguration)
    : PersistenceService(planFor(storeURL, std::move(syncConfiguration))) {}

PersistenceService::PersistenceService(Plan plan) : impl_(std::make_shared<Impl>(std::move(plan))) {}

const PersistenceSyncConfiguration& PersistenceService::syncConfiguration() const {
    return impl_->sync;
}

bool PersistenceService::usesCloudKitContainer() const {
    return impl_->sync.syncsWorkspaceWithICloud || impl_->sync.syncsHistoryWithICloud;
}

const std::vector<PersistenceService::StoreDescription>& PersistenceService::storeDescriptions() const {
    return impl_->descriptions;
}

// Returns a copy made under the lock, as the queue may add a failure while the caller goes through
// the list.
std::vector<StoreFailure> PersistenceService::storeFailures() const {
    std::lock_guard lock(impl_->failuresMutex);
    return impl_->failures;
}

std::optional<PersistenceService::HistoryWriteFailure> PersistenceService::historyWriteFailure() const {
    std::lock_guard lock(impl_->pendingMutex);
    return impl_->historyFailure;
}

void PersistenceService::waitForPendingWrites() const {
    // Change checks that writes schedule join the same queue, so they are
    // done too.
    impl_->queue->waitUntilIdle();
}

// Only queues the check, or joins one already queued, and returns; the result arrives as a
// remoteStoreDidChange notification.
void PersistenceService::checkForRemoteChanges() const {
    impl_->scheduleForwarding();
}

// Writes what is pending, then moves both logs into their database files. It blocks the caller
// until the queue is idle.
void PersistenceService::Impl::checkpoint() {
    {
        // Visits kept after a failed write get one more try.
        std::lock_guard lock(pendingMutex);
        if (!pendingVisits.empty() || !pendingTitles.empty())
            schedulePendingWrite();
    }
    // pendingMutex has been released by now; holding it while waiting would block any queued job
    // that needs it, and the wait would not end.
    queue->waitUntilIdle();
    for (DatabaseStore* store : {workspace.get(), history.get()}) {
        if (!store->isAvailable() || store->isReadOnly())
            continue;
        try {
            // TRUNCATE copies the write-ahead log into the database file and cuts the log to zero
            // bytes. This writes to the file, which is why stores that can only be read are
            // skipped above.
            DatabaseStore::Lease(*store)->execute("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const SqliteFailure& failure) {
            Log::failure("write the database file " + store->file().filename().string(),
                         failure.error().description());
        }
    }
}

void PersistenceService::checkpoint() const {
    impl_->checkpoint();
}

void PersistenceService::checkpointEveryService() {
    // Not under the lock: a write that finishes meanwhile takes it to tell
    // the others. Services go away on the main loop only, as this runs.
    std::vector<Impl*> services;
    {
        std::lock_guard lock(registryMutex);
        services = registry();
    }
    // The services are handled one after another, each waiting for its own queue, so the caller is
    // blocked for the sum of them.
    for (Impl* service : services)
        service->checkpoint();
}

} // namespace orvane
