#pragma once

#include "models/BrowserWindowState.h"

#include <optional>

namespace orvane {

// Where a window's workspace is loaded and saved.
class WorkspaceRepository {
public:
    virtual ~WorkspaceRepository() = default;
    virtual std::optional<BrowserWindowState> loadWorkspace() = 0;
    virtual void saveWorkspace(const BrowserWindowState& state) = 0;
};

} // namespace orvane
