// Linked into the shipped program only (see CMakeLists.txt).
#include "services/cloud/CloudEndpoints.h"

namespace orvane {

CloudEndpoints CloudEndpoints::current() {
    using namespace std::chrono_literals;
    static const CloudEndpoints fixed{"https://cloud.orvane.app/api", {}, 30s, 60s, 45s};
    return fixed;
}

} // namespace orvane
