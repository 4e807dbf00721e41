/*
 * Decodes a title one code point at a time and keeps, drops or replaces each one. Spacing controls
 * are only noted as pending, and the space is written when a later piece is appended.
 */
#include "models/DisplayTitle.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>

namespace orvane::DisplayTitle {
namespace {

// Must be tested before isRemoved, whose ranges also contain the tab, the line breaks and U+0085.
bool isSpacingControl(UChar32 c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x0085 || c == 0x2028 ||
           c == 0x2029;
}

bool isRemoved(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || // C0, DEL and C1 controls
           (c >= 0x202A && c <= 0x202E) ||         // embeddings and overrides
           (c >= 0x2066 && c <= 0x2069);           // isolates
}

} // namespace

std::string shown(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // U8_NEXT works with int32_t offsets, so bytes beyond INT32_MAX are left out.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    // A run of spacing controls is one space, and only between other characters.
    bool spacePending = false;
    auto append = [&](std::string_view piece) {
        // No space is added at the start or after an existing one, and one still pending at the
        // end is never written: "\tA\n\nB\n" becomes "A B".
        if (spacePending && !result.empty() && result.back() != ' ')
            result += ' ';
        spacePending = false;
        result += piece;
    };
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes but still advances i, so the loop
        // moves on.
        if (c < 0)
            append("\xEF\xBF\xBD");
        else if (isSpacingControl(c))
            spacePending = true;
        else if (!isRemoved(c))
            append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return result;
}

} // namespace orvane::DisplayTitle
