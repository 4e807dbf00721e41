#pragma once

#include "repositories/SqliteHistoryRepository.h"

namespace orvane {

// A private window's history: records nothing, but reads the shared history
// and deletes chosen visits or one Space's visits from it.
class PrivateBrowsingHistoryRepository : public HistoryRepository {
public:
    explicit PrivateBrowsingHistoryRepository(SqliteHistoryRepository base) : base_(std::move(base)) {}

    std::optional<Uuid> record(const HistoryVisit&) override { return std::nullopt; }
    void retitle(const Uuid&, const std::string&) override {}
    std::vector<HistoryVisit> recentVisits(std::string_view matching, std::optional<Uuid> spaceID,
                                           int limit) override {
        return base_.recentVisits(matching, spaceID, limit);
    }
    tl::expected<std::vector<HistoryVisit>, PersistenceError>
    visits(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) override {
        return base_.visits(matching, spaceID, limit, offset);
    }
    tl::expected<void, PersistenceError> deleteVisits(const std::unordered_set<Uuid>& ids) override {
        return base_.deleteVisits(ids);
    }
    // Without a Space nothing is deleted: clearing every Space's history goes
    // through the clear-browsing-data command's own repository.
    tl::expected<void, PersistenceError> deleteVisits(std::optional<Date> visitedAfter,
                                                      std::optional<Uuid> spaceID) override {
        if (!spaceID)
            return {};
        return base_.deleteVisits(visitedAfter, spaceID);
    }

private:
    SqliteHistoryRepository base_;
};

} // namespace orvane
