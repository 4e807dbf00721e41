/*
 * Prepares typed text for comparison by trimming, lower-casing or case folding it. Text with bytes
 * from 0x80 up reaches the Unicode routines only once it has proved to be valid UTF-8; otherwise
 * ASCII rules apply byte by byte. The view from trimmed points into the caller's buffer, which
 * must outlive it, while the other two return strings of their own.
 */
#include "models/TypedText.h"

#include "platform/UnicodeText.h"

#include <glib.h>

namespace orvane::TypedText {

namespace {

// U+0085 (next line) is a control character by category, so GLib's test does not cover it.
bool isWhiteSpaceOrLineBreak(gunichar c) {
    return g_unichar_isspace(c) || c == 0x85;
}

} // namespace

std::string_view trimmed(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        auto isSpace = [](char c) { return g_ascii_isspace(c) != 0; };
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        return text;
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && isWhiteSpaceOrLineBreak(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        // Steps back a whole character: in "a" followed by U+00A0 this lands two bytes before the
        // end, on the lead byte, where the character can be read.
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !isWhiteSpaceOrLineBreak(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

std::string lowercased(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80)
            ascii = false;
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string out(text);
        for (auto& c : out)
            c = static_cast<char>(g_ascii_tolower(c));
        return out;
    }
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(lower);
    g_free(lower);
    return out;
}

std::string caseFolded(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80)
            ascii = false;
    // lowercased makes the same test and so takes its ASCII path here; g_utf8_strdown, whose
    // result can depend on the locale, is not reached.
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return lowercased(text);
    return UnicodeText::caseFolded(text);
}

} // namespace orvane::TypedText
