// Storage failures the window shows: the databases' open failures (a file
// kept aside, a store only readable or not opened at all) and failing saves.

#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"

namespace orvane {

void BrowserStore::configureStorageNotices() {
    if (!persistenceService_)
        return;
    storeFailureConnection_ = NotificationCenter::defaultCenter().observe(
        PersistenceService::storeDidFail, [this](const Notification&) { refreshStorageNotices(); });
    saveFailureConnection_ = sessionSaveFailure.signalChanged().connect([this] {
        // Once saving works again, the next failure is news.
        if (!sessionSaveFailure())
            isSaveFailureDismissed_ = false;
        refreshStorageNotices();
    });
    refreshStorageNotices();
}

void BrowserStore::refreshStorageNotices() {
    std::vector<std::string> notices;
    if (persistenceService_) {
        const auto failures = persistenceService_->storeFailures();
        for (std::size_t index = dismissedStoreFailureCount_; index < failures.size(); ++index)
            notices.push_back(failures[index].description());
    }
    if (sessionSaveFailure() && !isSaveFailureDismissed_)
        notices.push_back(tr("Changes in this window could not be saved. {problem}",
                             {{"problem", sessionSaveFailure()->description()}}));
    if (notices != storageNotices())
        storageNotices.set(std::move(notices));
}

void BrowserStore::dismissStorageNotices() {
    if (persistenceService_)
        dismissedStoreFailureCount_ = persistenceService_->storeFailures().size();
    isSaveFailureDismissed_ = sessionSaveFailure().has_value();
    refreshStorageNotices();
}

} // namespace orvane
