#pragma once

#include <string>
#include <string_view>

namespace orvane::DisplayTitle {

// A title from a page or a file as the window shows it: line breaks, tabs and
// the other spacing controls become a space, every other control character
// and the bidirectional embeddings, overrides and isolates are removed (an
// override can make a name ending in .exe read as one ending in .png), and
// bytes that are not UTF-8 become U+FFFD. Stored titles stay as they came.
std::string shown(std::string_view text);

} // namespace orvane::DisplayTitle
