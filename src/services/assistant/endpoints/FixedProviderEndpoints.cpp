// Linked into the shipped program only (see CMakeLists.txt).
#include "services/assistant/ProviderEndpoints.h"

namespace orvane {

ProviderEndpoints ProviderEndpoints::current() {
    using namespace std::chrono_literals;
    static const ProviderEndpoints fixed{"https://api.openai.com",
                                         "https://api.anthropic.com",
                                         "https://generativelanguage.googleapis.com",
                                         {},
                                         60s,
                                         15s};
    return fixed;
}

} // namespace orvane
