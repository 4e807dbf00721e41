#pragma once

#include <string>

namespace orvane {

// Whether the program's own cloud container is configured. Linux has no
// platform cloud database, so the product's container is a stand-in that
// never has an account: mirroring stays off, while the switches, this check
// and the remote-change path keep working as they would with one.
struct CloudKitEntitlements {
    static constexpr const char* containerIdentifier = "iCloud.app.orvane.Orvane";
    static constexpr const char* testEntitlementVariable = "ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT";

    // In test mode: ORVANE_UI_TESTING_CLOUDKIT_ENTITLEMENT is "1".
    static bool hasConfiguredContainer();
};

} // namespace orvane
