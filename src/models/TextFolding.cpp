/*
 * Reduces text to a form in which case and accents no longer count, with a short path for ASCII
 * and ICU for the rest. When ICU reports an error, the text comes back unfolded.
 */
#include "models/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {
bool isPlainAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}
} // namespace

std::string foldedForSearch(std::string_view text) {
    if (isPlainAscii(text)) {
        // Most addresses and titles: lower-casing is the whole folding.
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    // Case folding first: it can itself produce combining marks (İ -> i + dot).
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    folded.foldCase();
    icu::UnicodeString decomposed = nfd->normalize(folded, status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        int8_t type = u_charType(c);
        // Decomposition has split accents from their letters, so É has become e and U+0301 by now
        // and only the e is kept. Spacing combining marks are of another type and stay.
        if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK)
            kept.append(c);
        // A character beyond U+FFFF fills two UTF-16 units, so the index moves by 2 there.
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

} // namespace orvane
