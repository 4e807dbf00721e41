#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Where the hosted service is and how long its calls may take. The shipped
// program (services/cloud/endpoints) takes the address from the preference
// "Orvane.Cloud.BaseURL" as it starts, trusting the system's certificates;
// test programs link endpoints that each test sets (tests/endpoints) and
// stop rather than call out when none are set. Whatever the address, the
// calls check it (CloudServiceAddress) before anything is sent.
struct CloudEndpoints {
    // The API root as configured, "https://host/api".
    std::string baseURL;
    // A PEM file of the only certificates to trust; empty: the system's trust store.
    std::filesystem::path trustedCertificates;
    std::chrono::seconds accountTimeLimit{30};
    std::chrono::seconds chatTimeLimit{60};
    std::chrono::seconds agentTimeLimit{45};

    // The endpoints this program was linked with.
    static CloudEndpoints current();
    // The configured address without stopping a test program that has none.
    static std::optional<std::string> configuredBaseURL();
};

} // namespace orvane
