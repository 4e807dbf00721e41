#include "services/persistence/CloudKitEntitlements.h"

#include "platform/Paths.h"

#include <cstdlib>
#include <string_view>

namespace orvane {

namespace {
// The stand-in container: no account, so nothing is ever mirrored.
bool standInContainerHasAccount() {
    return false;
}
} // namespace

bool CloudKitEntitlements::hasConfiguredContainer() {
    if (Paths::isUITesting()) {
        const char* value = std::getenv(testEntitlementVariable);
        return value && std::string_view(value) == "1";
    }
    return standInContainerHasAccount();
}

} // namespace orvane
