// The pages that could not be shown, one failure per tab, and the network
// watch that loads offline pages again when the connection returns.

#include "stores/BrowserStore.h"

#include "models/TypedText.h"
#include "stores/NetworkPathMonitor.h"

#include <algorithm>

namespace orvane {
namespace {

bool hasOfflineFailure(const std::unordered_map<Uuid, TabLoadFailure>& failures) {
    return std::any_of(failures.begin(), failures.end(),
                       [](const auto& entry) { return entry.second.kind == TabLoadFailure::Kind::offline; });
}

// The engine may have added a final slash: the server is what counts.
bool isHTTPSOfSameServer(const Url& url, const Url& plain) {
    // A missing port counts as 443 on both sides, so an https address matches a plain one when
    // neither names a port. A plain address on port 8080 matches only https on 8080.
    return url.scheme() == "https" && url.host() && plain.host() &&
           TypedText::lowercased(*url.host()) == TypedText::lowercased(*plain.host()) &&
           url.port().value_or(443) == plain.port().value_or(443);
}

} // namespace

void BrowserStore::reportLoadFailure(const Uuid& tabID, const LoadError& error,
                                     const std::optional<Url>& failedURL) {
    if (!tabIndex(tabID))
        return;
    // The current network state goes into the failure, as the same engine error can mean something
    // else without a connection.
    auto failure = TabLoadFailure::make(error, failedURL, isNetworkAvailable());
    // When the http fallback takes over, no failure is stored and the tab shows no error page in
    // between.
    if (!failure || fallBackToHTTP(tabID, *failure))
        return;
    tabLoadFailures.modify([&](auto& failures) { failures[tabID] = *failure; });
    // The new failure may be the first offline one, or may have replaced the last, so the watch is
    // started or stopped to match.
    syncOfflineRecoveryMonitor();
}

void BrowserStore::reportWebContentTermination(const Uuid& tabID) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    // The tab's own address is kept, if it has one; retryLoadFailure answers this kind with a
    // plain reload.
    TabLoadFailure failure{TabLoadFailure::Kind::processTerminated, tabs()[*index].url, ""};
    tabLoadFailures.modify([&](auto& failures) { failures[tabID] = failure; });
}

// An address typed without a scheme whose https server cannot be reached
// gets http instead of an error page. A host that cannot be found, or no
// network at all, would fail over http just the same.
bool BrowserStore::fallBackToHTTP(const Uuid& tabID, const TabLoadFailure& failure) {
    auto found = httpFallbacks_.find(tabID);
    if (found == httpFallbacks_.end() || !failure.failedURL)
        return false;
    // Copied, because the entry is erased below while the scheduled task still needs the address.
    const Url fallback = found->second;
    if (failure.kind != TabLoadFailure::Kind::connectionFailure &&
        failure.kind != TabLoadFailure::Kind::generic)
        return false;
    if (!isHTTPSOfSameServer(*failure.failedURL, fallback))
        return false;
    // Each typed address gets one fallback: if http fails as well, no entry is left and that
    // failure is shown.
    httpFallbacks_.erase(found);
    // Not from inside the engine's report of the failed load.
    auto alive = lifetime_.observer();
    scheduler_->schedule(Seconds(0), [this, alive, tabID, fallback] {
        auto index = alive.isAlive() ? tabIndex(tabID) : std::nullopt;
        // Unless the tab has gone, or somewhere else, meanwhile.
        if (!index || !tabs()[*index].url || !isHTTPSOfSameServer(*tabs()[*index].url, fallback))
            return;
        setURL(fallback, title(fallback), tabID);
        webCoordinator_->load(fallback, tabID);
    });
    return true;
}

void BrowserStore::holdBackAddress(const Uuid& tabID, const Url& address) {
    if (!tabIndex(tabID))
        return;
    auto failure = TabLoadFailure::heldBackAddress(address);
    // The same address held back twice changes nothing, so observers are not told again.
    if (auto found = tabLoadFailures().find(tabID);
        found != tabLoadFailures().end() && found->second == failure)
        return;
    tabLoadFailures.modify([&](auto& failures) { failures[tabID] = std::move(failure); });
    syncOfflineRecoveryMonitor();
}

void BrowserStore::clearLoadFailure(const Uuid& tabID) {
    // The page reached its server, or the tab went.
    httpFallbacks_.erase(tabID);
    if (!tabLoadFailures().contains(tabID))
        return;
    tabLoadFailures.modify([&](auto& failures) { failures.erase(tabID); });
    syncOfflineRecoveryMonitor();
}

void BrowserStore::retryLoadFailure(const Uuid& tabID) {
    auto found = tabLoadFailures().find(tabID);
    if (found == tabLoadFailures().end())
        return;
    // A copy, since the load started below can lead to this entry being changed or cleared.
    const TabLoadFailure failure = found->second;
    if (failure.kind != TabLoadFailure::Kind::processTerminated) {
        std::optional<Url> url = failure.failedURL;
        // Without a failed address the tab's current one is tried, and without that either, the
        // engine's reload is used.
        if (!url) {
            if (auto index = tabIndex(tabID))
                url = tabs()[*index].url;
        }
        if (url) {
            // Retrying a held-back address is the user's consent to it, and has to be noted before
            // the load begins.
            if (failure.kind == TabLoadFailure::Kind::heldBack)
                noteUserOpened(tabID, *url);
            webCoordinator_->load(*url, tabID);
            return;
        }
    }
    webCoordinator_->reload(tabID);
}

std::unique_ptr<NetworkPathMonitor> BrowserStore::makeNetworkPathMonitor() const {
    return makeNetworkPathMonitor_ ? makeNetworkPathMonitor_() : NetworkPathMonitor::makeSystemMonitor();
}

bool BrowserStore::isNetworkAvailable() const {
    // A running monitor answers directly; otherwise one is made for this single question and
    // thrown away.
    if (offlineRecoveryMonitor_)
        return offlineRecoveryMonitor_->isSatisfied();
    return makeNetworkPathMonitor()->isSatisfied();
}

// Keeps one monitor running exactly as long as some tab has an offline failure. Call it after
// changes to the failures; repeated calls do no harm.
void BrowserStore::syncOfflineRecoveryMonitor() {
    if (hasOfflineFailure(tabLoadFailures())) {
        if (offlineRecoveryMonitor_)
            return;
        // Reset before the start, so that an outage seen by an earlier monitor cannot trigger a
        // retry.
        offlineMonitorSawUnsatisfiedPath_ = false;
        offlineRecoveryMonitor_ = makeNetworkPathMonitor();
        auto alive = lifetime_.observer();
        offlineRecoveryMonitor_->start([this, alive](bool isSatisfied) {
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

void BrowserStore::handleNetworkPathUpdate(bool isSatisfied) {
    // An update can still arrive after the monitor was cancelled.
    if (!offlineRecoveryMonitor_)
        return;
    if (!isSatisfied) {
        offlineMonitorSawUnsatisfiedPath_ = true;
        return;
    }
    // Only a return of the connection counts. For the updates true, false, true, the first is
    // ignored, the second is remembered and the third retries the pages; a further true does
    // nothing.
    if (!offlineMonitorSawUnsatisfiedPath_)
        return;
    offlineMonitorSawUnsatisfiedPath_ = false;
    // The IDs are collected first, because a retry may change the failures while they are being
    // walked.
    std::vector<Uuid> offline;
    for (const auto& [id, failure] : tabLoadFailures()) {
        if (failure.kind == TabLoadFailure::Kind::offline)
            offline.push_back(id);
    }
    for (const auto& id : offline)
        retryLoadFailure(id);
}

} // namespace orvane
