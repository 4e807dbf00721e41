/*
 * Builds the services one program shares among its windows and holds at most one workspace read
 * ahead of the windows. The shorter constructor opens the databases itself and delegates to the
 * longer one, which creates everything else. setReadAheadWorkspace fills the slot, and the first
 * takeReadAheadWorkspace empties it.
 */
#include "stores/ApplicationServices.h"

#include "repositories/WorkspaceRepository.h"
#include "services/pages/FaviconService.h"
#include "services/pages/TabSnapshotStore.h"
#include "services/persistence/PersistenceService.h"
#include "services/update/AppUpdateService.h"
#include "services/update/WhatsNewService.h"
#include "stores/DownloadsStore.h"
#include "stores/UserStore.h"

namespace orvane {

ApplicationServices::ApplicationServices(Preferences& preferences)
    : ApplicationServices(preferences, PersistenceService::makeSharedService()) {}

ApplicationServices::ApplicationServices(Preferences& preferences, PersistenceService persistence)
    : preferences_(preferences), persistence_(std::make_unique<PersistenceService>(std::move(persistence))),
      favicons_(FaviconService::makeStandard()), downloads_(std::make_shared<DownloadsStore>()),
      snapshots_(std::make_shared<TabSnapshotStore>(TabSnapshotStore::defaultDirectory())),
      updates_(std::make_unique<AppUpdateService>(AppUpdateService::Options::fromEnvironment(preferences))),
      whatsNew_(std::make_unique<WhatsNewService>(preferences, WhatsNewService::Options::fromEnvironment())),
      user_(std::make_unique<UserStore>(AccountService{})) {}

// Defined here, where the headers above make the held types complete; the unique_ptr members need
// that to delete them.
ApplicationServices::~ApplicationServices() = default;

void ApplicationServices::setReadAheadWorkspace(std::string windowID,
                                                std::shared_ptr<WorkspaceRepository> repository) {
    readAheadWindowID_ = std::move(windowID);
    readAheadWorkspace_ = std::move(repository);
}

std::shared_ptr<WorkspaceRepository>
ApplicationServices::takeReadAheadWorkspace(const std::string& windowID) {
    // The slot is emptied before the ids are compared, so asking with another id returns null and
    // also drops the workspace for good. A second call with the right id gets null too.
    auto taken = std::exchange(readAheadWorkspace_, nullptr);
    return windowID == readAheadWindowID_ ? taken : nullptr;
}

} // namespace orvane
