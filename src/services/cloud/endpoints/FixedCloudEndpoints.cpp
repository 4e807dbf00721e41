// Linked into the shipped program only (see CMakeLists.txt).
#include "services/cloud/CloudEndpoints.h"

#include "platform/Preferences.h"
#include "services/cloud/CloudServiceAddress.h"

namespace orvane {

CloudEndpoints CloudEndpoints::current() {
    using namespace std::chrono_literals;
    // Read once: every call of one run goes to one address, so a token is
    // never sent on to another that the preference names meanwhile.
    static const CloudEndpoints configured{
        CloudServiceAddress::configured(Preferences::standard()), {}, 30s, 60s, 45s};
    return configured;
}

std::optional<std::string> CloudEndpoints::configuredBaseURL() {
    return current().baseURL;
}

} // namespace orvane
