#pragma once

#include "models/HistoryVisit.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "repositories/HistoryRepository.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvane {

// The paged, searchable history of one Space behind the History view: newest
// visit first, 200 at a time, filtered by a search text after a short pause,
// with the ids of the selected rows. Lives on the main loop; the repository's
// work runs on workers, and only the newest request's result is applied.
class HistoryStore {
public:
    static constexpr int pageSize = 200;
    static constexpr Seconds searchDebounce{0.15};

    HistoryStore(std::shared_ptr<HistoryRepository> repository, Uuid spaceID,
                 std::shared_ptr<Scheduler> scheduler = Scheduler::mainLoop());
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::vector<HistoryVisit>& visits() const { return visits_; }
    // The Space has at least one visit, whatever the search text.
    bool hasHistory() const { return hasHistory_; }
    bool isLoading() const { return isLoading_; }
    // The last page came back full.
    bool canLoadMore() const { return canLoadMore_; }
    const std::string& searchText() const { return searchText_; }
    const std::unordered_set<Uuid>& selection() const { return selection_; }
    // The description of the last failed deletion, until the view clears it.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // The description of the last failed page read; empty once a read succeeds.
    const std::optional<std::string>& readErrorMessage() const { return readErrorMessage_; }
    const Uuid& spaceID() const { return spaceID_; }
    // Grows whenever visits or canLoadMore change, so a view rebuilds its
    // rows only then.
    std::uint64_t rowsRevision() const { return rowsRevision_; }

    // After every change of the fields above.
    sigc::signal<void()>& signalChanged() { return changed_; }

    void load();
    // Empties the selection and loads the first page again, replacing the list.
    void reload();
    // The next page, when the last one was full and nothing is loading.
    void loadMore();
    void deleteSelection();
    // A different text empties the selection and reloads after the pause;
    // the same text does nothing.
    void setSearchText(const std::string& text);
    void setSelection(std::unordered_set<Uuid> selection);
    void clearErrorMessage();

private:
    void requestPage(int offset, bool replacing, Seconds debounce);
    void fetchPage(std::uint64_t request, int offset, bool replacing);
    void deleteVisits(const std::unordered_set<Uuid>& ids);
    void scheduleReload();
    void changed();

    std::shared_ptr<HistoryRepository> repository_;
    Uuid spaceID_;
    std::shared_ptr<Scheduler> scheduler_;

    std::vector<HistoryVisit> visits_;
    bool hasHistory_ = false;
    bool isLoading_ = false;
    bool canLoadMore_ = false;
    std::string searchText_;
    std::unordered_set<Uuid> selection_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> readErrorMessage_;
    std::uint64_t rowsRevision_ = 0;

    // The request in flight; a newer one makes older results stale.
    std::uint64_t currentRequest_ = 0;
    ScheduledTask debounce_;
    sigc::signal<void()> changed_;
    LifetimeToken lifetime_;
};

} // namespace orvane
