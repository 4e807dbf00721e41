/*
 * Compares the first eight bytes with the prefix; a shorter address just fails to match.
 */
#include "models/LinkHoverText.h"

namespace orvane {

std::string linkHoverDisplayText(const std::string& urlString) {
    constexpr std::string_view prefix = "https://";
    if (urlString.compare(0, prefix.size(), prefix) == 0)
        return urlString.substr(prefix.size());
    return urlString;
}

} // namespace orvane
