/*
 * Deletes the visits of a period and then the website data of the matching stores. The work runs
 * in two stages: a detached task reads the visited hosts and deletes the visits, and its follow-up
 * function picks the stores and starts a chain in which the callback of one removal starts the
 * next. The hosts have to be read before the deletion, because the visits are where they come
 * from. The chain's state (store list, hosts, cleaner, completion) travels in shared pointers and
 * captures, so nothing here depends on the caller's stack once clear has returned.
 */
#include "stores/BrowsingDataService.h"

#include "platform/DetachedTask.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace orvane {

namespace {

// The hosts visited since the start, then the deletion's outcome.
struct Deletion {
    std::vector<std::string> visitedHosts;
    tl::expected<void, PersistenceError> result;
};

// Hosts of the visits at or after the start, newest first, read before they go.
std::vector<std::string> hostsVisitedSince(HistoryRepository& history, Date start,
                                           const std::optional<Uuid>& spaceID) {
    constexpr int page = 500;
    std::vector<std::string> hosts;
    std::unordered_set<std::string> seen;
    for (int offset = 0;; offset += page) {
        auto visits = history.visits("", spaceID, page, offset);
        // A page that cannot be read ends the walk with the hosts gathered so far, and the caller
        // still goes on to the deletion.
        if (!visits)
            return hosts;
        for (const auto& visit : *visits) {
            // This early return relies on the newest-first order: once one visit is older than the
            // start, all later ones are too.
            if (visit.visitedAt() < start)
                return hosts;
            if (auto host = visit.url().host(); host && !host->empty() && seen.insert(*host).second)
                hosts.push_back(*host);
        }
        // A page that is not full is the last one. With 1,200 visits the reads return 500, 500 and
        // 200, and the third ends the loop; with exactly 1,000 a third, empty page does.
        if (static_cast<int>(visits->size()) < page)
            return hosts;
    }
}

// Clears the stores from index on, one after another, then finishes.
void removeWebsiteData(std::shared_ptr<WebsiteDataCleaning> websiteData,
                       std::shared_ptr<std::vector<Uuid>> identifiers, std::size_t index,
                       std::optional<Date> start, std::shared_ptr<std::vector<std::string>> hosts,
                       BrowsingDataService::Completion completion) {
    // An empty store list lands here at once, so a clear of history alone still posts the
    // notification and calls completion.
    if (index >= identifiers->size()) {
        NotificationCenter::defaultCenter().post(BrowsingDataService::browsingDataDidClear);
        if (completion)
            completion({});
        return;
    }
    // The raw pointer is taken first because the capture below moves websiteData away. From then
    // on the callback owns the cleaner and hands it to the next step.
    auto* cleaner = websiteData.get();
    cleaner->removeData((*identifiers)[index], start, *hosts,
                        [websiteData = std::move(websiteData), identifiers, index, start, hosts,
                         completion = std::move(completion)]() mutable {
                            removeWebsiteData(std::move(websiteData), identifiers, index + 1, start, hosts,
                                              std::move(completion));
                        });
}

} // namespace

void BrowsingDataService::clear(HistoryClearRange range, const Scope& scope, bool includeWebsiteData,
                                std::shared_ptr<HistoryRepository> historyRepository,
                                std::shared_ptr<WebsiteDataCleaning> websiteData, Completion completion,
                                Date now, const std::string& timeZone) {
    auto start = startDate(range, now, timeZone);
    if (!start) {
        if (completion)
            completion(tl::unexpected(start.error()));
        return;
    }
    const std::optional<Date> since = *start;
    const std::optional<Uuid> spaceID = scope.spaceID;
    const std::vector<Uuid> sharing = scope.sharingSpaceIDs;
    DetachedTask::run<Deletion>(
        TaskPriority::userInitiated,
        [historyRepository, since, spaceID, sharing, includeWebsiteData] {
            Deletion deletion;
            // Without a start the clear has no lower bound in time, so no hosts are collected and
            // the cleaner gets an empty list with an empty start.
            if (includeWebsiteData && since) {
                deletion.visitedHosts = hostsVisitedSince(*historyRepository, *since, spaceID);
                // A shared store holds the cookies of the sites its other Spaces visited.
                for (const auto& other : sharing)
                    for (auto& host : hostsVisitedSince(*historyRepository, *since, other))
                        if (std::find(deletion.visitedHosts.begin(), deletion.visitedHosts.end(), host) ==
                            deletion.visitedHosts.end())
                            deletion.visitedHosts.push_back(std::move(host));
            }
            // Visits go for the chosen Space alone. The sharing Spaces lend their hosts to the
            // website data removal but keep their history.
            deletion.result = historyRepository->deleteVisits(since, spaceID);
            return deletion;
        },
        [scope, includeWebsiteData, websiteData, since, completion](Deletion deletion) {
            if (!deletion.result) {
                if (completion)
                    completion(tl::unexpected(deletion.result.error().description()));
                return;
            }
            auto identifiers = std::make_shared<std::vector<Uuid>>();
            if (includeWebsiteData && websiteData) {
                // Both IDs are needed to limit the removal to one store; a scope without them, as
                // allSpaces gives, takes every persistent store.
                if (scope.spaceID && scope.dataStoreID)
                    identifiers->push_back(*scope.dataStoreID);
                else
                    *identifiers = websiteData->allPersistentDataStoreIdentifiers();
            }
            // The icon cache belongs to no one Space and keeps no dates: a clear
            // of less than everything leaves it.
            if (includeWebsiteData && websiteData && !scope.spaceID && !since)
                websiteData->removeStoredIcons();
            auto hosts = std::make_shared<std::vector<std::string>>(std::move(deletion.visitedHosts));
            removeWebsiteData(websiteData, identifiers, 0, since, hosts, completion);
        });
}

} // namespace orvane
