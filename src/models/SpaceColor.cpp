/*
 * Parses a hex colour text into channels, with a fallback colour for callers that must paint
 * something whatever the text holds.
 */
#include "models/SpaceColor.h"

#include <cstdint>

namespace orvane {

std::optional<SpaceRgb> parseSpaceHex(const std::string& text) {
    const std::size_t begin = text.find_first_not_of('#');
    // An empty text or one made only of "#" stops here, before any position is used in substr.
    if (begin == std::string::npos)
        return std::nullopt;
    const std::size_t end = text.find_last_not_of('#');
    const std::string digits = text.substr(begin, end - begin + 1);
    // Any byte outside ASCII fails the digit test below, so counting bytes
    // here rejects exactly what counting characters would.
    if (digits.size() != 6)
        return std::nullopt;
    // A sign takes one of the six places, so "+12345" has five digits and reads as 0x012345.
    std::size_t first = 0;
    bool negative = false;
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        first = 1;
    }
    std::int64_t value = 0;
    for (std::size_t i = first; i < digits.size(); ++i) {
        const char c = digits[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    if (negative)
        value = -value;
    // A negative value wraps to its two's complement bits: "-00001" is -1, whose low 24 bits are
    // all ones, which is white.
    const auto bits = static_cast<std::uint64_t>(value);
    return SpaceRgb{double((bits >> 16) & 0xFF) / 255.0, double((bits >> 8) & 0xFF) / 255.0,
                    double(bits & 0xFF) / 255.0};
}

SpaceRgb spaceColorFromHex(const std::string& text) {
    return parseSpaceHex(text).value_or(spaceColorFallback);
}

} // namespace orvane
