#pragma once

// Shared by the source files of PersistenceService; not for other code.

#include "platform/LifetimeToken.h"
#include "platform/SerialQueue.h"
#include "services/persistence/DatabaseStore.h"
#include "services/persistence/PersistenceService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace orvane {

struct PersistenceService::Impl {
    explicit Impl(Plan plan);
    ~Impl();

    DatabaseStore* store(const std::string& configuration) const;
    // After a commit to a store file (its key): every service of the process
    // that has that file reads its change log (on its worker).
    static void storeDidCommit(const std::filesystem::path& key);
    void scheduleForwarding();
    void forwardRemoteChangeIfForeign();
    // Another program on the same files (a second instance of Orvane on this
    // profile) commits nothing this process hears of: the files are looked
    // at every little while, and a change is read as any other.
    void watchForOtherPrograms();
    static constexpr double otherProgramCheckSeconds = 2.0;
    std::string filesStamp; // the store files' sizes and times when last looked at
    void writePendingVisits();
    // After a failed write: the visits and titles wait for the next one.
    void keepForNextWrite(std::vector<HistoryVisit> visits, std::vector<std::pair<Uuid, std::string>> titles,
                          const PersistenceError& error);
    void schedulePendingWrite(); // with pendingMutex held
    // Visits kept after a failed write are tried again after a while, so they
    // are written once the disk can take them, not only with the next visit.
    void scheduleRetryOfPendingWrite();
    // The history search index: checked on the worker after opening and
    // whenever a search through it fails; rebuilt when it cannot be trusted.
    void scheduleSearchIndexCheck();
    void checkSearchIndex();
    bool repairSearchIndex(SqliteConnection& db, const std::string& problem);

    PersistenceSyncConfiguration sync;
    std::vector<StoreDescription> descriptions;
    // The files as commits are matched between services, however each named them.
    std::filesystem::path workspaceKey, historyKey;
    std::unique_ptr<DatabaseStore> workspace;
    std::unique_ptr<DatabaseStore> history;
    void reportFailure(const StoreFailure& failure);
    // The store's connection for a write: a store that could not be
    // written since it was opened is tried for writing again first.
    DatabaseStore::Lease connectionForWriting(DatabaseStore& store);
    void checkpoint();

    mutable std::mutex failuresMutex;
    std::vector<StoreFailure> failures;

    std::mutex tokenMutex;
    std::int64_t workspaceToken = 0; // newest change-log entry seen per store
    std::int64_t historyToken = 0;
    std::atomic<bool> forwardingScheduled{false};
    // Searches of three characters or more go through the index while set.
    std::atomic<bool> searchIndexUsable{false};
    std::atomic<bool> searchIndexCheckScheduled{false};

    std::mutex pendingMutex;
    std::vector<HistoryVisit> pendingVisits;
    std::vector<std::pair<Uuid, std::string>> pendingTitles; // visit id, new title
    bool pendingWriteScheduled = false;
    // Visits kept for the next write after a failed one, at most this many.
    static constexpr std::size_t maximumWaitingVisits = 10000;
    std::optional<HistoryWriteFailure> historyFailure; // guarded by pendingMutex
    std::uint64_t historyFailureEpisodes = 0;
    // The retry waits this long, then twice as long each time, up to the longest.
    static constexpr double firstPendingRetryDelaySeconds = 2.0;
    static constexpr double longestPendingRetryDelaySeconds = 60.0;
    bool pendingRetryArmed = false;                                  // guarded by pendingMutex
    double pendingRetryDelaySeconds = firstPendingRetryDelaySeconds; // guarded by pendingMutex
    LifetimeToken lifetime; // for the retry's timer, which runs on the main loop

    // Last: destroyed (drained and joined) before the stores it writes to.
    std::unique_ptr<SerialQueue> queue;
};

namespace PersistenceSchema {
DatabaseSchema workspace();
DatabaseSchema history();
} // namespace PersistenceSchema

// Posts from any thread; the observers run on the main loop later.
void postOnMainLoopLater(const std::string& name, nlohmann::json userInfo);

} // namespace orvane
