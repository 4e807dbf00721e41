#include "stores/ApplicationServices.h"

#include "services/pages/FaviconService.h"
#include "services/pages/TabSnapshotStore.h"
#include "services/persistence/PersistenceService.h"
#include "services/update/AppUpdateService.h"
#include "services/update/WhatsNewService.h"
#include "stores/DownloadsStore.h"
#include "stores/UserStore.h"

namespace orvane {

ApplicationServices::ApplicationServices(Preferences& preferences)
    : preferences_(preferences), persistence_(&PersistenceService::shared()),
      favicons_(FaviconService::shared()), downloads_(DownloadsStore::shared()),
      snapshots_(&TabSnapshotStore::shared()), updates_(&AppUpdateService::shared()),
      whatsNew_(&WhatsNewService::shared()), user_(std::make_unique<UserStore>(AccountService{})) {}

ApplicationServices::~ApplicationServices() = default;

} // namespace orvane
