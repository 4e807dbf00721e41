// Keeping the stored workspace current: the debounced autosave, immediate
// saves, the snapshot they write and the pages brought back after launch.

#include "stores/BrowserStore.h"

#include "repositories/WorkspaceRepository.h"
#include "stores/SessionSaver.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr Seconds autosaveDelay{0.3};
// A stream of changes postpones the save by the debounce each time, but never past this.
constexpr Seconds autosaveLongestDelay{2.0};
// A failed save is tried again after this, then after twice as long each
// time, up to the longest: a disk with room again is written without waiting
// for the next change.
constexpr Seconds firstSaveRetryDelay{5.0};
constexpr Seconds longestSaveRetryDelay{60.0};

} // namespace

BrowserWindowState BrowserStore::currentSnapshot() const {
    return windowState();
}

bool BrowserStore::savesSession() const {
    // Onboarding blocks browsing but saves go on: an address handed over
    // while it shows opens a tab that must survive a quit.
    return !isPrivate_ && !isApplyingRemoteState_;
}

SessionSaver& BrowserStore::sessionSaver() {
    if (!sessionSaver_)
        sessionSaver_ = std::make_unique<SessionSaver>(workspaceRepository_);
    return *sessionSaver_;
}

void BrowserStore::saveSnapshot() {
    if (!savesSession())
        return;
    const std::uint64_t generation = ++sessionSaveGeneration_;
    auto alive = lifetime_.observer();
    sessionSaver().save(currentSnapshot(),
                        [this, alive, generation, saved = unsyncedLocalTabIDs_](const auto& result) {
                            if (alive.isAlive())
                                handleSessionSaveResult(generation, saved, result);
                        });
}

void BrowserStore::flushSession() {
    if (!savesSession())
        return;
    const std::uint64_t generation = ++sessionSaveGeneration_;
    const auto saved = unsyncedLocalTabIDs_;
    const auto result = sessionSaver().saveNow(currentSnapshot());
    handleSessionSaveResult(generation, saved, result);
}

void BrowserStore::handleSessionSaveResult(std::uint64_t generation,
                                           const std::unordered_set<Uuid>& savedLocalTabIDs,
                                           const tl::expected<void, PersistenceError>& result) {
    // A later save has already reported; this one says nothing newer.
    if (generation <= handledSessionSaveGeneration_)
        return;
    handledSessionSaveGeneration_ = generation;
    if (!result) {
        // The tabs of a failed save stay local, so a remote apply keeps them.
        sessionSaveFailure.set(result.error());
        scheduleSessionSaveRetry();
        return;
    }
    sessionSaveRetryDelay_ = firstSaveRetryDelay;
    // Tabs made after the snapshot was taken are not stored yet.
    for (const auto& id : savedLocalTabIDs)
        unsyncedLocalTabIDs_.erase(id);
    if (sessionSaveFailure())
        sessionSaveFailure.set(std::nullopt);
}

void BrowserStore::scheduleSessionSaveRetry() {
    if (sessionSaveRetry_.isPending())
        return;
    const Seconds delay = sessionSaveRetryDelay_;
    sessionSaveRetryDelay_ = std::min(delay * 2, longestSaveRetryDelay);
    auto alive = lifetime_.observer();
    sessionSaveRetry_ = scheduler_->schedule(delay, [this, alive] {
        if (alive.isAlive() && sessionSaveFailure())
            saveSnapshot();
    });
}

void BrowserStore::writePendingSession() {
    if (pendingAutosave_.isPending()) {
        pendingAutosave_.cancel();
        firstUnsavedChangeAt_.reset();
        flushSession();
    }
    waitForSessionWrites();
}

void BrowserStore::waitForSessionWrites() {
    if (sessionSaver_)
        sessionSaver_->waitUntilIdle();
}

void BrowserStore::finishSessionWritesOnClose() {
    if (pendingAutosave_.isPending() && savesSession()) {
        pendingAutosave_.cancel();
        sessionSaver().saveNow(currentSnapshot());
    }
    sessionSaver_.reset(); // finishes the writes in flight
}

void BrowserStore::configureAutosave() {
    for (auto& connection : saveConnections_)
        connection.disconnect();
    saveConnections_.clear();
    auto schedule = [this] { scheduleAutosave(); };
    // A list's write that changes no record saves nothing.
    auto scheduleForRecords = [this](const ItemChanges&) { scheduleAutosave(); };
    saveConnections_.push_back(spaces.signalItemsChanged().connect(scheduleForRecords));
    saveConnections_.push_back(folders.signalItemsChanged().connect(scheduleForRecords));
    saveConnections_.push_back(tabs.signalItemsChanged().connect(scheduleForRecords));
    saveConnections_.push_back(activeSpaceID.signalChanged().connect(schedule));
    saveConnections_.push_back(activeTabID.signalChanged().connect(schedule));
    saveConnections_.push_back(splitTabIDs.signalChanged().connect(schedule));
    saveConnections_.push_back(splitPaneRatios.signalChanged().connect(schedule));
    saveConnections_.push_back(splitLayout.signalChanged().connect(schedule));
    saveConnections_.push_back(isSplitViewEnabled.signalChanged().connect(schedule));
    // Subscribing sees the current values too, so the first save follows at once.
    schedule();
}

void BrowserStore::scheduleAutosave() {
    const Date now = scheduler_->now();
    if (!firstUnsavedChangeAt_)
        firstUnsavedChangeAt_ = now;
    const Seconds waited = std::chrono::duration_cast<Seconds>(now - *firstUnsavedChangeAt_);
    const Seconds delay = autosavesPromptly_
                              ? Seconds(0)
                              : std::clamp(autosaveLongestDelay - waited, Seconds(0), autosaveDelay);
    pendingAutosave_.cancel();
    pendingAutosave_ = scheduler_->schedule(delay, [this, alive = lifetime_.observer()] {
        if (!alive.isAlive())
            return;
        firstUnsavedChangeAt_.reset();
        autosavesPromptly_ = false;
        saveSnapshot();
    });
}

void BrowserStore::saveSessionPromptly() {
    // At the end of this main-loop turn, off the main loop where the
    // repository can: the changes of the same turn go with it.
    autosavesPromptly_ = true;
    scheduleAutosave();
}

void BrowserStore::restoreVisibleWebViews() {
    if (auto active = activeTab())
        webCoordinator_->ensureLoaded(*active);
    for (const auto& tab : activeSplitTabs())
        webCoordinator_->ensureLoaded(tab);
}

} // namespace orvane
