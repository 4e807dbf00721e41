#include "repositories/SqliteWorkspaceRepository.h"

namespace orvane {

SqliteWorkspaceRepository::SqliteWorkspaceRepository(PersistenceService persistence, std::string windowID)
    : persistence_(std::move(persistence)), windowID_(std::move(windowID)),
      author_(ChangeAuthor::makeWindowAuthor()), baseline_(std::make_shared<WorkspaceBaseline>()) {}

std::optional<BrowserWindowState> SqliteWorkspaceRepository::loadWorkspace() {
    auto state = persistence_.loadState(nullptr, windowID_);
    baseline_->adopt(state);
    return state;
}

tl::expected<void, PersistenceError>
SqliteWorkspaceRepository::saveWorkspace(const BrowserWindowState& state) {
    const WorkspaceChanges changes = baseline_->changesTo(state);
    if (changes.isEmpty())
        return {};
    auto result = persistence_.saveChanges(state, changes, author_.get(), windowID_);
    // A failed save keeps its changes pending for the next one.
    if (result)
        baseline_->adopt(state);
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
