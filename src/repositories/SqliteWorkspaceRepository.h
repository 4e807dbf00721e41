#pragma once

#include "models/WorkspaceChanges.h"
#include "repositories/WorkspaceRepository.h"
#include "services/persistence/ChangeAuthor.h"
#include "services/persistence/PersistenceService.h"

#include <atomic>
#include <memory>
#include <string>

namespace orvane {

// A normal window's workspace in the workspace store. Each repository saves
// as its own author (copies share it), so windows learn of each other's
// saves, and writes only what its window changed since it last loaded or
// saved, so it never undoes another window's edits. A window with a lasting
// id (its scene's) also keeps its own active Space, tab and split group,
// which it opens with again at the next launch.
class SqliteWorkspaceRepository : public WorkspaceRepository {
public:
    explicit SqliteWorkspaceRepository(PersistenceService persistence, std::string windowID = {});

    std::optional<BrowserWindowState> loadWorkspace() override;
    tl::expected<void, PersistenceError> saveWorkspace(const BrowserWindowState& state) override;
    std::optional<BrowserWindowState>
    loadMergedWorkspace(const BrowserWindowState& current,
                        const std::unordered_set<Uuid>& shownPages) override;
    // Each thread has its own connection to the store.
    bool savesOffMainLoop() const override { return true; }
    std::string changeAuthor() const override { return author_->name(); }

    const PersistenceService& persistence() const { return persistence_; }

private:
    PersistenceService persistence_;
    std::string windowID_;
    std::shared_ptr<ChangeAuthor> author_;
    std::shared_ptr<WorkspaceBaseline> baseline_;
    // Saves run on a worker as well as on the main loop; copies share it, as
    // they share the baseline.
    std::shared_ptr<std::atomic<bool>> ownSelectionUnsaved_;
};

} // namespace orvane
