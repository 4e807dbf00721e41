#pragma once

#include "repositories/WorkspaceRepository.h"

namespace orvane {

// A private window's workspace: nothing is loaded, nothing is kept.
class EphemeralWorkspaceRepository : public WorkspaceRepository {
public:
    std::optional<BrowserWindowState> loadWorkspace() override { return std::nullopt; }
    tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState&) override { return {}; }
    std::optional<BrowserWindowState> loadMergedWorkspace(const BrowserWindowState&,
                                                          const std::unordered_set<Uuid>&) override {
        return std::nullopt;
    }
};

} // namespace orvane
