#include "services/desktop/BrowserPasskeyAuthorizationService.h"

namespace orvane {

bool BrowserPasskeyAuthorizationService::hasManagedEntitlement() const {
    // No program here carries entitlements.
    return false;
}

void BrowserPasskeyAuthorizationService::requestAuthorizationIfNeeded() {
    if (hasRequestedAuthorization_)
        return;
    // Read again at every activation until the question has been asked.
    if (!hasManagedEntitlement())
        return;
    // With the entitlement, the platform would be asked here, once, while the
    // user has not decided yet.
    hasRequestedAuthorization_ = true;
}

} // namespace orvane
