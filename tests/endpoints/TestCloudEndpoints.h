#pragma once

#include "endpoints/ScopedEndpoints.h"
#include "services/cloud/CloudEndpoints.h"

namespace orvane::testing {

// The hosted-service endpoints of a test program: what the test sets, so a
// test reaches only a service it started on 127.0.0.1. A program started by
// a test may take them from ORVANE_TEST_CLOUD_BASE_URL (and
// ORVANE_TEST_CLOUD_CERTIFICATE, a PEM file to trust) instead. With none set,
// the first call to the service ends the program.
inline void setCloudEndpoints(std::optional<CloudEndpoints> endpoints) {
    EndpointSlot<CloudEndpoints>::set(std::move(endpoints));
}

// Sets the endpoints for the scope's life, then puts the earlier ones back.
using ScopedCloudEndpoints = ScopedEndpoints<CloudEndpoints>;

} // namespace orvane::testing
