/*
 * Works out what may sync through iCloud, each setting depending on the one before.
 */
#include "services/PersistenceSyncConfiguration.h"

#include "services/CloudKitEntitlements.h"
#include "services/SyncPreferences.h"

namespace orvane {

PersistenceSyncConfiguration PersistenceSyncConfiguration::current() {
    bool container = CloudKitEntitlements::hasConfiguredContainer();
    // Without a configured container the user's preference has no effect.
    bool workspace = container && SyncPreferences::syncsWorkspaceWithICloud();
    // History syncs only along with the workspace, never alone.
    bool history = workspace && SyncPreferences::syncsHistoryWithICloud();
    return {workspace, history, CloudKitEntitlements::containerIdentifier};
}

PersistenceSyncConfiguration PersistenceSyncConfiguration::localOnly() {
    return {false, false, CloudKitEntitlements::containerIdentifier};
}

} // namespace orvane
