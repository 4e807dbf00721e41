// The media reports of the window's pages; the mini player that follows
// them is the window's MiniPlayerModel.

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

void BrowserStore::forgetMediaState(const Uuid& tabID) {
    if (mediaStates().contains(tabID))
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    mediaStateForgotten_.emit(tabID);
}

void BrowserStore::updateMediaState(const Uuid& tabID, const TabMediaState& state) {
    // Reports of closed tabs are dropped.
    if (!tabIndex(tabID))
        return;
    const auto previous = mediaStates().find(tabID);
    const bool known = previous != mediaStates().end();
    if (state.hasMedia) {
        TabMediaState stored = state;
        if (!stored.pageVideoFrame && known)
            stored.pageVideoFrame = previous->second.pageVideoFrame;
        // A playing page reports every second; an unchanged report stays quiet.
        if (!known || previous->second != stored)
            mediaStates.modify([&](auto& states) { states[tabID] = stored; });
    } else if (known) {
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    }
    mediaStateReported_.emit(tabID, state);
}

void BrowserStore::toggleMediaMute(const Uuid& tabID) {
    webCoordinator_->toggleMediaMute(tabID);
}

} // namespace orvane
