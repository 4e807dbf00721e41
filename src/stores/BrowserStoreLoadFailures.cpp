// The pages that could not be shown, one failure per tab, and the network
// watch that loads offline pages again when the connection returns.

#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {
namespace {

bool hasOfflineFailure(const std::unordered_map<Uuid, TabLoadFailure>& failures) {
    return std::any_of(failures.begin(), failures.end(),
                       [](const auto& entry) { return entry.second.kind == TabLoadFailure::Kind::offline; });
}

} // namespace

void BrowserStore::reportLoadFailure(const Uuid& tabID, const LoadError& error,
                                     const std::optional<Url>& failedURL) {
    if (!tabIndex(tabID))
        return;
    auto failure = TabLoadFailure::make(error, failedURL, isNetworkAvailable());
    if (!failure)
        return;
    tabLoadFailures.modify([&](auto& failures) { failures[tabID] = *failure; });
    syncOfflineRecoveryMonitor();
}

void BrowserStore::reportWebContentTermination(const Uuid& tabID) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    TabLoadFailure failure{TabLoadFailure::Kind::processTerminated, tabs()[*index].url, ""};
    tabLoadFailures.modify([&](auto& failures) { failures[tabID] = failure; });
}

void BrowserStore::clearLoadFailure(const Uuid& tabID) {
    if (!tabLoadFailures().contains(tabID))
        return;
    tabLoadFailures.modify([&](auto& failures) { failures.erase(tabID); });
    syncOfflineRecoveryMonitor();
}

void BrowserStore::retryLoadFailure(const Uuid& tabID) {
    auto found = tabLoadFailures().find(tabID);
    if (found == tabLoadFailures().end())
        return;
    const TabLoadFailure failure = found->second;
    if (failure.kind != TabLoadFailure::Kind::processTerminated) {
        std::optional<Url> url = failure.failedURL;
        if (!url) {
            if (auto index = tabIndex(tabID))
                url = tabs()[*index].url;
        }
        if (url) {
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
    if (offlineRecoveryMonitor_)
        return offlineRecoveryMonitor_->isSatisfied();
    return makeNetworkPathMonitor()->isSatisfied();
}

void BrowserStore::syncOfflineRecoveryMonitor() {
    if (hasOfflineFailure(tabLoadFailures())) {
        if (offlineRecoveryMonitor_)
            return;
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
    if (!offlineRecoveryMonitor_)
        return;
    if (!isSatisfied) {
        offlineMonitorSawUnsatisfiedPath_ = true;
        return;
    }
    if (!offlineMonitorSawUnsatisfiedPath_)
        return;
    offlineMonitorSawUnsatisfiedPath_ = false;
    std::vector<Uuid> offline;
    for (const auto& [id, failure] : tabLoadFailures()) {
        if (failure.kind == TabLoadFailure::Kind::offline)
            offline.push_back(id);
    }
    for (const auto& id : offline)
        retryLoadFailure(id);
}

} // namespace orvane
