#pragma once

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
        return stored_;
    }
    tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState& state) override {
        stored_ = state;
        saves_.push_back(state);
        return {};
    }

    const std::optional<BrowserWindowState>& stored() const { return stored_; }
    void setStored(std::optional<BrowserWindowState> state) { stored_ = std::move(state); }
    const std::vector<BrowserWindowState>& saves() const { return saves_; }
    int loadCount() const { return loadCount_; }

private:
    std::optional<BrowserWindowState> stored_;
    std::vector<BrowserWindowState> saves_;
    int loadCount_ = 0;
};

} // namespace orvane
