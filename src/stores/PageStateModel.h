#pragma once

#include "models/Forward.h"
#include "models/TabLoadFailure.h"
#include "models/TabPageState.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "stores/Forward.h"
#include "stores/ItemFields.h"
#include "stores/Published.h"
#include "stores/PublishedList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace orvane {

// The live state of the window's pages, one record per tab, as the engine
// reports it: whether and how far a page loads, why it could not be shown,
// the marks of its media, its reader mode, and the network watch that loads
// offline pages again when the connection returns. Nothing of it is
// stored; a tab's record goes with the tab. Views follow the records they
// draw (pages.signalItemsChanged); the workspace is reached through the
// store's operations. Main loop only.
class PageStateModel {
public:
    using NetworkPathMonitorFactory = std::function<std::unique_ptr<NetworkPathMonitor>()>;

    // The watch of an offline page is made by makeNetworkPathMonitor, the
    // system's network monitor when empty.
    explicit PageStateModel(BrowserStore& store, NetworkPathMonitorFactory makeNetworkPathMonitor = {});
    ~PageStateModel();
    PageStateModel(const PageStateModel&) = delete;
    PageStateModel& operator=(const PageStateModel&) = delete;

    // Deferred work checks this before touching the page state.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }

    // Whether the shown tab's page can go back and forward.
    Published<bool, PageStateModel> canGoBack{false};
    Published<bool, PageStateModel> canGoForward{false};

    // The records of the tabs whose pages told something, in the order they
    // first did; a write tells each record it changed (PageField).
    PublishedList<TabPageState, PageStateModel> pages;
    // The tab's record; none before its page told anything.
    const TabPageState* page(const Uuid& tabID) const;
    bool isLoading(const Uuid& tabID) const;
    double loadingProgress(const Uuid& tabID) const;
    std::optional<TabLoadFailure> loadFailure(const Uuid& tabID) const;
    TabMediaMarks media(const Uuid& tabID) const;
    bool isReaderAvailable(const Uuid& tabID) const;
    bool isReaderActive(const Uuid& tabID) const;

    // --- Back and Forward: a report of the shown tab's page sets them.
    void reportNavigation(const Uuid& tabID, bool canGoBack, bool canGoForward);

    // --- loading
    // The page's own report of its load.
    void reportLoading(const Uuid& tabID, bool isLoading, double loadingProgress);
    // Whether it loads; its progress stays as it was.
    void setLoading(bool isLoading, const Uuid& tabID);
    void stopLoadingActiveTab();
    // False when the active tab's page is not loading: nothing to stop.
    bool stopLoadingActiveTabIfLoading();

    // --- media
    // A page's media report: only its marks are kept here; its time and
    // frame are the mini player's.
    void reportMedia(const Uuid& tabID, const TabMediaState& state);

    // --- reader mode: the engine decides whether a page can show as an
    // article and reports back; these only ask.
    void toggleReaderForActiveTab();
    bool canToggleReaderForActiveTab() const;
    bool isReaderActiveForActiveTab() const;
    // Each writes only when the tab's state really changes.
    void setReaderAvailable(bool available, const Uuid& tabID);
    void setReaderActive(bool active, const Uuid& tabID);

    // --- load failures and offline recovery
    void reportLoadFailure(const Uuid& tabID, const LoadError& error, const std::optional<Url>& failedURL);
    void reportWebContentTermination(const Uuid& tabID);
    // A tab that came back with an address it does not load on its own shows
    // why in its place; retrying opens it as the user's choice.
    void holdBackAddress(const Uuid& tabID, const Url& address);
    // The page reached its server.
    void clearLoadFailure(const Uuid& tabID);
    void retryLoadFailure(const Uuid& tabID);
    bool isOfflineRecoveryMonitorRunning() const { return offlineRecoveryMonitor_ != nullptr; }

private:
    bool isOpen(const Uuid& tabID) const;
    std::optional<std::size_t> indexOf(const Uuid& tabID) const;
    // Edits the tab's record, made for it when it has none; a new record that
    // stays empty is not kept.
    template <typename Edit> void edit(const Uuid& tabID, Edit&& change);
    void tabsChanged(const ItemChanges& changes);
    // Before the list tells its change, so that its listeners find the records.
    void reindex(const std::vector<TabPageState>& list);

    // The shown tab's Back and Forward as the engine has them; none without a page.
    void readNavigation();
    // The tab shows a failed load's error page over the page it left.
    bool failedOverShownPage(const Uuid& tabID) const;
    void syncOfflineRecoveryMonitor();
    std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor() const;
    bool isNetworkAvailable() const;
    void handleNetworkPathUpdate(bool isSatisfied);

    BrowserStore& store_;
    std::unordered_map<Uuid, std::size_t> indexByTab_;
    NetworkPathMonitorFactory makeNetworkPathMonitor_;
    std::unique_ptr<NetworkPathMonitor> offlineRecoveryMonitor_;
    bool offlineMonitorSawUnsatisfiedPath_ = false;
    ScopedConnection tabsChanged_, heldBack_, addressOpened_, mediaForgotten_, navigationChanged_,
        reloadOfFailedPage_, backOverFailedPage_;
    LifetimeToken lifetime_;
};

} // namespace orvane
