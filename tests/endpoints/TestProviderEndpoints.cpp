// Linked into test programs in place of the providers' own hosts.
#include "endpoints/TestProviderEndpoints.h"

#include <cstdio>
#include <cstdlib>

namespace orvane {

ProviderEndpoints ProviderEndpoints::current() {
    using Slot = testing::EndpointSlot<ProviderEndpoints>;
    std::lock_guard lock(Slot::mutex());
    if (!Slot::value()) {
        std::fputs("This test program has no provider endpoints: set them with "
                   "orvane::testing::setProviderEndpoints before calling a provider. It never calls the "
                   "real ones.\n",
                   stderr);
        std::abort();
    }
    return *Slot::value();
}

} // namespace orvane
