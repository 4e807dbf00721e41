#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane {

// Where the hosted service is and how long its calls may take. Chosen when
// the program is linked, not at run time: the shipped program links the
// fixed endpoints (services/cloud/endpoints), which nothing can move; test
// programs link endpoints that each test sets (tests/endpoints) and stop
// rather than call out when none are set.
struct CloudEndpoints {
    // The API root, "https://host/api".
    std::string baseURL;
    // A PEM file of the only certificates to trust; empty: the system's trust store.
    std::filesystem::path trustedCertificates;
    std::chrono::seconds accountTimeLimit{30};
    std::chrono::seconds chatTimeLimit{60};
    std::chrono::seconds agentTimeLimit{45};

    // The endpoints this program was linked with.
    static CloudEndpoints current();
};

} // namespace orvane
