/*
 * Builds the slug in one pass over the lower-cased title, holding a separator back until another
 * kept character follows.
 */
#include "models/SidebarAccessibilitySlug.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

std::string sidebarAccessibilitySlug(std::string_view title) {
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), int32_t(title.size())));
    // The root locale keeps slugs independent of the user's language.
    text.toLower(icu::Locale::getRoot());

    std::string slug;
    bool pendingSeparator = false;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        auto category = U_GET_GC_MASK(c);
        bool keeps = (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (!keeps) {
            // Nothing is pending before the first kept character, and a trailing run is never
            // written: "--Hi, Bob!" gives "hi-bob".
            pendingSeparator = !slug.empty();
            continue;
        }
        if (pendingSeparator)
            slug += '-';
        pendingSeparator = false;
        icu::UnicodeString(c).toUTF8String(slug);
    }
    return slug.empty() ? "item" : slug;
}

} // namespace orvane
