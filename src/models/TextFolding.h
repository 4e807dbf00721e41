#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Case- and diacritic-insensitive matching: both the stored texts and the
// searched text are folded the same way (case folded, canonically
// decomposed, combining marks dropped), then compared as plain substrings.
// The folded form is only ever compared, never shown.
std::string foldedForSearch(std::string_view text);

} // namespace orvane
