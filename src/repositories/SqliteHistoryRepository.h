/*
 * Implements the history interface over a persistence service held by value. Ordinary use calls it
 * directly, while PrivateBrowsingHistoryRepository holds one and forwards reads and chosen
 * deletions to it.
 */
#pragma once

#include "repositories/HistoryRepository.h"
#include "services/persistence/PersistenceService.h"

namespace orvane {

// The shared history in the history store.
class SqliteHistoryRepository : public HistoryRepository {
public:
    // Taken by value and moved in, so the caller decides whether to copy or give up its service.
    explicit SqliteHistoryRepository(PersistenceService persistence) : persistence_(std::move(persistence)) {}

    std::optional<Uuid> record(const HistoryVisit& visit) override;
    void retitle(const Uuid& visitID, const std::string& title) override;
    std::vector<HistoryVisit> recentVisits(std::string_view matching, std::optional<Uuid> spaceID,
                                           int limit) override;
    tl::expected<std::vector<HistoryVisit>, PersistenceError>
    visits(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) override;
    tl::expected<void, PersistenceError> deleteVisits(const std::unordered_set<Uuid>& ids) override;
    tl::expected<void, PersistenceError> deleteVisits(std::optional<Date> visitedAfter,
                                                      std::optional<Uuid> spaceID) override;

    // The reference is valid only as long as this repository; copy the service to keep it longer.
    const PersistenceService& persistence() const { return persistence_; }

private:
    PersistenceService persistence_;
};

} // namespace orvane
