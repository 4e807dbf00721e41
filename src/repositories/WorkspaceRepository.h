#pragma once

#include "models/BrowserWindowState.h"

#include <optional>
#include <string>

namespace orvane {

// Saves and loads a window's workspace. Calls return when their work is done.
class WorkspaceRepository {
public:
    virtual ~WorkspaceRepository() = default;

    // Nil both when nothing is saved and when the saved workspace cannot be read.
    virtual std::optional<BrowserWindowState> loadWorkspace() = 0;
    // Failures are logged, never reported.
    virtual void saveWorkspace(const BrowserWindowState& state) = 0;

    // The author this repository's saves carry in the "authors" list of the
    // remote-change notification, so a window can tell its own saves from
    // other windows'; empty for a repository that saves nothing.
    virtual std::string changeAuthor() const { return {}; }
};

} // namespace orvane
