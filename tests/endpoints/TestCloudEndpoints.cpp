// Linked into test programs in place of the fixed endpoints.
#include "endpoints/TestCloudEndpoints.h"

#include <cstdio>
#include <cstdlib>

namespace orvane {

namespace {

// Takes no lock itself: both callers hold the slot's mutex while they call it. An unset and an
// empty base URL both give no endpoints.
std::optional<CloudEndpoints> fromEnvironment() {
    const char* base = std::getenv("ORVANE_TEST_CLOUD_BASE_URL");
    if (!base || !*base)
        return std::nullopt;
    using namespace std::chrono_literals;
    CloudEndpoints endpoints{base, {}, 5s, 5s, 5s};
    if (const char* certificate = std::getenv("ORVANE_TEST_CLOUD_CERTIFICATE"); certificate && *certificate)
        endpoints.trustedCertificates = certificate;
    return endpoints;
}

} // namespace

CloudEndpoints CloudEndpoints::current() {
    using Slot = testing::EndpointSlot<CloudEndpoints>;
    std::lock_guard lock(Slot::mutex());
    // The environment is read only while the slot is empty, so endpoints a test has set win. What
    // is read is stored, and later calls reuse it until a test sets the slot again.
    if (!Slot::value())
        Slot::value() = fromEnvironment();
    if (!Slot::value()) {
        std::fputs("This test program has no hosted-service endpoints: set them with "
                   "orvane::testing::setCloudEndpoints (or ORVANE_TEST_CLOUD_BASE_URL) before calling the "
                   "service. It never calls the real one.\n",
                   stderr);
        std::abort();
    }
    // The copy is made before the lock is released, so the caller's endpoints don't change when a
    // test later sets others.
    return *Slot::value();
}

// Fills the slot as current() does, but answers with nothing where current() would end the
// program.
std::optional<std::string> CloudEndpoints::configuredBaseURL() {
    using Slot = testing::EndpointSlot<CloudEndpoints>;
    std::lock_guard lock(Slot::mutex());
    if (!Slot::value())
        Slot::value() = fromEnvironment();
    if (!Slot::value())
        return std::nullopt;
    return Slot::value()->baseURL;
}

} // namespace orvane
