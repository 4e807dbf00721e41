#pragma once

#include <string>
#include <string_view>

// What typed text is compared as: trimmed of white space and line breaks
// (Unicode's, not only ASCII's) and lower-cased.
namespace orvane::TypedText {

std::string_view trimmed(std::string_view text);
std::string lowercased(std::string_view text);
// Case folded for matching, the same in every locale (UnicodeText's).
std::string caseFolded(std::string_view text);

} // namespace orvane::TypedText
