#include "stores/BrowserStore.h"

namespace orvane {
namespace {

// Width of the page image the return animation starts from.
constexpr double miniPlayerSnapshotWidth = 640;

} // namespace

void BrowserStore::handleActiveTabChange(const std::optional<Uuid>& previousTabID) {
    const auto current = activeTabID();
    if (previousTabID)
        webCoordinator_->requestMediaState(*previousTabID);
    if (current)
        webCoordinator_->probeReaderAvailability(*current);
}

void BrowserStore::forgetMediaState(const Uuid& tabID) {
    if (mediaStates().contains(tabID))
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    if (mediaControllerTabID() == tabID)
        mediaControllerTabID.set(std::nullopt);
}

void BrowserStore::updateMediaState(const Uuid& tabID, const TabMediaState& state) {
    // Reports of closed tabs are dropped.
    if (!tabIndex(tabID))
        return;
    // A playing page reports every second; unchanged fields stay quiet.
    auto assign = [](Published<std::optional<Uuid>>& field, const std::optional<Uuid>& value) {
        if (field() != value)
            field.set(value);
    };
    const auto previous = mediaStates().find(tabID);
    const bool known = previous != mediaStates().end();
    if (state.hasMedia) {
        TabMediaState stored = state;
        if (!stored.pageVideoFrame && known)
            stored.pageVideoFrame = previous->second.pageVideoFrame;
        if (!known || previous->second != stored)
            mediaStates.modify([&](auto& states) { states[tabID] = stored; });
    } else if (known) {
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    }

    if (state.isPlaying && state.isMiniPlayerEligible) {
        if (mediaControllerTabID() != tabID) {
            if (auto previous = mediaControllerTabID())
                webCoordinator_->detachMiniPlayerWebView(*previous);
            assign(dismissedMiniPlayerTabID, std::nullopt);
        }
        assign(retainedPausedMiniPlayerTabID, std::nullopt);
        assign(mediaControllerTabID, tabID);
        return;
    }
    // A report of any other tab never touches the controller.
    if (mediaControllerTabID() != tabID)
        return;
    // A paused mini player the user asked to keep stays up.
    if (state.hasMedia && !state.isPlaying && state.isMiniPlayerEligible &&
        retainedPausedMiniPlayerTabID() == tabID)
        return;
    assign(mediaControllerTabID, std::nullopt);
    assign(dismissedMiniPlayerTabID, std::nullopt);
    assign(retainedPausedMiniPlayerTabID, std::nullopt);
    webCoordinator_->detachMiniPlayerWebView(tabID);
}

void BrowserStore::toggleMediaMute(const Uuid& tabID) {
    webCoordinator_->toggleMediaMute(tabID);
}

std::optional<BrowserTab> BrowserStore::floatingMiniPlayerTab() const {
    // The mini player appears only through the media rules, which are not wired up yet.
    return std::nullopt;
}

void BrowserStore::beginMiniPlayerReturn(const Uuid& tabID, AccessTime accessTime) {
    pendingMiniPlayerReturnTabID_ = tabID;
    auto alive = lifetimeToken();
    webCoordinator_->snapshotImage(
        tabID, miniPlayerSnapshotWidth, [this, alive, tabID, accessTime](Image snapshot) {
            if (!alive.isAlive() || pendingMiniPlayerReturnTabID_ != tabID)
                return;
            auto floating = floatingMiniPlayerTab();
            if (floating && floating->id == tabID && !miniPlayerReturn()) {
                miniPlayerReturn.set(
                    MiniPlayerReturnContext{tabID, accessTime == AccessTime::update, snapshot, {}});
                return;
            }
            performSwitchTab(tabID, accessTime);
        });
}

} // namespace orvane
