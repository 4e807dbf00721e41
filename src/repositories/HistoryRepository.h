#pragma once

#include "models/HistoryVisit.h"
#include "models/Uuid.h"
#include "platform/Date.h"
#include "services/persistence/PersistenceError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvane {

// Records, reads and deletes history visits. A Space argument narrows to
// that Space; nullopt means every Space. Every call waits for its work except
// record(), which returns at once.
class HistoryRepository {
public:
    virtual ~HistoryRepository() = default;

    // The stored visit gets an id of its own, returned; the record's id is
    // not kept. Nothing is returned when nothing is recorded.
    virtual std::optional<Uuid> record(const HistoryVisit& visit) = 0;
    // The title of a recorded visit, for a page whose title came after the visit.
    virtual void retitle(const Uuid& visitID, const std::string& title) = 0;
    // Newest matching visits, one per address (command palette).
    virtual std::vector<HistoryVisit> recentVisits(std::string_view matching, std::optional<Uuid> spaceID,
                                                   int limit) = 0;
    // One page of matching visits, newest first (History view); a read that
    // fails says so rather than looking like an empty history.
    virtual tl::expected<std::vector<HistoryVisit>, PersistenceError>
    visits(std::string_view matching, std::optional<Uuid> spaceID, int limit, int offset) = 0;
    // Nothing is deleted by a call that fails.
    virtual tl::expected<void, PersistenceError> deleteVisits(const std::unordered_set<Uuid>& ids) = 0;
    virtual tl::expected<void, PersistenceError> deleteVisits(std::optional<Date> visitedAfter,
                                                              std::optional<Uuid> spaceID) = 0;
};

} // namespace orvane
