#pragma once

#include "models/WorkspaceChanges.h"
#include "repositories/WorkspaceRepository.h"

#include <vector>

namespace orvane {

// A workspace kept in memory, for tests of the code above the repositories:
// seed it with a state, then look at what was saved.
class InMemoryWorkspaceRepository : public WorkspaceRepository {
public:
    explicit InMemoryWorkspaceRepository(std::optional<BrowserWindowState> stored = std::nullopt)
        : stored_(std::move(stored)) {}

    std::optional<BrowserWindowState> loadWorkspace() override {
        ++loadCount_;
        baseline_.adopt(stored_);
        return stored_;
    }
    // Stores the whole state, as the only writer would.
    tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState& state) override {
        setStored(state);
        baseline_.adopt(state);
        saves_.push_back(state);
        return {};
    }
    std::optional<BrowserWindowState>
    loadMergedWorkspace(const BrowserWindowState& current,
                        const std::unordered_set<Uuid>& shownPages) override {
        if (!stored_)
            return std::nullopt;
        return baseline_.merge(current, *stored_, deleted_, shownPages);
    }

    const std::optional<BrowserWindowState>& stored() const { return stored_; }
    // Records the state no longer holds count as deleted (as another
    // window's save would mark them).
    void setStored(std::optional<BrowserWindowState> state) {
        if (stored_) {
            WorkspaceChanges removed =
                WorkspaceChanges::between(stored_, state.value_or(BrowserWindowState{}));
            deleted_.spaces.merge(removed.deleted.spaces);
            deleted_.folders.merge(removed.deleted.folders);
            deleted_.tabs.merge(removed.deleted.tabs);
        }
        stored_ = std::move(state);
    }
    const std::vector<BrowserWindowState>& saves() const { return saves_; }
    int loadCount() const { return loadCount_; }

private:
    std::optional<BrowserWindowState> stored_;
    WorkspaceDeletions deleted_;
    WorkspaceBaseline baseline_;
    std::vector<BrowserWindowState> saves_;
    int loadCount_ = 0;
};

} // namespace orvane
