#pragma once

#include "models/BrowserWindowState.h"
#include "models/HistoryVisit.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "models/WorkspaceChanges.h"
#include "platform/Date.h"
#include "services/persistence/ChangeAuthor.h"
#include "services/persistence/DatabaseStore.h"
#include "services/persistence/PersistenceError.h"
#include "services/persistence/PersistenceSyncConfiguration.h"

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvane {

// The program's two local databases: the workspace store (the saved window
// state with its Spaces, folders and tabs) and the history store. Copies share
// the stores. Every write leaves a change-log entry with its author; when an
// entry by another author than the program's own local writes appears (a
// window's save, a change mirrored in), remoteStoreDidChange is posted on the
// main loop.
class PersistenceService {
public:
    static constexpr const char* remoteStoreDidChange = "Orvane.PersistenceService.RemoteStoreDidChange";
    // Posted on the main loop when a store could not be opened, was damaged
    // or is only readable; userInfo: "store", "file", "description",
    // "readOnly" and, when the file was kept aside, "movedAsideTo".
    static constexpr const char* storeDidFail = "Orvane.PersistenceService.StoreDidFail";
    // Posted on the main loop when a store that failed to open could be
    // opened for writing after all, or history visits that could not be
    // written have been; userInfo: "store".
    static constexpr const char* storeDidRecover = "Orvane.PersistenceService.StoreDidRecover";
    // The author of every write that is not a window's workspace save.
    static constexpr const char* localAuthor = "app.orvane.Orvane.local";

    static constexpr const char* uiTestingVariable = "ORVANE_UI_TESTING";
    static constexpr const char* testStoreIDVariable = "ORVANE_UI_TESTING_STORE_ID";
    static constexpr const char* testStorePreservedVariable = "ORVANE_UI_TESTING_PRESERVES_STORE";

    struct StoreDescription {
        std::filesystem::path file;
        std::string configuration; // "SessionState" or "History"
        // Present when the store is mirrored to the cloud container.
        std::optional<std::string> cloudKitContainerIdentifier;
    };

    // Test mode ("ORVANE_UI_TESTING" is "1"): stores in a folder of their own
    // below the temporary directory, emptied first unless preserved, never
    // synced. Otherwise the standard files with the current sync settings.
    static PersistenceService makeSharedService();
    // The same in two steps, for opening the databases on a worker: where
    // the files are and how they sync, read from the environment and the
    // preferences (test mode: its folder emptied) on the calling thread;
    // then the opening, which reads neither.
    struct Plan {
        std::filesystem::path workspaceFile, historyFile;
        PersistenceSyncConfiguration sync;
    };
    static Plan planSharedService();
    explicit PersistenceService(Plan plan);
    // A test-store id as a folder name: only letters, digits, "-" and "_"
    // survive (anything else becomes "-"), so it never leaves its folder.
    static std::string sanitizedTestStoreID(std::string_view id);

    // Without a store URL the files are OrvaneSession.sqlite and
    // OrvaneHistory.sqlite in the application-support folder; with one they
    // are "<name>-Session.sqlite" and "<name>-History.sqlite" beside it.
    explicit PersistenceService(
        std::optional<std::filesystem::path> storeURL = std::nullopt,
        PersistenceSyncConfiguration syncConfiguration = PersistenceSyncConfiguration::current());

    const PersistenceSyncConfiguration& syncConfiguration() const;
    bool syncsWorkspaceWithICloud() const { return syncConfiguration().syncsWorkspaceWithICloud; }
    // The cloud-capable container is used when either store is mirrored.
    bool usesCloudKitContainer() const;
    const std::vector<StoreDescription>& storeDescriptions() const;
    // Stores that failed to open or were found damaged (each logged and
    // posted when found); those opened for writing later are resolved.
    std::vector<StoreFailure> storeFailures() const;

    // History visits that could not be written: they wait (up to a limit,
    // beyond which the oldest are lost) and go with the next write.
    struct HistoryWriteFailure {
        PersistenceError error;
        std::size_t waitingVisits = 0;
        std::size_t lostVisits = 0;
        std::uint64_t episode = 0; // counts the times writing began to fail
    };
    // Present from a failed write until one succeeds with nothing lost.
    std::optional<HistoryWriteFailure> historyWriteFailure() const;

    // --- workspace -------------------------------------------------------
    // Nil when nothing is saved or it cannot be read (logged). Deletions, when
    // asked for, receive the ids of records deleted by recent saves. With a
    // window id, the active Space, tab and split group are that window's own
    // when it saved them (else those of the last window that saved);
    // ownSelectionFound tells which.
    std::optional<BrowserWindowState> loadState(WorkspaceDeletions* deletions = nullptr,
                                                std::string_view windowID = {},
                                                bool* ownSelectionFound = nullptr) const;
    // Writes the whole state: every row the state no longer holds is deleted.
    // Failures are logged and handed back.
    tl::expected<void, PersistenceError> saveState(const BrowserWindowState& state,
                                                   const ChangeAuthor* author = nullptr) const;
    // Writes only what a window changed (state is the whole of it, for the
    // references its records make): rows other windows wrote stay as they are.
    // A window id keeps the window's own selection beside the shared one.
    tl::expected<void, PersistenceError> saveChanges(const BrowserWindowState& state,
                                                     const WorkspaceChanges& changes,
                                                     const ChangeAuthor* author,
                                                     std::string_view windowID = {}) const;

    // --- history ---------------------------------------------------------
    // Returns at once with the id the visit gets; the visit is written on
    // the service's worker.
    Uuid recordVisit(const std::string& title, const Url& url, const Uuid& tabID, const Uuid& spaceID,
                     Date visitedAt) const;
    // Gives a recorded visit the title its page reported after it was
    // recorded. Returns at once; written after the visit itself.
    void retitleVisit(const Uuid& id, const std::string& title) const;
    // Newest matching visits, one per address, at most limit.
    std::vector<HistoryVisit> recentHistory(std::string_view matching, std::optional<Uuid> spaceID,
                                            int limit) const;
    // One page of matching visits, newest first; a failed read is logged and
    // handed back.
    tl::expected<std::vector<HistoryVisit>, PersistenceError>
    readHistory(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) const;
    // The same page, empty when the read fails.
    std::vector<HistoryVisit> history(std::string_view matching, std::optional<Uuid> spaceID, int limit,
                                      int offset) const;
    tl::expected<void, PersistenceError> deleteHistory(const std::unordered_set<Uuid>& ids) const;
    tl::expected<void, PersistenceError> deleteHistory(std::optional<Date> visitedAfter,
                                                       std::optional<Uuid> spaceID) const;

    // Blocks until recorded visits are written and change checks have run.
    void waitForPendingWrites() const;
    // Reads the change logs for changes made elsewhere now (changes written
    // through any service of this process trigger it by themselves).
    void checkForRemoteChanges() const;
    // Writes what is pending and folds the write-ahead logs back into the
    // database files, so that each file holds everything on its own.
    void checkpoint() const;
    // The same for every service of the process; for the end of a run.
    static void checkpointEveryService();

    struct Impl;

private:
    tl::expected<void, PersistenceError> writeState(const BrowserWindowState& state,
                                                    const WorkspaceChanges* changes,
                                                    const ChangeAuthor* author,
                                                    std::string_view windowID) const;

    std::shared_ptr<Impl> impl_;
};

} // namespace orvane
