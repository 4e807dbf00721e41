#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane {

// Where the providers' public APIs are and how long their calls may take.
// Chosen when the program is linked, like the hosted service's endpoints:
// the shipped program links the providers' own hosts (endpoints/), which
// nothing can move; test programs link the stand-ins each test sets and stop
// rather than call out when none are set.
struct ProviderEndpoints {
    // Each an origin without a trailing "/" ("https://api.openai.com"); the
    // request paths ("/v1/responses") are appended.
    std::string openAIBaseURL;
    std::string anthropicBaseURL;
    std::string googleBaseURL;
    // A PEM file of the only certificates to trust; empty: the system's trust store.
    std::filesystem::path trustedCertificates;
    std::chrono::seconds replyTimeLimit{60};
    std::chrono::seconds modelListTimeLimit{15};

    // The endpoints this program was linked with.
    static ProviderEndpoints current();
};

} // namespace orvane
