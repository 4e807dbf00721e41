#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::UnicodeText {

// The UTF-8 text without Unicode white space and line breaks at either end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Bytes from elsewhere as valid UTF-8: each invalid sequence (a NUL among
// them) becomes U+FFFD, the rest is unchanged.
std::string validUTF8(std::string_view bytes);

// True when the text holds nothing but white space and line breaks.
bool isBlank(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters) of the text.
std::string prefixCharacters(std::string_view text, std::size_t count);

// The number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);

// The text split into its user-perceived characters, each in UTF-8.
std::vector<std::string> characters(std::string_view text);

// Case folded for matching, the same in every locale: "Straße" is "strasse"
// and "İstanbul" is "istanbul". The text is valid UTF-8.
std::string caseFolded(std::string_view text);
// Whether `text` holds `query`, ignoring letter case (not diacritics), with
// canonically equal texts alike.
bool containsIgnoringCase(std::string_view text, std::string_view query);
// Whether a character's first scalar is white space or a line break.
bool isWhitespaceCharacter(std::string_view character);

// Whether a character's first scalar has a Unicode numeric value (digits of
// any script, fractions, numerals).
bool isNumericCharacter(std::string_view character);

// Whether two texts are the same text once composed alike (NFC), as users
// read them: "e" with a combining accent equals the precomposed letter.
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace orvane::UnicodeText
