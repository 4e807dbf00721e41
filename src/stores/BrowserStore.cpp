/*
 * Brings one window's store to life, shuts it down, and answers small questions about its settings
 * and lists. The constructor runs in dependency order: collaborators, stored workspace, page
 * coordinator, repair, page restoring, and last the autosave, sync and storage observers, which a
 * private window skips. The destructor drops its outside subscriptions before it finishes the
 * session writes. The index lookups at the end serve the edits made in place through updateTab.
 */
#include "stores/BrowserStore.h"

#include "models/SettingsOption.h"
#include "models/WebsiteAppearance.h"
#include "platform/Preferences.h"
#include "platform/StartupTrace.h"
#include "repositories/HistoryRepository.h"
#include "repositories/WorkspaceRepository.h"
#include "services/pages/FaviconService.h"
#include "stores/DownloadsStore.h"
#include "stores/SessionSaver.h"

#include <algorithm>

namespace orvane {

BrowserStore::BrowserStore(Collaborators collaborators)
    : isPrivate_(collaborators.isPrivate), scheduler_(std::move(collaborators.scheduler)),
      webCoordinator_(std::move(collaborators.webCoordinator)),
      workspaceRepository_(std::move(collaborators.workspaceRepository)),
      historyRepository_(std::move(collaborators.historyRepository)) {
    if (!scheduler_)
        scheduler_ = Scheduler::mainLoop();
    // Installed before the workspace is loaded, so later writes to activeTabID pass through here.
    // Writing the id already held does nothing.
    activeTabID.setDidSet([this](const std::optional<Uuid>& previous) {
        if (previous == activeTabID())
            return;
        markActiveTabAsActivated();
        handleActiveTabChange(previous);
    });
    // The four pointers moved above are empty in this argument by now; their values must be read
    // from the members.
    chooseCollaborators(collaborators);
    StartupTrace::mark("store: collaborators made");

    loadInitialWorkspace();
    StartupTrace::mark("store: workspace read");

    webCoordinator_->attach(*this);
    applyInitialWebsiteAppearance();

    repairSessionState();
    // Needed besides the observer: if activeTabID was set before its tab entered the list,
    // tabIndex found nothing and no mark was made.
    markActiveTabAsActivated();

    if (collaborators.restoresWebViews)
        restoreVisibleWebViews();
    updateNavigationState();

    if (!isPrivate_) {
        configureAutosave();
        configureRemoteSyncObservation();
        configureStorageNotices();
    }
}

BrowserStore::~BrowserStore() {
    remoteChangeConnection_.disconnect();
    storeFailureConnection_.disconnect();
    storeRecoveryConnection_.disconnect();
    saveFailureConnection_.disconnect();
    finishSessionWritesOnClose();
    for (auto& connection : saveConnections_)
        connection.disconnect();
    // Cancelled after the closing writes, so a save or retry scheduled during them cannot run on a
    // destroyed store.
    pendingAutosave_.cancel();
    sessionSaveRetry_.cancel();
}

const std::vector<std::string>& BrowserStore::spaceSymbols() {
    static const std::vector<std::string> symbols{"circle.grid.2x2", "sparkle",       "briefcase", "house",
                                                  "paintpalette",    "graduationcap", "bolt",      "leaf"};
    return symbols;
}

const std::vector<std::string>& BrowserStore::spaceThemeColors() {
    static const std::vector<std::string> colors{"#007AFF", "#74E0AA", "#E0A84F", "#DA6A72",
                                                 "#9B7BE5", "#5CA8D8", "#D17FB3", "#8E9A5B"};
    return colors;
}

// Does nothing when no tab is active or the active id matches no tab.
void BrowserStore::markActiveTabAsActivated() {
    if (!activeTabID())
        return;
    if (auto index = tabIndex(*activeTabID()))
        updateTab(*index, [](BrowserTab& tab) { tab.hasBeenActivated = true; });
}

// Returns a copy: changing it leaves the stored Space as it was. Empty when activeSpaceID names no
// Space in the list.
std::optional<BrowserSpace> BrowserStore::activeSpace() const {
    if (auto index = spaceIndex(activeSpaceID()))
        return spaces()[*index];
    return std::nullopt;
}

bool BrowserStore::boolSetting(const std::string& key, bool defaultValue) const {
    return SettingsOption::boolean(*preferences_, key, defaultValue);
}

bool BrowserStore::selectsRecentlyUsedTabOnClose() const {
    return boolSetting("Orvane.Settings.ZuvOption.SelectRecentlyUsedOnClose", true);
}

bool BrowserStore::scopesControlTabToCurrentGroup() const {
    return boolSetting("Orvane.Settings.ZuvOption.CtrlTabCyclesWithinScope", false);
}

bool BrowserStore::ignoresPendingTabsWhenCycling() const {
    return boolSetting("Orvane.Settings.ZuvOption.IgnorePendingTabsWhenCycling", false);
}

std::optional<std::string> BrowserStore::defaultSearchProviderID() const {
    return preferences_->string("Orvane.Settings.ZuvOption.DefaultSearchProvider");
}

PinnedCloseShortcutBehavior BrowserStore::pinnedCloseShortcutBehavior() const {
    return PinnedCloseShortcutBehaviors::fromSettingValue(
        preferences_->string("Orvane.Settings.ZuvOption.PinnedCloseShortcutBehavior"));
}

namespace {

// Linear scan where the first match wins: in A, B, C, looking for B gives 1. A match at 0 still
// counts as found, since callers test the optional and not the number. The position holds only
// until the list changes.
template <typename Record>
std::optional<std::size_t> indexOfID(const std::vector<Record>& list, const Uuid& id) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return std::nullopt;
}

} // namespace

// Searches the whole window's tabs, not just the active Space's.
std::optional<std::size_t> BrowserStore::tabIndex(const Uuid& id) const {
    return indexOfID(tabs(), id);
}
std::optional<std::size_t> BrowserStore::folderIndex(const Uuid& id) const {
    return indexOfID(folders(), id);
}
std::optional<std::size_t> BrowserStore::spaceIndex(const Uuid& id) const {
    return indexOfID(spaces(), id);
}

} // namespace orvane
