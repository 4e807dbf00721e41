/*
 * Loads and saves a workspace through the persistence service. One change author is made at
 * construction and passed with both calls, so they carry the same identity.
 */
#include "repositories/CoreDataWorkspaceRepository.h"

namespace orvane {

CoreDataWorkspaceRepository::CoreDataWorkspaceRepository(PersistenceService persistence)
    : persistence_(std::move(persistence)), author_(ChangeAuthor::makeWindowAuthor()) {}

std::optional<BrowserWindowState> CoreDataWorkspaceRepository::loadWorkspace() {
    return persistence_.loadState(author_.get());
}

tl::expected<void, PersistenceError> CoreDataWorkspaceRepository::saveWorkspace(const BrowserWindowState& state) {
    return persistence_.saveState(state, author_.get());
}

} // namespace orvane
