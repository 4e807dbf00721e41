#pragma once

#include <string>
#include <vector>

namespace orvane {

// One group of tracker domains the browser blocks, as the privacy views list it.
struct TrackerProtectionCategory {
    std::string id;
    std::string title;
    std::string summary;
    std::vector<std::string> domains; // lower case, no scheme, path or leading dot

    friend bool operator==(const TrackerProtectionCategory&, const TrackerProtectionCategory&) = default;
};

} // namespace orvane
