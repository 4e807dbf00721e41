#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::UnicodeText {

// The UTF-8 text without Unicode white space and line breaks at either end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// True when the text holds nothing but white space and line breaks.
bool isBlank(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters) of the text.
std::string prefixCharacters(std::string_view text, std::size_t count);

// The number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);

} // namespace orvane::UnicodeText
