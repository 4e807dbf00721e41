/*
 * Reads one Space's visits page by page on a worker and applies the results to the list, telling
 * listeners after each change. Reloading, loading more, typing and deleting each take a new number
 * from currentRequest_, and a page whose number is no longer current is dropped, so a slow old
 * read can't overwrite a newer one. Page reads go through requestPage and then fetchPage, at once
 * or after the search pause. A deletion runs its own task and, once it succeeds, starts over with
 * reload().
 */
#include "stores/HistoryStore.h"

#include "platform/DetachedTask.h"

#include <glib.h>

#include <unordered_set>

namespace orvane {

namespace {

// White space (Unicode's) only, or nothing.
bool isBlank(const std::string& text) {
    const char* at = text.c_str();
    const char* end = at + text.size();
    while (at < end) {
        gunichar c = g_utf8_get_char_validated(at, end - at);
        // Invalid or cut-off UTF-8 counts as text, so the step to the next character below is
        // taken from a validated one.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c))
            return false;
        at = g_utf8_next_char(at);
    }
    return true;
}

using PageResult = tl::expected<std::vector<HistoryVisit>, PersistenceError>;
// Whether the Space still has a visit; nothing when the probe could not read.
using DeletionResult = tl::expected<std::optional<bool>, PersistenceError>;

} // namespace

HistoryStore::HistoryStore(std::shared_ptr<HistoryRepository> repository, Uuid spaceID,
                           std::shared_ptr<Scheduler> scheduler)
    : repository_(std::move(repository)), spaceID_(spaceID), scheduler_(std::move(scheduler)) {}

HistoryStore::~HistoryStore() {
    // Stops a reload still waiting out its pause; a read already on a worker runs on, and its
    // result is dropped by the lifetime check.
    debounce_.cancel();
}

void HistoryStore::changed() {
    changed_.emit();
}

void HistoryStore::load() {
    reload();
}

void HistoryStore::reload() {
    selection_.clear();
    requestPage(0, true, Seconds(0));
}

void HistoryStore::loadMore() {
    // isLoading_ is also true during the search pause, so a page for the new text can't be
    // appended to rows of the old one.
    if (!canLoadMore_ || isLoading_)
        return;
    requestPage(static_cast<int>(visits_.size()), false, Seconds(0));
}

void HistoryStore::deleteSelection() {
    deleteVisits(selection_);
}

void HistoryStore::setSearchText(const std::string& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    scheduleReload();
}

void HistoryStore::setSelection(std::unordered_set<Uuid> selection) {
    if (selection == selection_)
        return;
    selection_ = std::move(selection);
    changed();
}

void HistoryStore::clearErrorMessage() {
    if (!errorMessage_)
        return;
    errorMessage_.reset();
    changed();
}

void HistoryStore::scheduleReload() {
    // Needs no signal of its own: requestPage emits before it waits.
    selection_.clear();
    requestPage(0, true, searchDebounce);
}

void HistoryStore::requestPage(int offset, bool replacing, Seconds debounce) {
    debounce_.cancel();
    // Taken before the pause, so a read still running for the old text is stale at once.
    const std::uint64_t request = ++currentRequest_;
    isLoading_ = true;
    changed();
    if (debounce <= Seconds(0)) {
        fetchPage(request, offset, replacing);
        return;
    }
    auto alive = lifetime_.observer();
    debounce_ = scheduler_->schedule(debounce, [this, alive, request, offset, replacing] {
        if (alive.isAlive() && request == currentRequest_)
            fetchPage(request, offset, replacing);
    });
}

void HistoryStore::fetchPage(std::uint64_t request, int offset, bool replacing) {
    // The text as typed: the repository trims it itself.
    const std::string query = searchText_;
    // The worker gets its own copies and a share of the repository, as the store may be gone
    // before it ends.
    auto repository = repository_;
    const Uuid spaceID = spaceID_;
    auto alive = lifetime_.observer();
    DetachedTask::run<PageResult>(
        TaskPriority::userInitiated,
        [repository, query, spaceID, offset] { return repository->visits(query, spaceID, pageSize, offset); },
        [this, alive, request, replacing, query](PageResult page) {
            if (!alive.isAlive() || request != currentRequest_)
                return;
            if (!page) {
                readErrorMessage_ = page.error().description();
                // The rows already shown stay, but loadMore() does nothing until a reload brings a
                // full page.
                canLoadMore_ = false;
                isLoading_ = false;
                ++rowsRevision_;
                changed();
                return;
            }
            readErrorMessage_.reset();
            // Counted before repeats are skipped: a page of 200 with 3 repeats adds 197 rows and
            // still counts as full.
            const bool full = static_cast<int>(page->size()) == pageSize;
            if (replacing) {
                // A search without matches doesn't mean that the Space has no visits.
                if (isBlank(query))
                    hasHistory_ = !page->empty();
                visits_ = std::move(*page);
            } else {
                // Visits recorded since the last page push the older ones
                // down: the rows already shown come again at its start.
                std::unordered_set<Uuid> shown;
                for (const auto& visit : visits_)
                    shown.insert(visit.id());
                for (auto& visit : *page)
                    if (!shown.contains(visit.id()))
                        visits_.push_back(std::move(visit));
            }
            canLoadMore_ = full;
            isLoading_ = false;
            ++rowsRevision_;
            changed();
        });
}

void HistoryStore::deleteVisits(const std::unordered_set<Uuid>& ids) {
    if (ids.empty())
        return;
    debounce_.cancel();
    // Makes a page read in flight stale, since it could still hold the rows about to go.
    const std::uint64_t request = ++currentRequest_;
    isLoading_ = true;
    changed();
    auto repository = repository_;
    const Uuid spaceID = spaceID_;
    auto alive = lifetime_.observer();
    DetachedTask::run<DeletionResult>(
        TaskPriority::userInitiated,
        [repository, ids, spaceID]() -> DeletionResult {
            if (auto deleted = repository->deleteVisits(ids); !deleted)
                return tl::unexpected(deleted.error());
            // The deletion is done by now, so a failed probe is no error: it gives nullopt and
            // hasHistory_ keeps its value.
            auto probe = repository->visits("", spaceID, 1, 0);
            return probe ? std::optional<bool>(!probe->empty()) : std::nullopt;
        },
        [this, alive, request](DeletionResult result) {
            if (!alive.isAlive())
                return;
            if (result) {
                // Applied even when a newer request came meanwhile: the
                // list must not keep rows that are gone.
                if (*result)
                    hasHistory_ = **result;
                // Reads with the search text of this moment, and empties the selection of ids that
                // no longer exist.
                reload();
                return;
            }
            // The loading state now belongs to the newer request.
            if (request != currentRequest_)
                return;
            isLoading_ = false;
            errorMessage_ = result.error().description();
            changed();
        });
}

} // namespace orvane
