#pragma once

#include <string>

namespace orvane {

// Which stores are mirrored to the cloud; fixed when the service is created.
struct PersistenceSyncConfiguration {
    bool syncsWorkspaceWithICloud = false;
    bool syncsHistoryWithICloud = false;
    std::string cloudKitContainerIdentifier;

    // From the preferences and the container check; history never syncs
    // without the workspace.
    static PersistenceSyncConfiguration current();
    static PersistenceSyncConfiguration localOnly();

    friend bool operator==(const PersistenceSyncConfiguration&,
                           const PersistenceSyncConfiguration&) = default;
};

} // namespace orvane
