#include "stores/BrowserStore.h"

#include <cmath>

namespace orvane {

void BrowserStore::handleActiveTabChange(const std::optional<Uuid>& previousTabID) {
    const auto current = activeTabID();
    // Showing the tab again lifts its dismissal.
    if (dismissedMiniPlayerTabID() && current == dismissedMiniPlayerTabID())
        dismissedMiniPlayerTabID.set(std::nullopt);
    pendingMiniPlayerSummon_ = std::nullopt;
    if (previousTabID) {
        auto floating = floatingMiniPlayerTab();
        if (floating && floating->id == *previousTabID) {
            auto state = mediaStates().find(*previousTabID);
            pendingMiniPlayerSummon_ = MiniPlayerSummonContext{
                state == mediaStates().end() ? std::nullopt : state->second.pageVideoFrame};
        }
    }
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
            assign(retainedPausedMiniPlayerTabID, std::nullopt);
        }
        // The same controller playing on keeps a retention: a report the page
        // posted just before the mini player paused it would otherwise lift
        // it, and the pause would then close the mini player.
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

std::optional<BrowserTab> BrowserStore::mediaControllerTab() const {
    const auto id = mediaControllerTabID();
    if (!id)
        return std::nullopt;
    auto index = tabIndex(*id);
    if (!index)
        return std::nullopt;
    return tabs()[*index];
}

std::optional<BrowserTab> BrowserStore::backgroundMediaControllerTab() const {
    auto tab = mediaControllerTab();
    if (!tab || tab->id == activeTabID() || displayedSplitTabIDs().contains(tab->id))
        return std::nullopt;
    return tab;
}

std::optional<BrowserTab> BrowserStore::floatingMiniPlayerTab() const {
    auto tab = backgroundMediaControllerTab();
    if (!tab || tab->id == dismissedMiniPlayerTabID())
        return std::nullopt;
    auto state = mediaStates().find(tab->id);
    if (state == mediaStates().end() || !state->second.isMiniPlayerEligible)
        return std::nullopt;
    if (!state->second.isPlaying && retainedPausedMiniPlayerTabID() != tab->id)
        return std::nullopt;
    return tab;
}

std::optional<TabMediaState> BrowserStore::floatingMiniPlayerState() const {
    auto tab = floatingMiniPlayerTab();
    if (!tab)
        return std::nullopt;
    auto state = mediaStates().find(tab->id);
    if (state == mediaStates().end())
        return std::nullopt;
    return state->second;
}

void BrowserStore::beginMiniPlayerReturn(const Uuid& tabID, AccessTime accessTime) {
    pendingMiniPlayerReturnTabID_ = tabID;
    // Keeps the tab floating should its video pause while the return runs.
    retainedPausedMiniPlayerTabID.set(tabID);
    std::optional<Rect> targetFrame;
    if (auto state = mediaStates().find(tabID); state != mediaStates().end())
        targetFrame = state->second.pageVideoFrame;
    const auto rememberedActiveTabID = activeTabID();
    auto alive = lifetimeToken();
    webCoordinator_->prepareMiniPlayerReturn(
        tabID, [this, alive, tabID, accessTime, targetFrame, rememberedActiveTabID](Image snapshot) {
            // Any switch made meanwhile went through performSwitchTab, which
            // cleared the pending return.
            if (!alive.isAlive() || activeTabID() != rememberedActiveTabID ||
                pendingMiniPlayerReturnTabID_ != tabID)
                return;
            auto floating = floatingMiniPlayerTab();
            if (!floating || floating->id != tabID || miniPlayerReturn()) {
                performSwitchTab(tabID, accessTime);
                return;
            }
            miniPlayerReturn.set(MiniPlayerReturnContext{tabID, accessTime == AccessTime::update,
                                                         std::move(snapshot), targetFrame});
        });
}

void BrowserStore::finishMiniPlayerReturn() {
    auto context = miniPlayerReturn();
    if (!context)
        return;
    dismissedMiniPlayerTabID.set(std::nullopt);
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    performSwitchTab(context->tabID, context->updatesAccessTime ? AccessTime::update : AccessTime::keep);
    miniPlayerReturn.set(std::nullopt);
}

void BrowserStore::consumeMiniPlayerSummon() {
    pendingMiniPlayerSummon_ = std::nullopt;
}

void BrowserStore::focusMediaTab() {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    dismissedMiniPlayerTabID.set(std::nullopt);
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    switchTab(*controller, AccessTime::update);
}

void BrowserStore::toggleMiniPlayerPlayback() {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    // Pausing from the mini player keeps it up; the next playing report lifts this.
    retainedPausedMiniPlayerTabID.set(controller);
    webCoordinator_->toggleMediaPlayback(*controller);
}

void BrowserStore::seekMediaBy(double offsetSeconds) {
    if (const auto controller = mediaControllerTabID())
        webCoordinator_->seekMediaBy(*controller, offsetSeconds);
}

void BrowserStore::seekMediaTo(double seconds) {
    const auto controller = mediaControllerTabID();
    if (controller && std::isfinite(seconds))
        webCoordinator_->seekMediaTo(*controller, seconds);
}

void BrowserStore::minimizeMiniPlayer() {
    hideMiniPlayer(MediaPlayback::keep);
}

void BrowserStore::dismissMiniPlayer() {
    hideMiniPlayer(MediaPlayback::pause);
}

void BrowserStore::hideMiniPlayer(MediaPlayback playback) {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    if (playback == MediaPlayback::pause)
        webCoordinator_->pauseMediaPlayback(*controller);
    // The controller stays, so seeking and playing still reach the tab.
    dismissedMiniPlayerTabID.set(controller);
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    webCoordinator_->detachMiniPlayerWebView(*controller);
}

} // namespace orvane
