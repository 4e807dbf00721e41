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

void BrowserStore::toggleMediaMute(const Uuid& tabID) { webCoordinator_->toggleMediaMute(tabID); }

std::optional<BrowserTab> BrowserStore::floatingMiniPlayerTab() const {
    // The mini player appears only through the media rules, which are not wired up yet.
    return std::nullopt;
}

void BrowserStore::beginMiniPlayerReturn(const Uuid& tabID, AccessTime accessTime) {
    pendingMiniPlayerReturnTabID_ = tabID;
    auto alive = lifetimeToken();
    webCoordinator_->snapshotImage(tabID, miniPlayerSnapshotWidth, [this, alive, tabID, accessTime](Image snapshot) {
        if (!alive.isAlive() || pendingMiniPlayerReturnTabID_ != tabID)
            return;
        auto floating = floatingMiniPlayerTab();
        if (floating && floating->id == tabID && !miniPlayerReturn()) {
            miniPlayerReturn.set(MiniPlayerReturnContext{tabID, accessTime == AccessTime::update, snapshot, {}});
            return;
        }
        performSwitchTab(tabID, accessTime);
    });
}

} // namespace orvane
