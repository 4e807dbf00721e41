#pragma once

#include "models/BrowserWindowState.h"
#include "services/persistence/PersistenceError.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <unordered_set>

namespace orvane {

// Saves and loads a window's workspace. Calls return when their work is done.
class WorkspaceRepository {
public:
    virtual ~WorkspaceRepository() = default;

    // Nil both when nothing is saved and when the saved workspace cannot be read.
    virtual std::optional<BrowserWindowState> loadWorkspace() = 0;
    // Failures are logged and handed back, so the caller can tell that the
    // state was not stored.
    virtual tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState& state) = 0;
    // For a change made elsewhere: the stored workspace merged into the given
    // one (this window's present state) by record, so that this window's
    // unsaved changes survive; the tabs whose pages this window shows keep
    // their own address, title and icon (see WorkspaceBaseline::merge). Nil
    // when nothing readable is stored.
    virtual std::optional<BrowserWindowState>
    loadMergedWorkspace(const BrowserWindowState& current, const std::unordered_set<Uuid>& shownPages) = 0;
    // Whether saveWorkspace may run on a worker thread while the main loop goes on.
    virtual bool savesOffMainLoop() const { return false; }

    // The author this repository's saves carry in the "authors" list of the
    // remote-change notification, so a window can tell its own saves from
    // other windows'; empty for a repository that saves nothing.
    virtual std::string changeAuthor() const { return {}; }
};

} // namespace orvane
