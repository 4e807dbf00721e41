#include "repositories/CoreDataWorkspaceRepository.h"

namespace orvane {

CoreDataWorkspaceRepository::CoreDataWorkspaceRepository(PersistenceService persistence)
    : persistence_(std::move(persistence)), author_(ChangeAuthor::makeWindowAuthor()) {}

std::optional<BrowserWindowState> CoreDataWorkspaceRepository::loadWorkspace() {
    return persistence_.loadState(author_.get());
}

void CoreDataWorkspaceRepository::saveWorkspace(const BrowserWindowState& state) {
    persistence_.saveState(state, author_.get());
}

} // namespace orvane
