// Workspace changes made elsewhere (another window's save, a mirrored change)
// applied to this window, and the two switches for cloud sync.

#include "stores/BrowserStore.h"

#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "repositories/WorkspaceRepository.h"
#include "services/persistence/ChangeAuthor.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "services/persistence/PersistenceService.h"
#include "services/persistence/SyncPreferences.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace orvane {
namespace {

constexpr Seconds remoteApplyDelay{0.25};

// Only this window's own saves: nothing to apply.
bool isOnlyFrom(const Notification& notification, const std::string& author) {
    if (author.empty() || !notification.userInfo.is_object())
        return false;
    auto authors = notification.userInfo.find("authors");
    if (authors == notification.userInfo.end() || !authors->is_array() || authors->empty())
        return false;
    return std::all_of(authors->begin(), authors->end(), [&](const nlohmann::json& a) {
        return a.is_string() && a.get<std::string>() == author;
    });
}

} // namespace

std::optional<Uuid> BrowserStore::spaceTakingOverFrom(const Uuid& goneID,
                                                      const std::vector<BrowserSpace>& staying) const {
    auto stays = [&](const BrowserSpace& space) {
        return std::any_of(staying.begin(), staying.end(),
                           [&](const BrowserSpace& s) { return s.id == space.id; });
    };
    const auto& list = spaces();
    auto gone = std::find_if(list.begin(), list.end(), [&](const BrowserSpace& s) { return s.id == goneID; });
    if (gone == list.end() || stays(*gone))
        return std::nullopt;
    if (auto after = std::find_if(std::next(gone), list.end(), stays); after != list.end())
        return after->id;
    auto before = std::find_if(std::make_reverse_iterator(gone), list.rend(), stays);
    return before != list.rend() ? std::optional<Uuid>(before->id) : std::nullopt;
}

void BrowserStore::configureRemoteSyncObservation() {
    // Other windows' saves arrive through the same change path as mirrored
    // changes, so every normal window listens, with or without cloud sync.
    remoteChangeConnection_.disconnect();
    remoteChangeConnection_ = NotificationCenter::defaultCenter().observe(
        PersistenceService::remoteStoreDidChange,
        [this](const Notification& note) { scheduleRemoteApply(note); });
}

void BrowserStore::scheduleRemoteApply(const Notification& notification) {
    if (workspaceRepository_ && isOnlyFrom(notification, workspaceRepository_->changeAuthor()))
        return;
    if (!pendingRemoteApply_.isPending())
        pendingRemoteApplyIsFromWindowsOnly_ = true;
    pendingRemoteApplyIsFromWindowsOnly_ =
        pendingRemoteApplyIsFromWindowsOnly_ && ChangeAuthor::namesOnlyWindows(notification);
    pendingRemoteApply_.cancel();
    auto alive = lifetime_.observer();
    pendingRemoteApply_ = scheduler_->schedule(remoteApplyDelay, [this, alive] {
        if (!alive.isAlive())
            return;
        applyRemoteState(pendingRemoteApplyIsFromWindowsOnly_ ? RemoteChange::otherWindows
                                                              : RemoteChange::elsewhere);
    });
}

void BrowserStore::applyRemoteStateIfNeeded() {
    applyRemoteState(RemoteChange::elsewhere);
}

void BrowserStore::applyRemoteState(RemoteChange change) {
    if (!workspaceRepository_)
        return;
    // A write of this window still on its way would make the stored state look older than it is.
    waitForSessionWrites();
    // Merged by record: what this window changed since its last save wins,
    // and its active Space, tab, split group and pages stay its own.
    const BrowserWindowState present = currentSnapshot();
    std::unordered_set<Uuid> shownPages;
    for (const auto& tab : present.tabs)
        if (webCoordinator_->hasLoadedWebView(tab.id))
            shownPages.insert(tab.id);
    auto stored = workspaceRepository_->loadMergedWorkspace(present, shownPages);
    if (!stored || stored->spaces.empty() || *stored == present)
        return;
    const std::vector<BrowserTab> oldTabs = tabs();
    std::unordered_map<Uuid, Uuid> oldDataStores;
    for (const auto& space : spaces())
        oldDataStores.try_emplace(space.id, space.dataStoreID);

    // The active tab closed in another window, or moved to another Space
    // there: its neighbour takes over, as when it is closed here, among the
    // tabs that stay.
    std::unordered_map<Uuid, Uuid> storedSpaces;
    for (const auto& tab : stored->tabs)
        storedSpaces.try_emplace(tab.id, tab.spaceID);
    const std::optional<Uuid> oldActive = activeTabID();
    const auto activeNow = oldActive ? storedSpaces.find(*oldActive) : storedSpaces.end();
    const bool activeTabWent =
        oldActive && (activeNow == storedSpaces.end() || activeNow->second != activeSpaceID());
    std::optional<Uuid> neighbour;
    if (activeTabWent) {
        std::vector<BrowserTab> staying;
        for (const auto& tab : oldTabs)
            if (tab.id == *oldActive || storedSpaces.contains(tab.id))
                staying.push_back(tab);
        neighbour = replacementTabIDAmong(staying, *oldActive);
    }

    // The Space shown here deleted elsewhere: on to the one after it (before
    // it, for the last), with its tab and split group, as a deletion here goes.
    const std::optional<Uuid> nextSpace = spaceTakingOverFrom(activeSpaceID(), stored->spaces);

    isApplyingRemoteState_ = true;
    spaces.set(stored->spaces);
    folders.set(stored->folders);
    tabs.set(stored->tabs);
    if (nextSpace)
        switchSpace(*nextSpace);
    else if (activeTabWent)
        activeTabID.set(neighbour);
    // The active Space, tab and split groups stay this window's; the repair
    // below moves them off records that are gone.
    std::erase_if(suspendedSplitStatesBySpace_, [&](const auto& entry) { return !spaceIndex(entry.first); });

    repairSessionState();

    // The window's onboarding chooses its step again here, while nothing saves.
    remoteStateApplied_.emit(change);

    std::unordered_set<Uuid> presentIDs;
    for (const auto& tab : tabs())
        presentIDs.insert(tab.id);
    for (const auto& old : oldTabs) {
        if (!presentIDs.contains(old.id))
            webCoordinator_->removeWebView(old.id, HibernationData::discard);
    }
    std::vector<Uuid> movedStores;
    for (const auto& tab : tabs()) {
        auto old =
            std::find_if(oldTabs.begin(), oldTabs.end(), [&](const BrowserTab& t) { return t.id == tab.id; });
        if (old == oldTabs.end())
            continue;
        auto previous = oldDataStores.find(old->spaceID);
        const Uuid previousStore = previous != oldDataStores.end() ? previous->second : old->spaceID;
        if (tab.spaceID != old->spaceID || dataStoreID(tab.spaceID) != previousStore)
            movedStores.push_back(tab.id);
    }
    for (const auto& id : movedStores)
        webCoordinator_->removeWebView(id, HibernationData::discard);

    restoreVisibleWebViews();
    updateNavigationState();
    isApplyingRemoteState_ = false;
}

void BrowserStore::recreateWebViewsIfNeeded(const Uuid& spaceID, const Uuid& previousDataStoreID,
                                            const Uuid& nextDataStoreID) {
    if (previousDataStoreID == nextDataStoreID)
        return;
    std::vector<Uuid> ids;
    for (const auto& tab : tabs()) {
        if (tab.spaceID == spaceID)
            ids.push_back(tab.id);
    }
    for (const auto& id : ids)
        webCoordinator_->removeWebView(id, HibernationData::discard);
    if (activeSpaceID() != spaceID)
        return;
    restoreVisibleWebViews();
}

void BrowserStore::setWorkspaceICloudSyncEnabled(bool enabled) {
    if (enabled == iCloudWorkspaceSyncEnabled())
        return;
    if (enabled) {
        if (!CloudKitEntitlements::hasConfiguredContainer()) {
            syncRestartMessage.set(
                tr("This build has no sync service configured, so Spaces and tabs stay on this computer."));
            return;
        }
        iCloudWorkspaceSyncEnabled.set(true);
        SyncPreferences::setSyncsWorkspaceWithICloud(true);
        syncRestartMessage.set(tr("Orvane will start syncing Spaces and tabs after you relaunch the app."));
        return;
    }
    iCloudWorkspaceSyncEnabled.set(false);
    SyncPreferences::setSyncsWorkspaceWithICloud(false);
    iCloudHistorySyncEnabled.set(false);
    syncRestartMessage.set(
        tr("Orvane will return to local-only Spaces and tabs after you relaunch the app."));
}

void BrowserStore::setHistoryICloudSyncEnabled(bool enabled) {
    if (enabled == iCloudHistorySyncEnabled())
        return;
    if (enabled) {
        if (!CloudKitEntitlements::hasConfiguredContainer()) {
            syncRestartMessage.set(
                tr("This build has no sync service configured, so browsing history stays on this computer."));
            return;
        }
        if (!iCloudWorkspaceSyncEnabled())
            setWorkspaceICloudSyncEnabled(true);
    }
    iCloudHistorySyncEnabled.set(enabled);
    SyncPreferences::setSyncsHistoryWithICloud(enabled);
    syncRestartMessage.set(
        enabled ? tr("Orvane will sync browsing history after you relaunch the app.")
                : tr("Orvane will keep browsing history local-only after you relaunch the app."));
}

void BrowserStore::dismissSyncRestartMessage() {
    if (syncRestartMessage())
        syncRestartMessage.set(std::nullopt);
}

} // namespace orvane
