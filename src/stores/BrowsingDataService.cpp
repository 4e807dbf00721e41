#include "stores/BrowsingDataService.h"

#include "platform/DetachedTask.h"
#include "platform/NotificationCenter.h"

#include <vector>

namespace orvane {

namespace {

using Deletion = tl::expected<void, PersistenceError>;

// Clears the stores from index on, one after another, then finishes.
void removeWebsiteData(std::shared_ptr<WebsiteDataCleaning> websiteData,
                       std::shared_ptr<std::vector<Uuid>> identifiers, std::size_t index,
                       std::optional<Date> start, BrowsingDataService::Completion completion) {
    if (index >= identifiers->size()) {
        NotificationCenter::defaultCenter().post(BrowsingDataService::browsingDataDidClear);
        if (completion)
            completion({});
        return;
    }
    auto* cleaner = websiteData.get();
    cleaner->removeData((*identifiers)[index], start,
                        [websiteData = std::move(websiteData), identifiers, index, start,
                         completion = std::move(completion)]() mutable {
                            removeWebsiteData(std::move(websiteData), identifiers, index + 1, start,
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
    DetachedTask::run<Deletion>(
        TaskPriority::userInitiated,
        [historyRepository, since, spaceID] { return historyRepository->deleteVisits(since, spaceID); },
        [scope, includeWebsiteData, websiteData, since, completion](Deletion deleted) {
            if (!deleted) {
                if (completion)
                    completion(tl::unexpected(deleted.error().description()));
                return;
            }
            auto identifiers = std::make_shared<std::vector<Uuid>>();
            if (includeWebsiteData && websiteData) {
                if (scope.spaceID && scope.dataStoreID)
                    identifiers->push_back(*scope.dataStoreID);
                else
                    *identifiers = websiteData->allPersistentDataStoreIdentifiers();
            }
            removeWebsiteData(websiteData, identifiers, 0, since, completion);
        });
}

} // namespace orvane
