// The live state of the window's pages: one record per tab, the load
// failures that take a page's place and the network watch that loads offline
// pages again.

#include "stores/PageStateModel.h"

#include "stores/BrowserStore.h"
#include "stores/NetworkPathMonitor.h"

#include <algorithm>
#include <unordered_set>

namespace orvane {
namespace {

// A page the store just sent to a new address shows a little progress at once.
constexpr double newAddressProgress = 0.05;

// One offline page is enough to keep the network watch running; syncOfflineRecoveryMonitor starts
// and stops it by this answer.
bool hasOfflineFailure(const std::vector<TabPageState>& pages) {
    return std::any_of(pages.begin(), pages.end(), [](const TabPageState& page) {
        return page.loadFailure && page.loadFailure->kind == TabLoadFailure::Kind::offline;
    });
}

} // namespace

PageStateModel::PageStateModel(BrowserStore& store, NetworkPathMonitorFactory makeNetworkPathMonitor)
    : store_(store), makeNetworkPathMonitor_(std::move(makeNetworkPathMonitor)) {
    tabsChanged_ = store_.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { tabsChanged(changes); });
    heldBack_ = store_.signalAddressHeldBack().connect(
        [this](const Uuid& tabID, const Url& address) { holdBackAddress(tabID, address); });
    // The engine has not reported yet, so the record is set to loading at 0.05 here; the page's
    // own reportLoading calls overwrite both values later.
    addressOpened_ = store_.signalAddressOpened().connect([this](const Uuid& tabID) {
        if (!isOpen(tabID))
            return;
        edit(tabID, [](TabPageState& page) {
            page.isLoading = true;
            page.loadingProgress = newAddressProgress;
        });
    });
    // The result tells the store whether the reload was dealt with here: true after a retry of the
    // recorded failure, false when the tab has none.
    reloadOfFailedPage_ = store_.signalReloadOfFailedPage().connect([this](const Uuid& tabID) {
        if (!loadFailure(tabID))
            return false;
        retryLoadFailure(tabID);
        return true;
    });
    // Going back from an error page laid over a kept page only removes the failure. readNavigation
    // must follow, because canGoBack counted that error page as a step back and would otherwise
    // stay true.
    backOverFailedPage_ = store_.signalBackOverFailedPage().connect([this](const Uuid& tabID) {
        if (!failedOverShownPage(tabID))
            return false;
        clearLoadFailure(tabID);
        readNavigation();
        return true;
    });
    navigationChanged_ = store_.signalNavigationChanged().connect([this] { readNavigation(); });
    // The signal tells only later changes, so the starting values are read once here.
    readNavigation();
    // An unloaded tab's page, and its media with it, is gone.
    mediaForgotten_ = store_.signalMediaStateForgotten().connect([this](const Uuid& tabID) {
        if (media(tabID) != TabMediaMarks{})
            edit(tabID, [](TabPageState& page) { page.media = {}; });
    });
}

// Defined here, where NetworkPathMonitor.h is included, because the unique_ptr member needs the
// complete type to delete it.
PageStateModel::~PageStateModel() = default;

// The pointer leads into the list's own storage, so use it before anything appends or removes a
// record. The getters below read a missing record as the defaults: not loading, progress 0, no
// failure, no marks, no reader.
const TabPageState* PageStateModel::page(const Uuid& tabID) const {
    auto index = indexOf(tabID);
    return index ? &pages()[*index] : nullptr;
}

std::optional<TabLoadFailure> PageStateModel::loadFailure(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record ? record->loadFailure : std::nullopt;
}

bool PageStateModel::isLoading(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record && record->isLoading;
}

double PageStateModel::loadingProgress(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record ? record->loadingProgress : 0;
}

TabMediaMarks PageStateModel::media(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record ? record->media : TabMediaMarks{};
}

bool PageStateModel::isReaderAvailable(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record && record->isReaderAvailable;
}

bool PageStateModel::isReaderActive(const Uuid& tabID) const {
    const auto* record = page(tabID);
    return record && record->isReaderActive;
}

// The report methods ask this before writing: edit makes a record for whatever id it gets, and
// records go only when tabsChanged hears of a removal, so a late report for a closed tab would
// leave a record behind.
bool PageStateModel::isOpen(const Uuid& tabID) const {
    const auto& tabs = store_.tabs();
    return std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; });
}

std::optional<std::size_t> PageStateModel::indexOf(const Uuid& tabID) const {
    auto found = indexByTab_.find(tabID);
    if (found == indexByTab_.end())
        return std::nullopt;
    return found->second;
}

// Rebuilt from scratch because an erase shifts every later position: with A, B, C at 0, 1, 2,
// removing A moves B to 0 and C to 1. The list is passed in since both callers are still inside
// pages.modify.
void PageStateModel::reindex(const std::vector<TabPageState>& list) {
    indexByTab_.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
        indexByTab_.emplace(list[i].id, i);
}

template <typename Edit> void PageStateModel::edit(const Uuid& tabID, Edit&& change) {
    if (auto index = indexOf(tabID)) {
        // An edit in place moves no record, so the index stays right as long as the change leaves
        // the id alone.
        pages.editItem(*index, std::forward<Edit>(change));
        return;
    }
    // The change is tried on a fresh record first. Setting isLoading to false for an unknown tab
    // leaves it equal to an empty one, so nothing is appended and no listener is called.
    TabPageState record{.id = tabID};
    change(record);
    if (record == TabPageState{.id = tabID})
        return;
    pages.modify([&](std::vector<TabPageState>& list) {
        list.push_back(std::move(record));
        reindex(list);
    });
}

// A closed tab's page is gone with it.
void PageStateModel::tabsChanged(const ItemChanges& changes) {
    // Most tab changes concern no record here; this pass looks for a removed tab that has one
    // before a set is built and the list touched.
    bool removed = false;
    for (const auto& change : changes)
        removed = removed || (change.kind == ItemChange::Kind::removed && indexByTab_.contains(change.id));
    if (!removed)
        return;
    std::unordered_set<Uuid> gone;
    for (const auto& change : changes)
        if (change.kind == ItemChange::Kind::removed)
            gone.insert(change.id);
    // Erasing and reindexing share one modify, so that no listener sees positions from before the
    // erase.
    pages.modify([&](std::vector<TabPageState>& list) {
        std::erase_if(list, [&](const TabPageState& page) { return gone.contains(page.id); });
        reindex(list);
    });
    // The closed tab may have been the last offline one, in which case the watch ends.
    syncOfflineRecoveryMonitor();
}

// --- Back and Forward --------------------------------------------------------

bool PageStateModel::failedOverShownPage(const Uuid& tabID) const {
    const auto failure = loadFailure(tabID);
    return failure && failure->kind != TabLoadFailure::Kind::processTerminated &&
           failure->kind != TabLoadFailure::Kind::heldBack &&
           store_.webCoordinator().keepsPageUnderFailedLoad(tabID);
}

// Reports from background tabs are dropped, since the two fields describe the active tab alone;
// readNavigation asks the engine afresh when the store signals a navigation change.
void PageStateModel::reportNavigation(const Uuid& tabID, bool back, bool forward) {
    if (store_.activeTabID() != tabID)
        return;
    // The engine's own history does not count the error page, so Back is also offered when there
    // is a page under it to return to.
    back = back || failedOverShownPage(tabID);
    if (canGoBack() != back)
        canGoBack.set(back);
    if (canGoForward() != forward)
        canGoForward.set(forward);
}

void PageStateModel::readNavigation() {
    bool back = false;
    bool forward = false;
    const auto active = store_.activeTabID();
    auto& engine = store_.webCoordinator();
    // With no active tab, or one whose web view is not loaded, both stay false.
    if (active && engine.hasLoadedWebView(*active)) {
        back = engine.canGoBack(*active) || failedOverShownPage(*active);
        forward = engine.canGoForward(*active);
    }
    canGoBack.set(back);
    canGoForward.set(forward);
}

// --- loading -----------------------------------------------------------------

void PageStateModel::reportLoading(const Uuid& tabID, bool loading, double progress) {
    // A report that repeats what the record holds tells nothing.
    const auto* record = page(tabID);
    // A missing record compares as false and 0, so a first report of exactly that is dropped too,
    // while a first report of true and 0.1 goes on to make the record.
    if ((record ? record->isLoading : false) == loading && (record ? record->loadingProgress : 0) == progress)
        return;
    if (!isOpen(tabID))
        return;
    edit(tabID, [&](TabPageState& page) {
        page.isLoading = loading;
        page.loadingProgress = progress;
    });
}

void PageStateModel::setLoading(bool loading, const Uuid& tabID) {
    if (isLoading(tabID) == loading || !isOpen(tabID))
        return;
    edit(tabID, [&](TabPageState& page) { page.isLoading = loading; });
}

void PageStateModel::stopLoadingActiveTab() {
    const auto active = store_.activeTabID();
    if (!active)
        return;
    // The record is set at once instead of waiting for the engine's report. Its progress is kept:
    // a page stopped at 0.4 ends as not loading with 0.4.
    store_.webCoordinator().stopLoading(*active);
    setLoading(false, *active);
    store_.updateNavigationState();
}

bool PageStateModel::stopLoadingActiveTabIfLoading() {
    const auto active = store_.activeTabID();
    if (!active || !isLoading(*active))
        return false;
    stopLoadingActiveTab();
    return true;
}

// --- media -------------------------------------------------------------------

void PageStateModel::reportMedia(const Uuid& tabID, const TabMediaState& state) {
    // A playing page reports every second; only a change of its marks is told.
    const auto marks = TabMediaMarks::of(state);
    if (marks == media(tabID) || !isOpen(tabID))
        return;
    edit(tabID, [&](TabPageState& page) { page.media = marks; });
}

// --- reader mode -------------------------------------------------------------

void PageStateModel::toggleReaderForActiveTab() {
    // The record is not written here. isReaderActive changes through setReaderActive, so until
    // that is called a second toggle asks the engine for the same thing again.
    const auto id = store_.activeTabID();
    if (!id)
        return;
    if (isReaderActive(*id))
        store_.webCoordinator().hideReader(*id);
    else
        store_.webCoordinator().showReader(*id);
}

bool PageStateModel::canToggleReaderForActiveTab() const {
    const auto id = store_.activeTabID();
    // An active reader counts even when the page is no longer marked available, so that the user
    // can always leave it.
    return id && (isReaderAvailable(*id) || isReaderActive(*id));
}

bool PageStateModel::isReaderActiveForActiveTab() const {
    const auto id = store_.activeTabID();
    return id && isReaderActive(*id);
}

void PageStateModel::setReaderAvailable(bool available, const Uuid& tabID) {
    if (isReaderAvailable(tabID) == available || !isOpen(tabID))
        return;
    edit(tabID, [&](TabPageState& page) { page.isReaderAvailable = available; });
}

void PageStateModel::setReaderActive(bool active, const Uuid& tabID) {
    if (isReaderActive(tabID) == active || !isOpen(tabID))
        return;
    edit(tabID, [&](TabPageState& page) { page.isReaderActive = active; });
}

// --- load failures and offline recovery --------------------------------------

void PageStateModel::reportLoadFailure(const Uuid& tabID, const LoadError& error,
                                       const std::optional<Url>& failedURL) {
    if (!isOpen(tabID))
        return;
    // The network's state at this moment goes into the choice of failure. An error that yields
    // none is ignored, and when the store falls back to HTTP the tab gets no failure record, as
    // another load takes over.
    auto failure = TabLoadFailure::make(error, failedURL, isNetworkAvailable());
    if (!failure || store_.fallBackToHTTP(tabID, *failure))
        return;
    edit(tabID, [&](TabPageState& page) { page.loadFailure = *failure; });
    // The new failure may be the first offline one, or may have replaced the last.
    syncOfflineRecoveryMonitor();
}

void PageStateModel::reportWebContentTermination(const Uuid& tabID) {
    auto tab = std::find_if(store_.tabs().begin(), store_.tabs().end(),
                            [&](const BrowserTab& t) { return t.id == tabID; });
    if (tab == store_.tabs().end())
        return;
    // The tab's current address is kept as the failed one, but retryLoadFailure reloads this kind
    // and does not load the address.
    TabLoadFailure failure{TabLoadFailure::Kind::processTerminated, tab->url, ""};
    edit(tabID, [&](TabPageState& page) { page.loadFailure = std::move(failure); });
}

void PageStateModel::holdBackAddress(const Uuid& tabID, const Url& address) {
    if (!isOpen(tabID))
        return;
    auto failure = TabLoadFailure::heldBackAddress(address);
    // Holding back the same address again changes nothing and tells nobody.
    if (loadFailure(tabID) == failure)
        return;
    edit(tabID, [&](TabPageState& page) { page.loadFailure = std::move(failure); });
    syncOfflineRecoveryMonitor();
}

void PageStateModel::clearLoadFailure(const Uuid& tabID) {
    // Runs even without a recorded failure, because a load that fell back to HTTP left none in
    // reportLoadFailure yet still has its fallback noted in the store.
    store_.forgetHTTPFallback(tabID);
    if (!loadFailure(tabID))
        return;
    edit(tabID, [](TabPageState& page) { page.loadFailure = std::nullopt; });
    syncOfflineRecoveryMonitor();
}

// The failure stays recorded while the retry runs; clearLoadFailure removes it. A terminated page
// is reloaded. Other kinds load the failed address, or the tab's own when the failure has none,
// and reload only if neither is found.
void PageStateModel::retryLoadFailure(const Uuid& tabID) {
    const auto failure = loadFailure(tabID);
    if (!failure)
        return;
    auto& engine = store_.webCoordinator();
    if (failure->kind != TabLoadFailure::Kind::processTerminated) {
        std::optional<Url> url = failure->failedURL;
        if (!url) {
            for (const auto& tab : store_.tabs())
                if (tab.id == tabID)
                    url = tab.url;
        }
        if (url) {
            // Must come before the load, so that the store already knows the address as the user's
            // choice when the engine starts on it.
            if (failure->kind == TabLoadFailure::Kind::heldBack)
                store_.noteUserOpened(tabID, *url);
            engine.load(*url, tabID);
            return;
        }
    }
    engine.reload(tabID);
}

std::unique_ptr<NetworkPathMonitor> PageStateModel::makeNetworkPathMonitor() const {
    return makeNetworkPathMonitor_ ? makeNetworkPathMonitor_() : NetworkPathMonitor::makeSystemMonitor();
}

// A running watch answers for itself. Otherwise a monitor is made for this one question and
// dropped without being started.
bool PageStateModel::isNetworkAvailable() const {
    if (offlineRecoveryMonitor_)
        return offlineRecoveryMonitor_->isSatisfied();
    return makeNetworkPathMonitor()->isSatisfied();
}

void PageStateModel::syncOfflineRecoveryMonitor() {
    if (hasOfflineFailure(pages())) {
        if (offlineRecoveryMonitor_)
            return;
        // Each new watch starts without a seen outage, so one left from an earlier watch cannot
        // trigger a retry.
        offlineMonitorSawUnsatisfiedPath_ = false;
        offlineRecoveryMonitor_ = makeNetworkPathMonitor();
        offlineRecoveryMonitor_->start([this, alive = lifetime_.observer()](bool isSatisfied) {
            if (alive.isAlive())
                handleNetworkPathUpdate(isSatisfied);
        });
        return;
    }
    if (offlineRecoveryMonitor_) {
        offlineRecoveryMonitor_->cancel();
        offlineRecoveryMonitor_.reset();
    }
}

// Only a change from unsatisfied to satisfied retries. A watch that first hears satisfied does
// nothing; after unsatisfied, then satisfied, every offline page is retried once, and a further
// satisfied is ignored. Without this, a page failing on a working network could be reloaded again
// and again.
void PageStateModel::handleNetworkPathUpdate(bool isSatisfied) {
    if (!offlineRecoveryMonitor_)
        return;
    if (!isSatisfied) {
        offlineMonitorSawUnsatisfiedPath_ = true;
        return;
    }
    if (!offlineMonitorSawUnsatisfiedPath_)
        return;
    offlineMonitorSawUnsatisfiedPath_ = false;
    // The ids are gathered first because a retry can lead to edits of the list, which would upset
    // a loop still running over it.
    std::vector<Uuid> offline;
    for (const auto& page : pages()) {
        if (page.loadFailure && page.loadFailure->kind == TabLoadFailure::Kind::offline)
            offline.push_back(page.id);
    }
    for (const auto& id : offline)
        retryLoadFailure(id);
}

} // namespace orvane
