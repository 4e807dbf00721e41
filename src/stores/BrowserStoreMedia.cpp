// The store's part in the pages' media: asking for reports when the shown
// tab changes, and muting. The reports are the window's PageStateModel's and
// MiniPlayerModel's.

#include "stores/BrowserStore.h"

namespace orvane {

void BrowserStore::handleActiveTabChange(const std::optional<Uuid>& previousTabID) {
    const auto current = activeTabID();
    if (previousTabID && !displayedSplitTabIDs().contains(*previousTabID) && tabIndex(*previousTabID))
        webCoordinator_->requestMediaState(*previousTabID);
    if (current) {
        webCoordinator_->requestMediaState(*current);
        webCoordinator_->probeReaderAvailability(*current);
    }
}

void BrowserStore::toggleMediaMute(const Uuid& tabID) {
    webCoordinator_->toggleMediaMute(tabID);
}

} // namespace orvane
