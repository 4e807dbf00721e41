#pragma once

#include "repositories/WorkspaceRepository.h"

#include <memory>
#include <utility>

namespace orvane {

// A window's repository whose first load was made ahead of the window (the
// program reads the first restored window's workspace on the worker that
// opens the databases): that load answers the window's first, and the rest
// goes to the repository that made it.
class ReadAheadWorkspaceRepository : public WorkspaceRepository {
public:
    ReadAheadWorkspaceRepository(std::shared_ptr<WorkspaceRepository> repository,
                                 std::optional<BrowserWindowState> loaded)
        : repository_(std::move(repository)), loaded_(std::move(loaded)) {}

    std::optional<BrowserWindowState> loadWorkspace() override {
        if (!std::exchange(readAhead_, false))
            return repository_->loadWorkspace();
        return std::exchange(loaded_, std::nullopt);
    }
    tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState& state) override {
        return repository_->saveWorkspace(state);
    }
    std::optional<BrowserWindowState>
    loadMergedWorkspace(const BrowserWindowState& current,
                        const std::unordered_set<Uuid>& shownPages) override {
        return repository_->loadMergedWorkspace(current, shownPages);
    }
    bool savesOffMainLoop() const override { return repository_->savesOffMainLoop(); }
    std::string changeAuthor() const override { return repository_->changeAuthor(); }

private:
    std::shared_ptr<WorkspaceRepository> repository_;
    std::optional<BrowserWindowState> loaded_;
    bool readAhead_ = true;
};

} // namespace orvane
