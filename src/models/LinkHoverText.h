#pragma once

#include <string>

namespace orvane {

// What the hovered-link pill shows: the address without a leading "https://"
// (exact case); any other address unchanged.
std::string linkHoverDisplayText(const std::string& urlString);

} // namespace orvane
