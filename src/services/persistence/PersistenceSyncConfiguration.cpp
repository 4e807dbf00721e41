/*
 * Combines the container check with the stored sync preferences into one value, or builds one with
 * both flags off.
 */
#include "services/persistence/PersistenceSyncConfiguration.h"

#include "services/persistence/CloudKitEntitlements.h"
#include "services/persistence/SyncPreferences.h"

namespace orvane {

PersistenceSyncConfiguration PersistenceSyncConfiguration::current() {
    bool container = CloudKitEntitlements::hasConfiguredContainer();
    bool workspace = container && SyncPreferences::syncsWorkspaceWithICloud();
    // Each && gates the next flag: with workspace false, history is false even if its stored
    // preference is true.
    bool history = workspace && SyncPreferences::syncsHistoryWithICloud();
    return {workspace, history, CloudKitEntitlements::containerIdentifier};
}

PersistenceSyncConfiguration PersistenceSyncConfiguration::localOnly() {
    return {false, false, CloudKitEntitlements::containerIdentifier};
}

} // namespace orvane
