// Linked into the shipped program only (see CMakeLists.txt).
#include "services/assistant/ProviderEndpoints.h"

#include "platform/Preferences.h"

namespace orvane {

ProviderEndpoints ProviderEndpoints::current() {
    // Read once: every call of one run goes to one address, so a key is
    // never sent on to another that a preference names meanwhile.
    static const ProviderEndpoints configured = ProviderEndpoints::configured(Preferences::standard());
    return configured;
}

} // namespace orvane
