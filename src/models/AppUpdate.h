#pragma once

#include <string>

namespace orvane {

// The update on offer.
struct AppUpdate {
    std::string version; // display version, as the update feed names it

    friend bool operator==(const AppUpdate&, const AppUpdate&) = default;
};

} // namespace orvane
