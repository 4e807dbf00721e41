#pragma once

#include "repositories/HistoryRepository.h"

#include <mutex>

namespace orvane {

// History kept in memory with the same matching, ordering and paging rules
// as the stored history, for tests of the code above the repositories.
// Recorded visits are kept at once.
class InMemoryHistoryRepository : public HistoryRepository {
public:
    std::optional<Uuid> record(const HistoryVisit& visit) override;
    void retitle(const Uuid& visitID, const std::string& title) override;
    std::vector<HistoryVisit> recentVisits(std::string_view matching, std::optional<Uuid> spaceID,
                                           int limit) override;
    tl::expected<std::vector<HistoryVisit>, PersistenceError>
    visits(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) override;
    tl::expected<void, PersistenceError> deleteVisits(const std::unordered_set<Uuid>& ids) override;
    tl::expected<void, PersistenceError> deleteVisits(std::optional<Date> visitedAfter,
                                                      std::optional<Uuid> spaceID) override;

    // Adds a visit as it is, id included (seeding).
    void insert(const HistoryVisit& visit);
    std::vector<HistoryVisit> all() const; // newest first
    // Makes the deletions fail with this error until cleared.
    void setDeletionError(std::optional<PersistenceError> error);
    // Makes the page reads fail with this error until cleared.
    void setReadError(std::optional<PersistenceError> error);

private:
    std::vector<HistoryVisit> matching(std::string_view text, const std::optional<Uuid>& spaceID) const;

    mutable std::mutex mutex_;
    std::vector<HistoryVisit> visits_; // in recording order
    std::optional<PersistenceError> deletionError_;
    std::optional<PersistenceError> readError_;
};

} // namespace orvane
