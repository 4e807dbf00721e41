#include "repositories/SqliteWorkspaceRepository.h"

namespace orvane {

SqliteWorkspaceRepository::SqliteWorkspaceRepository(PersistenceService persistence, std::string windowID)
    : persistence_(std::move(persistence)), windowID_(std::move(windowID)),
      author_(ChangeAuthor::makeWindowAuthor()), baseline_(std::make_shared<WorkspaceBaseline>()),
      ownSelectionUnsaved_(std::make_shared<std::atomic<bool>>(false)) {}

std::optional<BrowserWindowState> SqliteWorkspaceRepository::loadWorkspace() {
    bool ownSelectionFound = false;
    auto state = persistence_.loadState(nullptr, windowID_, &ownSelectionFound);
    // A window that opened with the shared selection keeps its own from its
    // first save on, changed or not: else the next window's save would move
    // the shared one, and this window would open there at the next launch.
    *ownSelectionUnsaved_ = !windowID_.empty() && state && !ownSelectionFound;
    baseline_->adopt(state);
    return state;
}

tl::expected<void, PersistenceError>
SqliteWorkspaceRepository::saveWorkspace(const BrowserWindowState& state) {
    WorkspaceChanges changes = baseline_->changesTo(state);
    const bool writesOwnSelection = ownSelectionUnsaved_->load();
    if (writesOwnSelection)
        changes.windowStateChanged = true;
    if (changes.isEmpty())
        return {};
    auto result = persistence_.saveChanges(state, changes, author_.get(), windowID_);
    // A failed save keeps its changes pending for the next one.
    if (result) {
        baseline_->adopt(state);
        if (writesOwnSelection)
            *ownSelectionUnsaved_ = false;
    }
    return result;
}

std::optional<BrowserWindowState>
SqliteWorkspaceRepository::loadMergedWorkspace(const BrowserWindowState& current,
                                               const std::unordered_set<Uuid>& shownPages) {
    WorkspaceDeletions deletions;
    auto stored = persistence_.loadState(&deletions, windowID_);
    if (!stored)
        return std::nullopt;
    return baseline_->merge(current, *stored, deletions, shownPages);
}

} // namespace orvane
