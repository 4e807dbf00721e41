/*
 * Sets a window store up in steps: pick the services it works with, fill in its spaces, folders,
 * tabs and split view, and hand the stored website appearance to the web coordinator.
 * Collaborators that were not supplied are mostly replaced by defaults, and whether the window is
 * private decides which repositories it gets. The workspace load reads the repository chosen in
 * the first step, and the appearance step reads the preferences and platform chosen there, so that
 * step has to come first.
 */
#include "stores/BrowserStore.h"

#include "models/SplitGroupRules.h"
#include "platform/WindowPlatform.h"
#include "repositories/HistoryRepository.h"
#include "repositories/WorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "stores/SessionSaver.h"

#include "models/WebsiteAppearance.h"
#include "platform/Preferences.h"
#include "repositories/EphemeralWorkspaceRepository.h"
#include "repositories/PrivateBrowsingHistoryRepository.h"
#include "repositories/SqliteHistoryRepository.h"
#include "repositories/SqliteWorkspaceRepository.h"
#include "services/fixtures/LaunchFixtures.h"
#include "services/pages/FaviconService.h"
#include "services/pages/TabSnapshotStore.h"
#include "services/persistence/CloudKitEntitlements.h"
#include "services/persistence/SyncPreferences.h"
#include "stores/DownloadsStore.h"

namespace orvane {

std::optional<BrowserWindowState> BrowserStore::uiTestingFixtureState() {
    return LaunchFixtures::uiTestingFixtureState();
}

// Moves most members out of collaborators, so the caller should not use them afterwards.
// Repositories that are already set are kept.
void BrowserStore::chooseCollaborators(Collaborators& collaborators) {
    // Held as a plain pointer without ownership, so supplied preferences must outlive the store.
    preferences_ = collaborators.preferences ? collaborators.preferences : &Preferences::standard();
    // Both sync flags stay off without a configured container, whatever the user's settings say.
    // History sync is also off when its setting was never stored.
    const bool containerConfigured = CloudKitEntitlements::hasConfiguredContainer();
    iCloudWorkspaceSyncEnabled.set(containerConfigured && SyncPreferences::syncsWorkspaceWithICloud());
    iCloudHistorySyncEnabled.set(containerConfigured && boolSetting(SyncPreferences::historyKey, false));

    persistenceService_ = std::move(collaborators.persistenceService);
    if (collaborators.navigationService)
        navigationService_ = std::move(*collaborators.navigationService);

    // A private window never gets the SQLite workspace, even with a persistence service. Without
    // that service an ordinary window also falls back to the ephemeral one.
    if (!workspaceRepository_) {
        if (!isPrivate_ && persistenceService_)
            workspaceRepository_ =
                std::make_shared<SqliteWorkspaceRepository>(*persistenceService_, collaborators.windowID);
        else
            workspaceRepository_ = std::make_shared<EphemeralWorkspaceRepository>();
    }
    // There is no fallback here: without a persistence service the history repository stays null.
    // A private window wraps the shared SQLite history instead of using it directly.
    if (!historyRepository_ && persistenceService_) {
        SqliteHistoryRepository shared(*persistenceService_);
        if (isPrivate_)
            historyRepository_ = std::make_shared<PrivateBrowsingHistoryRepository>(std::move(shared));
        else
            historyRepository_ = std::make_shared<SqliteHistoryRepository>(std::move(shared));
    }
    faviconService_ = std::move(collaborators.faviconService);
    downloadsStore_ = std::move(collaborators.downloadsStore);
    if (!downloadsStore_)
        downloadsStore_ = std::make_shared<DownloadsStore>();
    tabSnapshotStore_ = std::move(collaborators.tabSnapshotStore);
    if (!tabSnapshotStore_)
        tabSnapshotStore_ = std::make_shared<TabSnapshotStore>(std::nullopt);
    // Only ordinary windows register, so a private window's tab IDs are not reported through this
    // callback. It captures this and reads the tab list at the time of the call, so the
    // registration must not outlive the store.
    if (!isPrivate_)
        snapshotRegistration_ =
            std::make_shared<TabSnapshotStore::WindowRegistration>(tabSnapshotStore_->registerWindow([this] {
                std::vector<Uuid> ids;
                for (const auto& tab : tabs())
                    ids.push_back(tab.id);
                return ids;
            }));
    platform_ = std::move(collaborators.platform);
    if (!platform_)
        platform_ = std::make_shared<NullWindowPlatform>();
}

// Created on first use when none was supplied, then kept for later calls.
FaviconService& BrowserStore::faviconService() {
    if (!faviconService_)
        faviconService_ = FaviconService::makeEphemeral();
    return *faviconService_;
}

// Private windows skip both the fixture and the repository and start from one default space. For
// the others a UI testing fixture takes precedence over the saved workspace.
void BrowserStore::loadInitialWorkspace() {
    std::optional<BrowserWindowState> state;
    if (!isPrivate_) {
        state = uiTestingFixtureState();
        if (!state)
            state = workspaceRepository_->loadWorkspace();
    }

    // A saved state without spaces is treated like none at all, since the code below takes the
    // first space as its fallback.
    if (!state || state->spaces.empty()) {
        auto space = BrowserSpace::makeDefault(scheduler_->now());
        spaces.set({space});
        folders.set({});
        tabs.set({});
        activeSpaceID.set(space.id);
        activeTabID.set(std::nullopt);
        splitTabIDs.set({});
        splitPaneRatios.set({});
        splitLayout.set(SplitViewLayout::horizontal);
        isSplitViewEnabled.set(false);
        isFreshWorkspace_ = !isPrivate_;
        return;
    }

    spaces.set(state->spaces);
    folders.set(state->folders);
    tabs.set(state->tabs);
    // The saved active space may be missing from the list; the first space then takes its place.
    // This is settled before the tab is chosen, because the sidebar lookup below reads
    // activeSpaceID as well as the tabs and folders just set.
    const bool activeSpaceExists = spaceIndex(state->activeSpaceID).has_value();
    activeSpaceID.set(activeSpaceExists ? state->activeSpaceID : state->spaces.front().id);

    // A window that showed no tab shows none again: choosing one would load
    // a page nobody opened. A tab that is gone gives way to the first of the
    // sidebar, as the session repair decides.
    std::optional<Uuid> chosenTab;
    if (state->activeTabID && tabIndex(*state->activeTabID))
        chosenTab = state->activeTabID;
    else if (state->activeTabID) {
        const auto visible = visibleTabs(activeSpaceID());
        if (!visible.empty())
            chosenTab = visible.front().id;
    }
    activeTabID.set(chosenTab);

    if (state->isSplitViewEnabled) {
        // Saved IDs are checked against the restored tabs, active tab and active space, so those
        // must be set already. The last argument is true when fewer than two IDs were saved.
        auto ids = SplitGroupRules::validSplitGroupIDs(state->splitTabIDs, activeTabID(), activeSpaceID(),
                                                       tabs(), state->splitTabIDs.size() < 2);
        // A split needs two panes. If only one ID passes the check, it is still stored but the
        // split view is turned off.
        const bool enabled = ids.size() >= 2;
        splitTabIDs.set(ids);
        // Takes both the surviving and the saved IDs, because the saved ratios belong to the saved
        // list and some of its tabs may have dropped out.
        splitPaneRatios.set(SplitGroupRules::paneRatios(ids, state->splitTabIDs, state->splitPaneRatios));
        // A stored layout value that is not recognised becomes horizontal.
        splitLayout.set(
            SplitViewLayouts::fromRawValue(state->splitLayout).value_or(SplitViewLayout::horizontal));
        isSplitViewEnabled.set(enabled);
    } else {
        splitTabIDs.set({});
        splitPaneRatios.set({});
        splitLayout.set(SplitViewLayout::horizontal);
        isSplitViewEnabled.set(false);
    }
}

void BrowserStore::applyInitialWebsiteAppearance() {
    webCoordinator_->updateWebsiteAppearance(
        websiteAppearanceFromStoredValue(preferences_->string(websiteAppearancePreferenceKey)),
        platform_->systemUsesDarkAppearance());
}

} // namespace orvane
