// Storage failures the window shows: a preferences file that could not be
// read, the databases' open failures (a file kept aside, a store only
// readable or not opened at all), failing saves and history visits not
// written. A store that can be written again takes its notice away.

#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"

namespace orvane {

// The observers only trigger a refresh and pass nothing on from the notification, because
// refreshStorageNotices reads the state afresh. A failure and a recovery can therefore share the
// same handler.
void BrowserStore::configureStorageNotices() {
    if (persistenceService_) {
        storeFailureConnection_ = NotificationCenter::defaultCenter().observe(
            PersistenceService::storeDidFail, [this](const Notification&) { refreshStorageNotices(); });
        storeRecoveryConnection_ = NotificationCenter::defaultCenter().observe(
            PersistenceService::storeDidRecover, [this](const Notification&) { refreshStorageNotices(); });
    }
    // One failure replaced by another without a successful save in between stays dismissed, since
    // only an empty sessionSaveFailure resets the flag.
    saveFailureConnection_ = sessionSaveFailure.signalChanged().connect([this] {
        // Once saving works again, the next failure is news.
        if (!sessionSaveFailure())
            isSaveFailureDismissed_ = false;
        refreshStorageNotices();
    });
    // The preferences problem has no signal here, and a store may have failed before the observers
    // were connected. This first pass picks up both.
    refreshStorageNotices();
}

// Builds the whole list again from the current state, in a fixed order: preferences, stores,
// history, session saves. A notice goes away because its cause is no longer found, not because
// something removes it.
void BrowserStore::refreshStorageNotices() {
    std::vector<std::string> notices;
    if (const auto& problem = preferences_->loadProblem(); problem && !isPreferencesNoticeDismissed_) {
        const TextArgument reason{"reason", problem->reason};
        notices.push_back(
            problem->keptAs
                ? tr("Preferences: the settings file could not be read. It was kept as {path}, and Orvane "
                     "started with its default settings.",
                     {{"path", problem->keptAs->string()}})
                : tr("Preferences: the settings file could not be read, nor kept aside ({reason}). Orvane "
                     "started with its default settings.",
                     {reason}));
    }
    if (persistenceService_) {
        const auto failures = persistenceService_->storeFailures();
        // The dismissed count serves as a start index. With 2 dismissed and 3 recorded, only index
        // 2 is looked at, so this relies on failures keeping their positions and new ones joining
        // at the end.
        for (std::size_t index = dismissedStoreFailureCount_; index < failures.size(); ++index)
            if (!failures[index].resolved)
                notices.push_back(failures[index].description());
        // Dismissal is tied to the episode, so changing counts within a dismissed episode do not
        // bring the notice back, while another episode does.
        if (const auto history = persistenceService_->historyWriteFailure();
            history && history->episode != dismissedHistoryFailureEpisode_) {
            const std::string problem = history->error.description();
            std::string text = tr("History visits could not be saved. {problem}", {{"problem", problem}});
            if (history->waitingVisits > 0)
                text += " " + trn("{count} visit is kept and saved once writing works again.",
                                  "{count} visits are kept and saved once writing works again.",
                                  static_cast<long long>(history->waitingVisits));
            if (history->lostVisits > 0)
                text += " " + trn("{count} visit was lost.", "{count} visits were lost.",
                                  static_cast<long long>(history->lostVisits));
            notices.push_back(std::move(text));
        }
    }
    if (sessionSaveFailure() && !isSaveFailureDismissed_)
        notices.push_back(tr("Changes in this window could not be saved. {problem}",
                             {{"problem", sessionSaveFailure()->description()}}));
    if (notices != storageNotices())
        storageNotices.set(std::move(notices));
}

// Marks what is present now as seen and lets the refresh drop it. Where there is no problem the
// flag becomes false, so a later one still shows.
void BrowserStore::dismissStorageNotices() {
    isPreferencesNoticeDismissed_ = preferences_->loadProblem().has_value();
    if (persistenceService_) {
        // Resolved failures count too, because refreshStorageNotices uses this number as an index
        // into the full list.
        dismissedStoreFailureCount_ = persistenceService_->storeFailures().size();
        if (const auto history = persistenceService_->historyWriteFailure())
            dismissedHistoryFailureEpisode_ = history->episode;
    }
    isSaveFailureDismissed_ = sessionSaveFailure().has_value();
    refreshStorageNotices();
}

} // namespace orvane
