#pragma once

#include "models/AIPageContext.h"
#include "models/BrowserFolder.h"
#include "models/BrowserSpace.h"
#include "models/BrowserTab.h"
#include "models/BrowserWindowState.h"
#include "models/Forward.h"
#include "models/LoadError.h"
#include "models/PinnedCloseShortcutBehavior.h"
#include "models/SidebarTabDropPlacement.h"
#include "models/SitePermission.h"
#include "models/SitePermissionDecision.h"
#include "models/SplitTabDropSide.h"
#include "models/SplitViewLayout.h"
#include "models/SuspendedSplitState.h"
#include "models/TabLoadFailure.h"
#include "models/TabPlacement.h"
#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"
#include "platform/Forward.h"
#include "platform/Image.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "repositories/Forward.h"
#include "services/Forward.h"
#include "services/import/BrowserImportService.h"
#include "services/pages/NavigationService.h"
#include "services/persistence/PersistenceError.h"
#include "stores/Forward.h"
#include "stores/ItemFields.h"
#include "stores/Published.h"
#include "stores/PublishedList.h"
#include "stores/SpaceChromeTransition.h"
#include "stores/WebViewCoordinating.h"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

// The address as it is, or as a Markdown link.
enum class CopyFormat { plain, markdown };

// Whether a tab switch stamps the tab's lastAccessedAt.
enum class AccessTime { update, keep };
// Where in its new bucket a moved tab goes when no tab is named to go before.
enum class BucketEnd { start, end };
// Which tab takes over when the selected one goes away.
enum class ReplacementOrder { recentlyUsed, sidebar };

// The whole state of one browser window and its operations on tabs, folders and
// Spaces. Main loop only. Published fields announce each change of value; the
// areas live in separate source files (BrowserStoreTabs.cpp, ...Folders,
// ...Spaces, ...Switching, ...Pinning, ...Buckets, ...Session, ...Split,
// ...Media, ...Navigation, ...RemoteSync).
class BrowserStore {
public:
    // One remembered closed tab; memory only.
    struct ClosedTabSnapshot {
        Url url;
        bool isFavorite = false;
        bool isPinned = false;
        Uuid spaceID;
        bool userOpenedFile = false;
    };

    // The pane a paint wait is about in a displayed split.
    enum class WebContentPaintEdge { leading, trailing };

    // What the window gives its store; anything left empty the store makes.
    struct Collaborators {
        bool isPrivate = false;
        std::shared_ptr<WorkspaceRepository> workspaceRepository;
        std::shared_ptr<WebViewCoordinating> webCoordinator;
        std::shared_ptr<Scheduler> scheduler;
        // The window model brings them back itself, once its owners hear the pages.
        bool restoresWebViews = true;
        std::shared_ptr<HistoryRepository> historyRepository; // records nothing when empty
        // Made when a page fails offline (by the window's PageStateModel);
        // the system's network monitor when empty.
        std::function<std::unique_ptr<NetworkPathMonitor>()> makeNetworkPathMonitor;
        // Repositories on this database when none are given above.
        std::shared_ptr<const PersistenceService> persistenceService;
        // The normal windows' shared ones; a private window (or one given
        // none) has its own.
        std::shared_ptr<FaviconService> faviconService;
        std::shared_ptr<DownloadsStore> downloadsStore;
        std::optional<NavigationService> navigationService{};
        // The normal windows' tab pictures; one without a folder when empty.
        std::shared_ptr<TabSnapshotStore> tabSnapshotStore;
        std::shared_ptr<WindowPlatform> platform; // does nothing when empty
        Preferences* preferences = nullptr;       // the process's; the standard ones when empty
        // The bookmark importer of the window's BookmarkImportModel: the test
        // mode's fixture importer, else the one over the browsers' own folders, when empty.
        std::optional<BrowserImportService> browserImportService{};
        // The window's lasting id (its scene's): it reopens with its own
        // active Space, tab and split group. Empty for a window without one.
        std::string windowID{};
    };

    explicit BrowserStore(Collaborators collaborators);
    ~BrowserStore();
    BrowserStore(const BrowserStore&) = delete;
    BrowserStore& operator=(const BrowserStore&) = delete;

    // Deferred work checks this before touching the store.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }

    // --- published state -------------------------------------------------
    // The lists tell what each write did to their items (ItemChanges, with
    // the fields of ItemFields.h).
    PublishedList<BrowserSpace> spaces{};
    PublishedList<BrowserFolder> folders{};
    PublishedList<BrowserTab> tabs{};
    Published<Uuid> activeSpaceID{};
    Published<std::optional<Uuid>> activeTabID{}; // observed: marks and hands over media
    Published<std::vector<Uuid>> splitTabIDs{};
    Published<std::vector<double>> splitPaneRatios{};
    Published<SplitViewLayout> splitLayout{SplitViewLayout::horizontal};
    Published<bool> isSplitViewEnabled{false};

    Published<bool> iCloudWorkspaceSyncEnabled{false};
    Published<bool> iCloudHistorySyncEnabled{false};
    Published<std::optional<std::string>> syncRestartMessage{};
    // The last session save failed; cleared by the next one that succeeds.
    Published<std::optional<PersistenceError>> sessionSaveFailure{};
    // What the window tells about the local databases: each store that could
    // not be opened, was kept aside or is read-only, then a failing save.
    Published<std::vector<std::string>> storageNotices{};

    // --- fixed collaborators and constants -------------------------------
    SpaceChromeTransition& chromeTransition() { return chromeTransition_; }
    const SpaceChromeTransition& chromeTransition() const { return chromeTransition_; }
    bool isPrivate() const { return isPrivate_; }
    WebViewCoordinating& webCoordinator() { return *webCoordinator_; }
    WorkspaceRepository& workspaceRepository() { return *workspaceRepository_; }
    DownloadsStore& downloadsStore() { return *downloadsStore_; }
    const NavigationService& navigationService() const { return navigationService_; }
    // The one given, else an ephemeral one made on first use.
    FaviconService& faviconService();
    // The window's history; none when the window records no history.
    HistoryRepository* historyRepository() const { return historyRepository_.get(); }
    // The same repository for work that may outlive a call (background reads).
    const std::shared_ptr<HistoryRepository>& sharedHistoryRepository() const { return historyRepository_; }
    WindowPlatform& platform() { return *platform_; }
    TabSnapshotStore& tabSnapshotStore() { return *tabSnapshotStore_; }
    // The process's preferences, for the views that show or change one setting.
    Preferences& preferences() const { return *preferences_; }
    Scheduler& scheduler() { return *scheduler_; }
    const std::shared_ptr<Scheduler>& sharedScheduler() const { return scheduler_; }
    static const std::vector<std::string>& spaceSymbols();
    static const std::vector<std::string>& spaceThemeColors();

    // Memory-only state other areas and tests read.
    const std::vector<ClosedTabSnapshot>& recentlyClosedTabs() const { return recentlyClosedTabs_; }
    const std::unordered_set<Uuid>& unsyncedLocalTabIDs() const { return unsyncedLocalTabIDs_; }
    const std::unordered_map<Uuid, SuspendedSplitState>& suspendedSplitStatesBySpace() const {
        return suspendedSplitStatesBySpace_;
    }

    // --- vocabulary and settings (BrowserStore.cpp) -----------------------
    void markActiveTabAsActivated();
    std::optional<BrowserSpace> activeSpace() const;
    bool boolSetting(const std::string& key, bool defaultValue) const;
    bool selectsRecentlyUsedTabOnClose() const;
    bool scopesControlTabToCurrentGroup() const;
    bool ignoresPendingTabsWhenCycling() const;
    std::optional<std::string> defaultSearchProviderID() const;
    PinnedCloseShortcutBehavior pinnedCloseShortcutBehavior() const;

    // --- buckets, sidebar order, sort orders (BrowserStoreBuckets.cpp) ----
    std::optional<BrowserTab> activeTab() const;
    std::vector<BrowserTab> favoriteTabs() const;
    std::vector<BrowserTab> pinnedTabs(const Uuid& spaceID) const;
    std::vector<BrowserTab> regularTabs(const Uuid& spaceID) const;
    std::vector<BrowserTab> tabsInFolder(const Uuid& folderID) const;
    std::vector<BrowserFolder> rootFolders(const Uuid& spaceID) const;
    std::vector<BrowserFolder> subfolders(const Uuid& folderID) const;
    // Finite also when stored parent links form a cycle.
    std::unordered_set<Uuid> descendantFolderIDs(const Uuid& folderID) const;
    std::vector<BrowserTab> visibleTabs(const Uuid& spaceID) const;
    std::vector<BrowserTab> visibleTabsForActiveSpace() const { return visibleTabs(activeSpaceID()); }
    // The tab of the Space the user had open last, in any section; none when
    // no tab of it was ever shown (starter favorites, imported bookmarks).
    std::optional<Uuid> lastOpenedTabID(const Uuid& spaceID) const;
    std::vector<BrowserTab> pinnedTabsForActiveSpace() const { return pinnedTabs(activeSpaceID()); }
    std::vector<BrowserTab> regularTabsForActiveSpace() const { return regularTabs(activeSpaceID()); }
    std::vector<BrowserTab> activeSplitGroupTabs() const;
    std::unordered_set<Uuid> activeSplitGroupTabIDs() const;
    std::vector<BrowserTab> displayedSplitTabs() const;
    std::unordered_set<Uuid> displayedSplitTabIDs() const;
    std::vector<BrowserTab> activeSplitTabs() const;
    void moveTabToFolder(const Uuid& tabID, const Uuid& folderID, const std::optional<Uuid>& before,
                         BucketEnd end);

    // Sort orders count within a placement bucket.
    double nextSortOrder(const TabPlacement& bucket) const;
    double lastSortOrder(const TabPlacement& bucket) const;
    void normalizeSortOrder();
    std::vector<BrowserTab> tabsInPlacementBucket(const TabPlacement& bucket) const;
    Uuid dataStoreID(const Uuid& spaceID) const;

    // --- tab lifecycle (BrowserStoreTabs.cpp) -----------------------------
    struct NewTabOptions {
        bool favorite = false;
        bool pinned = false;
        std::optional<Uuid> folderID{};
        std::optional<Uuid> space{}; // the active Space when empty
        // Saved before its page starts loading (making the page's view can
        // take a while), not after the autosave's wait.
        bool savesAtOnce = false;
        // Set for a tab brought back (reopened, duplicated): whether its source
        // held a file the user opened. Such a tab loads only what a tab that
        // comes back loads on its own; unset, the user opens the address now.
        std::optional<bool> sourceUserOpenedFile{};
        // Opened behind the shown tab, as a link opened with the middle button.
        bool inBackground = false;
    };
    BrowserTab newTab(const Url& url, const NewTabOptions& options);
    BrowserTab newTab(const Url& url) { return newTab(url, NewTabOptions{}); }
    BrowserTab createPopupTab(const std::optional<Url>& url, const Uuid& spaceID);
    void duplicateCurrentTab();
    void duplicateTab(const Uuid& id);
    void closeTab(const Uuid& id);
    // Closes a tab the user closed once its page lets it go: a page that
    // keeps unsaved work asks the user first.
    void requestCloseTab(const Uuid& id);
    // The same for the window the active tab is the last of.
    void requestCloseWindow(std::function<void()> closeWindow);
    // Empty order: the user's setting.
    std::optional<Uuid>
    replacementTabIDAfterClosing(const Uuid& id, std::optional<ReplacementOrder> order = std::nullopt) const;
    // The same among the given tabs (the closing one among them).
    std::optional<Uuid> replacementTabIDAmong(const std::vector<BrowserTab>& list, const Uuid& id,
                                              std::optional<ReplacementOrder> order = std::nullopt) const;
    void rememberClosedTab(const BrowserTab& tab);
    // A tab closeTab closed, told once the selection has moved on and before the save.
    sigc::signal<void(const BrowserTab&)>& signalTabClosed() { return tabClosed_; }
    // Removes the tabs with their pages and media reports in one change,
    // without closing them: nothing is remembered for reopening and no other
    // tab is selected (the caller chooses one).
    void discardTabs(const std::vector<Uuid>& ids);
    // Selects no tab.
    void clearActiveTab();
    // An internal page's tab (the welcome page) gets its title and symbol
    // here: the engine never loads it, so never reports them.
    void labelInternalPageTab(const Uuid& id, const std::string& title, const std::string& symbol);
    void reopenLastClosedTab();
    void clearUnpinnedTabs();
    void realignTabURL(const Uuid& tabID, const std::optional<Url>& url);

    // --- folders (BrowserStoreFolders.cpp) --------------------------------
    std::string uniqueFolderName(const std::string& base, const Uuid& spaceID) const;
    double nextFolderSortOrder(const Uuid& spaceID, const std::optional<Uuid>& parentFolderID) const;
    BrowserFolder createFolder(const std::string& name, const std::optional<Uuid>& parentFolderID);
    std::optional<BrowserFolder> createSubfolder(const Uuid& folderID);
    // False when nothing changed: a blank name, or no such folder.
    bool renameFolder(const Uuid& folderID, const std::string& name);
    // A folder createFolder made, which its maker names next.
    sigc::signal<void(const Uuid&)>& signalFolderCreated() { return folderCreated_; }
    void toggleFolderExpanded(const Uuid& folderID);
    void deleteFolder(const Uuid& folderID);
    bool folderHasAncestor(const Uuid& folderID, const Uuid& ancestorID) const;
    // Folders and tabs made whole elsewhere (imported bookmarks, the starter
    // favorites) go at the end of their lists, each list in one change; none
    // is selected or loaded, and nothing is saved.
    void insertTabs(std::vector<BrowserFolder> newFolders, std::vector<BrowserTab> newTabs);

    // --- Spaces (BrowserStoreSpaces.cpp); the composer and its theme
    // preview are the window's SpaceSetupModel ----------------------------
    struct SpaceDesign {
        std::optional<std::string> name{};
        std::optional<std::string> symbolName{};
        std::optional<std::string> themeColorHex{};
        std::vector<std::string> themeAuxiliaryColorHexes{};
        SpaceThemeAppearance themeAppearance = SpaceThemeAppearance::automatic;
        double themeOpacity = BrowserSpace::defaultThemeOpacity;
        double themeTexture = 0;
        std::optional<Uuid> dataStoreID{}; // a store of its own when empty
    };
    BrowserSpace createSpace(const SpaceDesign& design);
    // The data store of an existing Space never changes here. False when
    // nothing was saved: an emptied name, or no such Space.
    bool updateSpace(const Uuid& spaceID, const SpaceDesign& design);
    std::optional<BrowserSpace> space(const Uuid& spaceID) const;
    void deleteSpace(const Uuid& spaceID);
    void moveSpace(const Uuid& spaceID, int offset);
    // Steps through the strip, wrapping; any offset stays in range.
    void switchSpace(int offset);
    void switchToNextSpace() { switchSpace(1); }
    void switchToPreviousSpace() { switchSpace(-1); }
    void moveTab(const Uuid& tabID, const Uuid& toSpaceID);
    // The first run's Space: the design written into the active (or first,
    // made when there is none) Space, its pages moved to a new data store if
    // the design names another; saved. `thenBeforeSaving` runs once the
    // design is in (the onboarding moves on there), before the session is
    // repaired and saved. False, changing nothing, for a blank name.
    bool setUpInitialSpace(const SpaceDesign& design, const std::function<void()>& thenBeforeSaving = {});

    // --- switching (BrowserStoreSwitching.cpp) ----------------------------
    void switchTab(const Uuid& id, AccessTime accessTime = AccessTime::update);
    // The switch itself, past any interceptor.
    void performSwitchTab(const Uuid& id, AccessTime accessTime);
    // Asked first by every switchTab: true takes the switch over (the mini
    // player flies its tab back instead). The window model sets it.
    void setTabSwitchInterceptor(std::function<bool(const Uuid&, AccessTime)> interceptor) {
        tabSwitchInterceptor_ = std::move(interceptor);
    }
    // A switch is about to change the active tab.
    sigc::signal<void()>& signalSwitchingTab() { return switchingTab_; }
    // Stamps the tab's lastAccessedAt with now, the window's recency order.
    void stampLastAccess(const Uuid& tabID);
    void switchSpace(const Uuid& spaceID);
    // Next (+1) or previous (-1) tab in sidebar order, wrapping.
    void switchTab(int offset);
    void switchToNextTab() { switchTab(1); }
    void switchToPreviousTab() { switchTab(-1); }
    void switchToTab(int position);   // 1-based over the sidebar order
    void switchToSpace(int position); // 1-based over spaces
    void activateFavorite(const Uuid& id) { switchTab(id); }
    void reparentTabToActiveSpaceIfNeeded(std::size_t index);

    // --- pinned and favorite tabs (BrowserStorePinning.cpp) ---------------
    void closeCurrentTab();
    bool performPinnedCloseShortcutIfNeeded(const Uuid& id);
    void resetSavedURLIfAvailable(const Uuid& id, bool loadsWebView);
    void unloadWebView(const Uuid& id);
    void togglePinForActiveTab();
    void togglePin(const Uuid& id);
    void toggleFavorite(const Uuid& id);

    // --- split group and split view (BrowserStoreSplit.cpp) --------------
    std::vector<Uuid> splitGroupTabIDs() const;
    bool isSplitViewDisplayed() const;
    // A tab of the active Space with the id.
    std::optional<BrowserTab> tab(const Uuid& id) const;
    std::vector<double> splitPaneRatiosForPaneCount(std::size_t paneCount) const;
    void applySplitGroup(const std::vector<Uuid>& ids, const std::optional<Uuid>& activeID);
    void suspendSplitState(const Uuid& spaceID);
    void restoreSplitState(const Uuid& spaceID);
    void toggleSplitView();
    void closeSplitView();
    void openSplitView(const std::optional<Uuid>& partnerID);
    BrowserTab newInternalBlankTab(const Uuid& spaceID);
    void splitTab(const Uuid& draggedID, const Uuid& targetID, SplitTabDropSide side);
    void focusSplitTab(const Uuid& tabID);
    void setSplitLayout(SplitViewLayout layout);
    void moveSplitPane(std::size_t from, std::size_t to);
    void moveSplitPane(std::size_t from, SplitTabDropSide edge, std::size_t target);
    enum class RemovedTabFocus { focusRemovedTab, keepFocusInGroup };
    void removeTabFromSplit(const Uuid& tabID, RemovedTabFocus focus);
    void commitSplitPaneRatios(const std::vector<double>& ratios);
    void resetSplitPaneRatios();
    static std::vector<Uuid> insertingSplitTab(const Uuid& tabID, const Uuid& targetID, SplitTabDropSide side,
                                               std::vector<Uuid> group);

    // --- moving tabs between sidebar sections (BrowserStoreMoves.cpp) -----
    // Into the section, in the tab's own Space: before the given tab when it is
    // in that section, else at the given end. A folder of another Space counts as none.
    void moveTabToPlacement(const Uuid& tabID, const SidebarTabDropPlacement& placement,
                            const std::optional<Uuid>& before, BucketEnd end);
    // The tabs in this order become the bucket's.
    void reorderTabs(const std::vector<Uuid>& ids, const TabPlacement& bucket);

    // --- where a dragged tab comes from and lands (BrowserStoreDrag.cpp) --
    std::optional<Uuid> splitDropTargetTabID(SplitTabDropSide side, const Uuid& draggedID) const;
    std::optional<SidebarTabDropPlacement> sidebarPlacement(const Uuid& tabID) const;

    // --- session (BrowserStoreSession.cpp) --------------------------------
    void configureAutosave();
    void scheduleAutosave();
    void saveSnapshot();
    void flushSession();
    // The pending autosave runs at once, without its debounce: a closed tab
    // must not come back after a crash.
    void saveSessionPromptly();
    // Writes changes the debounce still holds back; the application calls it
    // on quit and a window when it closes.
    void writePendingSession();
    // Waits for session writes running off the main loop and applies their results.
    void waitForSessionWrites();
    BrowserWindowState currentSnapshot() const;
    void restoreVisibleWebViews();

    // --- remote workspace changes (BrowserStoreRemoteSync.cpp) ------------
    void configureRemoteSyncObservation();
    void applyRemoteStateIfNeeded();
    void recreateWebViewsIfNeeded(const Uuid& spaceID, const Uuid& previousDataStoreID,
                                  const Uuid& nextDataStoreID);
    void setWorkspaceICloudSyncEnabled(bool enabled);
    void setHistoryICloudSyncEnabled(bool enabled);
    // The window's relaunch alert was closed.
    void dismissSyncRestartMessage();
    bool isApplyingRemoteState() const { return isApplyingRemoteState_; }
    // Where an applied workspace came from: only saves of this machine's
    // other windows, or iCloud (or an explicit apply).
    enum class RemoteChange { otherWindows, elsewhere };
    // A workspace changed elsewhere has been applied and repaired; the pages
    // follow after, and the save waits until every listener is done.
    sigc::signal<void(RemoteChange)>& signalRemoteStateApplied() { return remoteStateApplied_; }

    // --- storage failures shown in the window (BrowserStoreStorageNotices.cpp)
    // Hides the notices shown now; a later failure shows again.
    void dismissStorageNotices();

    // --- session repair (BrowserStoreRepair.cpp) --------------------------
    // Applies SessionRepair to the live workspace as one change.
    void repairSessionState();

    // --- navigation state and page updates (BrowserStoreNavigation.cpp) ---
    // The shown page may be another, or gone: the window's PageStateModel
    // reads its Back and Forward again.
    void updateNavigationState();
    sigc::signal<void()>& signalNavigationChanged() { return navigationChanged_; }
    // The page's title and address (its load, Back and Forward are the
    // window's PageStateModel's).
    void updateTabFromWebView(const Uuid& tabID, const std::optional<std::string>& title,
                              const std::optional<Url>& url);
    // The tab opens the address now; its page state shows it loading.
    void setURL(const Url& url, const std::string& title, const Uuid& tabID);
    sigc::signal<void(const Uuid&)>& signalAddressOpened() { return addressOpened_; }
    void captureFavoriteSnapshot(std::size_t index);
    void clearFavoriteSnapshot(std::size_t index);
    // A pinned tab without a saved address takes its page as one; a regular tab keeps none.
    void keepSavedAddressForSection(std::size_t index);
    void updateFavoriteSnapshotIfStillOnSavedURL(std::size_t index);
    static bool favoriteSnapshotMatchesLiveURL(const BrowserTab& tab);
    void updateFavicon(const Uuid& tabID, const std::optional<Bytes>& data);
    void navigateActiveTab(const Url& url);
    void navigateActiveTab(std::string_view text);
    void navigateNewTab(const Url& url);
    void navigateNewTab(std::string_view text);
    void openExternalURL(const Url& url);
    // What the desktop or the command line gives: a local file opens in a
    // new tab, any other address as openExternalURL does.
    void openHandedOverURL(const Url& url);
    // An address another program handed over is about to open in a new tab.
    sigc::signal<void()>& signalWillOpenExternalURL() { return willOpenExternalURL_; }
    void goBack();
    void goForward();
    void reloadActiveTab();
    void reloadActiveTabFromOrigin();
    // A reload of a tab whose page failed: true when the window's
    // PageStateModel asks for the failed page again in its place.
    sigc::signal<bool(const Uuid&)>& signalReloadOfFailedPage() { return reloadOfFailedPage_; }
    // Back from a tab whose page failed: true when the window's
    // PageStateModel shows the page the failed load left in its place.
    sigc::signal<bool(const Uuid&)>& signalBackOverFailedPage() { return backOverFailedPage_; }
    bool canPrintActiveTab() const;
    void recordHistoryVisit(const Uuid& tabID, const std::optional<std::string>& title,
                            const std::optional<Url>& url);
    static std::string title(const std::optional<Url>& url);
    static bool differentHosts(const Url& a, const Url& b);
    static bool isInternalBlankPlaceholderURL(const std::optional<Url>& url);

    // The user asked for this address in the tab: a local file it may load again by itself.
    void noteUserOpened(const Uuid& tabID, const Url& url);
    // A tab was given back an address it does not load on its own: the
    // window's PageStateModel shows why in its place.
    sigc::signal<void(const Uuid&, const Url&)>& signalAddressHeldBack() { return addressHeldBack_; }
    // An address typed without a scheme whose https server cannot be reached
    // gets http instead of an error page: true when the failed load is that
    // one, and the tab goes on to http.
    bool fallBackToHTTP(const Uuid& tabID, const TabLoadFailure& failure);
    // The tab's page reached its server: its typed address needs no fallback.
    void forgetHTTPFallback(const Uuid& tabID) { httpFallbacks_.erase(tabID); }

    // --- media (BrowserStoreMedia.cpp); the reports are the window's
    // PageStateModel's (the marks) and MiniPlayerModel's (the rest) -------
    // A closed or unloaded tab's media report is gone.
    sigc::signal<void(const Uuid&)>& signalMediaStateForgotten() { return mediaStateForgotten_; }
    void handleActiveTabChange(const std::optional<Uuid>& previousTabID);
    // Mutes or unmutes the tab's media; the row learns the outcome from the page's next media report.
    void toggleMediaMute(const Uuid& tabID);

    // --- construction and start-up (BrowserStoreConstruction.cpp) ---------
    // The launch fixture of the test mode; none outside it.
    static std::optional<BrowserWindowState> uiTestingFixtureState();
    // The window began without a workspace (none stored, or one without
    // Spaces) and shows the default Space made for it; never a private window.
    bool beganWithoutWorkspace() const { return isFreshWorkspace_; }

    // --- site permissions and developer mode (BrowserStoreSitePermissions.cpp)
    // A private window keeps the decisions made in it to itself, for its
    // lifetime, over the ones stored when it made its first.
    SitePermissionDecision sitePermission(SitePermission permission, const Url& url) const;
    bool hasSitePermissions(const Url& url) const;
    void resetSitePermissions(const Url& url);
    void setSitePermission(SitePermissionDecision decision, SitePermission permission, const Url& url);
    void setDeveloperMode(bool enabled, const Url& url);
    // Developer Mode for the URL's site as this window holds it; a private
    // window keeps its own choices, as it does its site permissions.
    bool isDeveloperModeEnabled(const Url& url) const;
    // A choice made in this window (another window's reaches the views as a
    // change of the preference).
    sigc::signal<void()>& signalDeveloperModeChanged() { return developerModeChanged_; }
    std::optional<SiteSecuritySummary> siteSecuritySummary(const std::optional<Uuid>& tabID) const;

    // --- copy, capture, find and zoom (BrowserStorePageActions.cpp) ---------
    void copyActiveTabURL(CopyFormat format);
    void copyURL(const Url& url);
    // Nothing on the desktop opens the address's scheme.
    void reportNoProgramFor(const Url& url);
    // A PNG of the visible page in the downloads folder, under a name of its own.
    void captureActiveTabPage();
    // A copy, capture or save is done: what the window confirms it with, and
    // the address or file it concerns.
    sigc::signal<void(const std::string& title, const Url& url)>& signalActionConfirmed() {
        return actionConfirmed_;
    }
    void zoomInActiveTab();
    void zoomOutActiveTab();
    void resetZoomForActiveTab();
    // Calls the completion exactly once: when the page has painted, at the latest after the timeout.
    void waitForWebContentPaint(WebContentPaintEdge edge, Seconds timeout, std::function<void()> completion);

    // --- file commands (BrowserStoreFileCommands.cpp) -----------------------
    // Content types (MIME) the open dialog offers.
    static const std::vector<std::string>& openableLocalFileTypes();
    void openLocalFileViaPanel();

    // --- page context for the assistant (BrowserStorePageContext.cpp) -------
    // What the assistant is told about a tab: its title and address and, once
    // its page has settled, the page's readable text, its visible controls and
    // the text read from a picture of its visible part, in labelled sections.
    // No id, or one no tab has, gives the empty context at once. The
    // completion runs on the main loop, and not at all once the store is gone.
    void aiPageContext(const std::optional<Uuid>& tabID, std::function<void(AIPageContext)> completion);

private:
    // The text read from a picture of the tab's visible page; the reading runs
    // on a worker thread.
    void visiblePageOCRText(const Uuid& tabID, std::function<void(std::optional<std::string>)> completion);
    // Construction steps (BrowserStoreConstruction.cpp).
    void chooseCollaborators(Collaborators& collaborators);
    void applyInitialWebsiteAppearance();

    // The live workspace (BrowserStoreRepair.cpp).
    BrowserWindowState windowState() const;
    // Assigns each field of state that differs from current.
    void applyWindowState(BrowserWindowState state, const BrowserWindowState& current);

    std::optional<std::size_t> tabIndex(const Uuid& id) const;
    std::optional<std::size_t> folderIndex(const Uuid& id) const;
    std::optional<std::size_t> spaceIndex(const Uuid& id) const;
    // One tab edited in its place: told as that tab's change alone.
    template <typename Edit> void updateTab(std::size_t index, Edit&& edit) {
        tabs.editItem(index, std::forward<Edit>(edit));
    }
    template <typename Edit> void updateFolder(std::size_t index, Edit&& edit) {
        folders.modify([&](std::vector<BrowserFolder>& list) { edit(list[index]); });
    }
    // A closed or unloaded tab's media report and controller mark.
    void forgetMediaState(const Uuid& tabID) { mediaStateForgotten_.emit(tabID); }
    static std::string placeholderSymbol(const std::optional<Url>& url);
    void loadInitialWorkspace();
    // The save rule shared by the autosave and flushSession.
    bool savesSession() const;
    void handleSessionSaveResult(std::uint64_t generation, const std::unordered_set<Uuid>& savedLocalTabIDs,
                                 const tl::expected<void, PersistenceError>& result);
    SessionSaver& sessionSaver();
    // Writes what the debounce holds back without publishing anything.
    void finishSessionWritesOnClose();
    void scheduleSessionSaveRetry();
    void scheduleRemoteApply(const Notification& notification);
    // The name and theme fields of a Space design, each normalised as stored.
    void applySpaceDesign(std::size_t index, const std::string& name, const SpaceDesign& design);
    void retitleHistoryVisit(const Uuid& tabID, const std::optional<std::string>& reportedTitle,
                             const std::optional<Url>& url);
    void rememberHTTPFallback(const std::optional<Url>& fallback);
    void configureStorageNotices();
    void refreshStorageNotices();
    void applyRemoteState(RemoteChange change);
    // The Space that a window showing the given one goes to when only these
    // stay: the next in the strip, else the one before; none while it stays.
    std::optional<Uuid> spaceTakingOverFrom(const Uuid& goneID,
                                            const std::vector<BrowserSpace>& staying) const;

    LifetimeToken lifetime_;
    SpaceChromeTransition chromeTransition_;
    sigc::signal<void(const std::string&, const Url&)> actionConfirmed_;
    sigc::signal<void(RemoteChange)> remoteStateApplied_;
    sigc::signal<void(const BrowserTab&)> tabClosed_;
    sigc::signal<void(const Uuid&)> folderCreated_;
    sigc::signal<void()> willOpenExternalURL_;
    sigc::signal<void(const Uuid&, const Url&)> addressHeldBack_;
    sigc::signal<bool(const Uuid&)> reloadOfFailedPage_;
    sigc::signal<bool(const Uuid&)> backOverFailedPage_;
    sigc::signal<void(const Uuid&)> addressOpened_;
    sigc::signal<void()> navigationChanged_;
    sigc::signal<void(const Uuid&)> mediaStateForgotten_;
    sigc::signal<void()> switchingTab_;
    std::function<bool(const Uuid&, AccessTime)> tabSwitchInterceptor_;
    bool isPrivate_ = false;
    std::optional<std::string> privateSitePermissions_; // a private window's decisions, once it made one
    std::optional<std::string> privateDeveloperMode_;   // the same for its Developer Mode choices
    sigc::signal<void()> developerModeChanged_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<WebViewCoordinating> webCoordinator_;
    std::shared_ptr<WorkspaceRepository> workspaceRepository_;

    std::unordered_map<Uuid, SuspendedSplitState> suspendedSplitStatesBySpace_;
    std::unordered_set<Uuid> unsyncedLocalTabIDs_;
    std::vector<ClosedTabSnapshot> recentlyClosedTabs_;
    std::vector<sigc::connection> saveConnections_;
    ScheduledTask pendingAutosave_;
    std::optional<Date> firstUnsavedChangeAt_; // the oldest change the pending autosave holds
    bool autosavesPromptly_ = false;           // the pending autosave waits for no debounce
    bool isApplyingRemoteState_ = false;
    std::shared_ptr<HistoryRepository> historyRepository_;
    // A tab's last recorded visit while it is titled with its host.
    struct UntitledHistoryVisit {
        Uuid visitID;
        Url url;
    };
    std::unordered_map<Uuid, UntitledHistoryVisit> untitledHistoryVisits_;
    // The http address of a tab's https load of an address typed without a
    // scheme, until that load reaches its server.
    std::unordered_map<Uuid, Url> httpFallbacks_;
    std::unique_ptr<SessionSaver> sessionSaver_;
    std::uint64_t sessionSaveGeneration_ = 0;
    std::uint64_t handledSessionSaveGeneration_ = 0;
    ScheduledTask sessionSaveRetry_;
    Seconds sessionSaveRetryDelay_{5.0};
    sigc::connection remoteChangeConnection_;
    sigc::connection storeFailureConnection_;
    sigc::connection saveFailureConnection_;
    std::size_t dismissedStoreFailureCount_ = 0;
    bool isSaveFailureDismissed_ = false;
    bool isPreferencesNoticeDismissed_ = false;
    std::uint64_t dismissedHistoryFailureEpisode_ = 0;
    sigc::connection storeRecoveryConnection_;
    ScheduledTask pendingRemoteApply_;
    bool pendingRemoteApplyIsFromWindowsOnly_ = true;

    std::shared_ptr<const PersistenceService> persistenceService_;
    NavigationService navigationService_;
    std::shared_ptr<FaviconService> faviconService_;
    std::shared_ptr<DownloadsStore> downloadsStore_;
    std::shared_ptr<TabSnapshotStore> tabSnapshotStore_;
    std::shared_ptr<WindowPlatform> platform_;
    Preferences* preferences_ = nullptr;
    bool isFreshWorkspace_ = false; // the default Space of a normal window that found none
    // Keeps this window's tabs in every window's snapshot prune; declared last
    // so it goes before the tabs it reads.
    std::shared_ptr<void> snapshotRegistration_;
};

} // namespace orvane
