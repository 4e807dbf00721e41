/*
 * Builds the set of commands one browser window offers, each as a closure, with flags saying what
 * is available or switched on. The flags are plain values read while make runs, so a later change
 * shows only in a newly made set. Commands on the store look it up through its lifetime token when
 * they run, while window commands use the callbacks in the given window state, a number of which
 * may be empty.
 */
#include "stores/BrowserCommandBinding.h"

#include "models/ContentViewState.h"
#include "platform/NotificationCenter.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "stores/WindowPopoversModel.h"

namespace orvane::BrowserCommandBinding {

namespace {

// Calling an empty std::function throws, so a callback the window did not supply is passed over
// here.
void call(const std::function<void()>& action) {
    if (action)
        action();
}

// Closes a presented popover, or presents it, showing the sidebar first when
// it is hidden (the popover then waits until that change is laid out).
std::function<void()> popoverToggle(BrowserWindowModel& model,
                                    const Published<bool, WindowPopoversModel> WindowPopoversModel::*popover,
                                    void (WindowPopoversModel::*setPresented)(bool),
                                    const BrowserWindowCommandState& window) {
    auto token = model.store().lifetimeToken();
    WindowPopoversModel* target = &model.popovers();
    Scheduler* scheduler = &model.store().scheduler();
    // The sidebar's visibility is fixed when the closure is made, whereas the popover's own state
    // is read each time it runs.
    bool sidebarVisible = window.isSidebarVisible;
    auto showSidebar = window.showSidebar;
    auto afterLayout = window.afterSidebarLayout;
    return [=] {
        if (!token.isAlive())
            return;
        if ((target->*popover)()) {
            (target->*setPresented)(false);
            return;
        }
        if (sidebarVisible) {
            (target->*setPresented)(true);
            return;
        }
        call(showSidebar);
        // Runs after this closure has returned, possibly once the store is gone, so it checks the
        // token again. It holds copies of all it needs.
        auto present = [=] {
            if (token.isAlive())
                (target->*setPresented)(true);
        };
        // Without a layout hook the scheduler runs it with no delay, which still puts it after the
        // current call.
        if (afterLayout)
            afterLayout(present);
        else
            scheduler->schedule(Seconds(0), present);
    };
}

} // namespace

// Closures that need the window state copy it or single callbacks from it, so the returned actions
// do not depend on `window` outliving this call.
BrowserCommandActions make(BrowserWindowModel& model, const BrowserWindowCommandState& window) {
    BrowserStore& store = model.store();
    BrowserStore* s = &store;
    WindowPopoversModel* popovers = &model.popovers();
    auto token = store.lifetimeToken();
    // Every closure checks that its store still exists when it runs.
    auto onStore = [token, s](std::function<void(BrowserStore&)> body) {
        return [token, s, body] {
            if (token.isAlive())
                body(*s);
        };
    };
    const auto activeTab = store.activeTab();
    // Guards each later read of the active tab's address in this function; it is false both
    // without an active tab and for a tab with no address.
    const bool hasActiveURL = activeTab && activeTab->url;
    const bool historyVisible = window.isHistoryVisible;

    BrowserCommandActions a;
    // A visible history is toggled away before the palette opens.
    a.newTab = [window] {
        if (window.isHistoryVisible)
            call(window.toggleHistory);
        call(window.openNewTabPalette);
    };
    a.focusAddressBar = window.focusAddressBar;
    a.openCommandPalette = window.openCommandPalette;
    a.toggleSidebar = window.toggleSidebar;
    a.isSidebarVisible = window.isSidebarVisible;
    a.toggleAISidebar = window.toggleAISidebar;
    a.isAISidebarVisible = window.isAISidebarVisible;
    a.toggleFullScreen = window.toggleFullScreen;
    a.isFullScreen = window.isFullScreen;
    // The assistant's sidebar is closed only when history is about to appear; when history is
    // showing, the command just hides it.
    a.showHistory = [window] {
        if (!window.isHistoryVisible)
            call(window.closeAISidebar);
        call(window.toggleHistory);
    };
    a.isHistoryVisible = historyVisible;
    const bool isPrivate = store.isPrivate();
    // Does nothing in a private window even if it is invoked, and the flag below is also false
    // when the window gave no callback.
    a.clearBrowsingData = [isPrivate, window] {
        if (!isPrivate)
            call(window.presentClearBrowsingData);
    };
    a.canClearBrowsingData = !isPrivate && window.presentClearBrowsingData;
    a.showDownloads = popoverToggle(model, &WindowPopoversModel::isDownloadsPopoverPresented,
                                    &WindowPopoversModel::setDownloadsPopoverPresented, window);
    a.isDownloadsVisible = popovers->isDownloadsPopoverPresented();
    a.showSiteInfo = popoverToggle(model, &WindowPopoversModel::isSiteInfoPopoverPresented,
                                   &WindowPopoversModel::setSiteInfoPopoverPresented, window);
    a.canShowSiteInfo = hasActiveURL;
    a.showPrivacyReport = [token, popovers] {
        if (token.isAlive())
            popovers->setPrivacyReportPresented(!popovers->isPrivacyReportPresented());
    };
    a.toggleReader = window.toggleReader;
    a.canToggleReader = window.canToggleReader;
    a.isReaderActive = window.isReaderActive;
    // The order matters to what the tour starts on: the sidebar is asked to show and the
    // assistant's sidebar to close before it begins.
    a.showQuickTour = [window] {
        if (!window.isSidebarVisible)
            call(window.showSidebar);
        call(window.closeAISidebar);
        call(window.startQuickTour);
    };
    a.reloadTab = onStore([](BrowserStore& st) { st.reloadActiveTab(); });
    a.reloadTabFromOrigin = onStore([](BrowserStore& st) { st.reloadActiveTabFromOrigin(); });
    auto printTab = window.printTab;
    // Asks the store again instead of relying on the flag below, since another tab may have become
    // active after the set was made.
    a.printPage = onStore([printTab](BrowserStore& st) {
        auto tab = st.activeTab();
        if (st.canPrintActiveTab() && tab && printTab)
            printTab(tab->id);
    });
    a.canPrintActiveTab = store.canPrintActiveTab();
    a.openLocalFile = window.openLocalFile;
    a.saveActiveTabAs = window.saveActiveTabAsWebArchive;
    a.exportActiveTabAsPDF = window.exportActiveTabAsPDF;
    a.canSaveActiveTab = a.canPrintActiveTab;
    // Guarded by the page state's own token, as this closure reaches that model and not the store.
    a.stopLoading = [pages = &model.pageState(), alive = model.pageState().lifetimeToken()] {
        if (alive.isAlive())
            pages->stopLoadingActiveTab();
    };
    a.isActiveTabLoading = activeTab && model.pageState().isLoading(activeTab->id);
    a.canReloadActiveTab = hasActiveURL;
    a.goBack = onStore([](BrowserStore& st) { st.goBack(); });
    a.goForward = onStore([](BrowserStore& st) { st.goForward(); });
    auto closeWindow = window.closeWindow;
    auto toggleHistory = window.toggleHistory;
    // The choice mixes two moments: history's visibility from when the set was made, and the
    // number of visible tabs from when the command runs. Closing the window goes through
    // requestCloseWindow, which receives the window's callback instead of it being called
    // directly.
    a.closeCurrentTab = onStore([historyVisible, closeWindow, toggleHistory](BrowserStore& st) {
        switch (ContentViewState::closeTabOrWindow(historyVisible, st.visibleTabsForActiveSpace().size())) {
        case TabCloseOutcome::hideHistory:
            call(toggleHistory);
            break;
        case TabCloseOutcome::closeWindow:
            st.requestCloseWindow([closeWindow] { call(closeWindow); });
            break;
        case TabCloseOutcome::closeTab:
            st.closeCurrentTab();
            break;
        }
    });
    a.nextTab = onStore([](BrowserStore& st) { st.switchTab(1); });
    a.previousTab = onStore([](BrowserStore& st) { st.switchTab(-1); });
    a.nextSpace = onStore([](BrowserStore& st) { st.switchSpace(1); });
    a.previousSpace = onStore([](BrowserStore& st) { st.switchSpace(-1); });
    a.reopenClosedTab = onStore([](BrowserStore& st) { st.reopenLastClosedTab(); });
    a.pinOrUnpinTab = onStore([](BrowserStore& st) { st.togglePinForActiveTab(); });
    // Without an active tab this is false, and the pin is not read.
    a.isActiveTabPinned = activeTab && activeTab->isPinned;
    a.duplicateTab = onStore([](BrowserStore& st) { st.duplicateCurrentTab(); });
    a.clearUnpinnedTabs = onStore([](BrowserStore& st) { st.clearUnpinnedTabs(); });
    a.editFocused = window.editFocused;
    a.copyURL = window.copyURL;
    a.copyURLAsMarkdown = window.copyURLAsMarkdown;
    auto showFindBar = window.showFindBar;
    // While history is showing, the find command goes to its search field by way of a
    // notification, and the find bar is left alone.
    a.findInPage = [historyVisible, showFindBar] {
        if (historyVisible)
            NotificationCenter::defaultCenter().post(focusHistorySearchNotification);
        else
            call(showFindBar);
    };
    a.findNext = window.findNext;
    a.findPrevious = window.findPrevious;
    a.zoomIn = window.zoomIn;
    a.zoomOut = window.zoomOut;
    a.resetZoom = window.resetZoom;
    // The store call is a toggle, so it is made only when no split is displayed; repeating the
    // command leaves an open split as it is.
    a.addSplitView = onStore([](BrowserStore& st) {
        if (!st.isSplitViewDisplayed())
            st.toggleSplitView();
    });
    a.closeSplitView = onStore([](BrowserStore& st) { st.closeSplitView(); });
    a.setSplitLayout = [token, s](SplitViewLayout layout) {
        if (token.isAlive())
            s->setSplitLayout(layout);
    };
    a.isWorkspaceICloudSyncEnabled = store.iCloudWorkspaceSyncEnabled();
    a.isHistoryICloudSyncEnabled = store.iCloudHistorySyncEnabled();
    a.setWorkspaceICloudSyncEnabled = [token, s](bool enabled) {
        if (token.isAlive())
            s->setWorkspaceICloudSyncEnabled(enabled);
    };
    a.setHistoryICloudSyncEnabled = [token, s](bool enabled) {
        if (token.isAlive())
            s->setHistoryICloudSyncEnabled(enabled);
    };
    a.isDeveloperModeAvailable = hasActiveURL;
    // The test on the left must stay first: it keeps the address from being read when there is
    // none.
    a.isDeveloperModeEnabled = hasActiveURL && store.isDeveloperModeEnabled(*activeTab->url);
    // The address is copied now, so the switch acts on the page whose state the flag above
    // describes, even if another tab is active by the time it is used. Without an address the
    // switch does nothing.
    std::optional<Url> activeURL = hasActiveURL ? activeTab->url : std::nullopt;
    a.setDeveloperMode = [token, s, activeURL](bool enabled) {
        if (token.isAlive() && activeURL)
            s->setDeveloperMode(enabled, *activeURL);
    };
    return a;
}

} // namespace orvane::BrowserCommandBinding
