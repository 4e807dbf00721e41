/*
 * Passes each history call to the persistence service and returns its answer unchanged. No
 * matching, paging or argument check is added here.
 */
#include "repositories/SqliteHistoryRepository.h"

namespace orvane {

std::optional<Uuid> SqliteHistoryRepository::record(const HistoryVisit& visit) {
    // The visit's own id is left out; the id returned is the service's.
    return persistence_.recordVisit(visit.title(), visit.url(), visit.tabID(), visit.spaceID(),
                                    visit.visitedAt());
}

void SqliteHistoryRepository::retitle(const Uuid& visitID, const std::string& title) {
    persistence_.retitleVisit(visitID, title);
}

std::vector<HistoryVisit> SqliteHistoryRepository::recentVisits(std::string_view matching,
                                                                std::optional<Uuid> spaceID, int limit) {
    // A plain list has no place for an error, unlike the result of visits().
    return persistence_.recentHistory(matching, spaceID, limit);
}

tl::expected<std::vector<HistoryVisit>, PersistenceError>
SqliteHistoryRepository::visits(std::string_view matching, std::optional<Uuid> spaceID, int limit,
                                int offset) {
    return persistence_.readHistory(matching, spaceID, limit, offset);
}

tl::expected<void, PersistenceError>
SqliteHistoryRepository::deleteVisits(const std::unordered_set<Uuid>& ids) {
    return persistence_.deleteHistory(ids);
}

tl::expected<void, PersistenceError> SqliteHistoryRepository::deleteVisits(std::optional<Date> visitedAfter,
                                                                           std::optional<Uuid> spaceID) {
    // A missing Space is passed on as it is. PrivateBrowsingHistoryRepository therefore stops such
    // a call before it gets here.
    return persistence_.deleteHistory(visitedAfter, spaceID);
}

} // namespace orvane
