#pragma once

#include "endpoints/ScopedEndpoints.h"
#include "services/assistant/ProviderEndpoints.h"

namespace orvane::testing {

// The provider endpoints of a test program: the stand-ins on 127.0.0.1 that
// the test sets. With none set, the first call to a provider ends the program.
inline void setProviderEndpoints(std::optional<ProviderEndpoints> endpoints) {
    EndpointSlot<ProviderEndpoints>::set(std::move(endpoints));
}

using ScopedProviderEndpoints = ScopedEndpoints<ProviderEndpoints>;

} // namespace orvane::testing
