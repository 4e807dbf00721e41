/*
 * Keeps visits in a vector guarded by one mutex and answers reads from copies. Both reads go
 * through matching(), which filters and sorts; recentVisits then drops repeated addresses, while
 * visits cuts out one page. matching() and insert() lock the mutex themselves and it is not
 * recursive, so no caller may hold it when calling them.
 */
#include "repositories/InMemoryHistoryRepository.h"

#include "models/TextFolding.h"

#include <algorithm>
#include <unordered_set>

namespace orvane {

namespace {
std::string_view trimmedASCII(std::string_view text) {
    const char* space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // For " ab " first is 1 and the last kept position is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}
} // namespace

std::optional<Uuid> InMemoryHistoryRepository::record(const HistoryVisit& visit) {
    const Uuid id = Uuid::random();
    insert(HistoryVisit(id, visit.title(), visit.url(), visit.tabID(), visit.spaceID(), visit.visitedAt()));
    return id;
}

void InMemoryHistoryRepository::retitle(const Uuid& visitID, const std::string& title) {
    std::lock_guard lock(mutex_);
    for (auto& visit : visits_) {
        // The visit is rebuilt with its other values, id included, so its place and time stay the
        // same. An unknown id changes nothing.
        if (visit.id() == visitID)
            visit = HistoryVisit(visit.id(), title, visit.url(), visit.tabID(), visit.spaceID(),
                                 visit.visitedAt());
    }
}

void InMemoryHistoryRepository::insert(const HistoryVisit& visit) {
    std::lock_guard lock(mutex_);
    visits_.push_back(visit);
}

std::vector<HistoryVisit> InMemoryHistoryRepository::matching(std::string_view text,
                                                              const std::optional<Uuid>& spaceID) const {
    // Text of white space alone trims to an empty needle, which lets every visit of the Space
    // through.
    std::string needle = foldedForSearch(trimmedASCII(text));
    std::vector<HistoryVisit> found;
    std::lock_guard lock(mutex_);
    // Walks from the latest recorded back, and the stable sort below keeps that order for equal
    // times: A then B recorded with the same time come out as B, A.
    for (auto it = visits_.rbegin(); it != visits_.rend(); ++it) {
        if (spaceID && it->spaceID() != *spaceID)
            continue;
        // A match in either the title or the address is enough.
        if (!needle.empty() && foldedForSearch(it->title()).find(needle) == std::string::npos &&
            foldedForSearch(it->url().absoluteString()).find(needle) == std::string::npos)
            continue;
        found.push_back(*it);
    }
    std::stable_sort(found.begin(), found.end(), [](const HistoryVisit& a, const HistoryVisit& b) {
        return a.visitedAt() > b.visitedAt();
    });
    return found;
}

std::vector<HistoryVisit> InMemoryHistoryRepository::recentVisits(std::string_view text,
                                                                  std::optional<Uuid> spaceID, int limit) {
    // A negative limit would turn into a huge size in the cast below.
    if (limit < 1)
        return {};
    auto found = matching(text, spaceID);
    // Only the newest limit * 4 matches are searched for distinct addresses. With limit 2, eight
    // newer visits to one address give a single result, even if older visits have others.
    if (found.size() > static_cast<std::size_t>(limit) * 4)
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(limit) * 4, found.end());
    std::vector<HistoryVisit> result;
    std::unordered_set<std::string> addresses;
    for (auto& visit : found) {
        // The list is newest first, so the visit kept for an address is its latest.
        if (!addresses.insert(visit.url().absoluteString()).second)
            continue;
        result.push_back(visit);
        if (static_cast<int>(result.size()) == limit)
            break;
    }
    return result;
}

tl::expected<std::vector<HistoryVisit>, PersistenceError>
InMemoryHistoryRepository::visits(std::string_view text, std::optional<Uuid> spaceID, int limit, int offset) {
    {
        // The block ends the lock before matching() takes the same mutex; holding it across that
        // call would deadlock.
        std::lock_guard lock(mutex_);
        if (readError_)
            return tl::unexpected(*readError_);
    }
    if (limit < 1 || offset < 0)
        return {};
    auto found = matching(text, spaceID);
    // An offset at or past the end is an empty page, not an error, and must not reach the iterator
    // arithmetic below.
    if (static_cast<std::size_t>(offset) >= found.size())
        return std::vector<HistoryVisit>();
    auto begin = found.begin() + offset;
    // Compares what is left with the limit, so the end never passes the list: 5 found, offset 3
    // and limit 10 leave 2, and both are returned.
    auto end = found.size() - offset > static_cast<std::size_t>(limit) ? begin + limit : found.end();
    return std::vector<HistoryVisit>(begin, end);
}

tl::expected<void, PersistenceError>
InMemoryHistoryRepository::deleteVisits(const std::unordered_set<Uuid>& ids) {
    std::lock_guard lock(mutex_);
    // Checked before erasing, so a failing call leaves the visits untouched.
    if (deletionError_)
        return tl::unexpected(*deletionError_);
    std::erase_if(visits_, [&](const HistoryVisit& visit) { return ids.contains(visit.id()); });
    return {};
}

tl::expected<void, PersistenceError> InMemoryHistoryRepository::deleteVisits(std::optional<Date> visitedAfter,
                                                                             std::optional<Uuid> spaceID) {
    std::lock_guard lock(mutex_);
    if (deletionError_)
        return tl::unexpected(*deletionError_);
    std::erase_if(visits_, [&](const HistoryVisit& visit) {
        // The time bound is inclusive. A missing argument drops its condition, so with neither
        // given every visit goes.
        return (!visitedAfter || visit.visitedAt() >= *visitedAfter) &&
               (!spaceID || visit.spaceID() == *spaceID);
    });
    return {};
}

std::vector<HistoryVisit> InMemoryHistoryRepository::all() const {
    return matching("", std::nullopt);
}

void InMemoryHistoryRepository::setReadError(std::optional<PersistenceError> error) {
    std::lock_guard lock(mutex_);
    readError_ = std::move(error);
}

void InMemoryHistoryRepository::setDeletionError(std::optional<PersistenceError> error) {
    std::lock_guard lock(mutex_);
    deletionError_ = std::move(error);
}

} // namespace orvane
