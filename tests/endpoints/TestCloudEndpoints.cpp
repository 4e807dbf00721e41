// Linked into test programs in place of the fixed endpoints.
#include "endpoints/TestCloudEndpoints.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace orvane {

namespace {

std::mutex endpointsMutex;

std::optional<CloudEndpoints>& setEndpoints() {
    static std::optional<CloudEndpoints> endpoints;
    return endpoints;
}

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
    std::lock_guard lock(endpointsMutex);
    if (!setEndpoints())
        setEndpoints() = fromEnvironment();
    if (!setEndpoints()) {
        std::fputs("This test program has no hosted-service endpoints: set them with "
                   "orvane::testing::setCloudEndpoints (or ORVANE_TEST_CLOUD_BASE_URL) before calling the "
                   "service. It never calls the real one.\n",
                   stderr);
        std::abort();
    }
    return *setEndpoints();
}

namespace testing {

void setCloudEndpoints(std::optional<CloudEndpoints> endpoints) {
    std::lock_guard lock(endpointsMutex);
    setEndpoints() = std::move(endpoints);
}

ScopedCloudEndpoints::ScopedCloudEndpoints(CloudEndpoints endpoints) {
    std::lock_guard lock(endpointsMutex);
    previous_ = setEndpoints();
    setEndpoints() = std::move(endpoints);
}

ScopedCloudEndpoints::~ScopedCloudEndpoints() {
    std::lock_guard lock(endpointsMutex);
    setEndpoints() = std::move(previous_);
}

} // namespace testing

} // namespace orvane
