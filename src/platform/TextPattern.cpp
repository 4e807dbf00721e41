/*
 * Compiles a GLib regular expression once and replaces its matches in given texts. A failed
 * compile leaves regex_ null, and replacement then hands the text back unchanged.
 */
#include "platform/TextPattern.h"

#include "platform/GLibError.h"

namespace orvane {

TextPattern::TextPattern(const char* source) {
    GLibError error;
    regex_.reset(g_regex_new(source, G_REGEX_OPTIMIZE, static_cast<GRegexMatchFlags>(0), error.out()));
    if (!regex_)
        error.log(Log::Level::error, "Text", "compile a text pattern");
}

std::string TextPattern::replacingMatches(std::string_view text, const char* replacement) const {
    if (!regex_)
        return std::string(text);
    GLibError error;
    // The size goes along because a string_view need not end in a NUL.
    GLibString result(g_regex_replace_literal(regex_.get(), text.data(), static_cast<gssize>(text.size()), 0,
                                              replacement, static_cast<GRegexMatchFlags>(0), error.out()));
    if (!result) {
        error.log(Log::Level::debug, "Text", "replace a text pattern's matches");
        return std::string(text);
    }
    return result.get();
}

std::string TextPattern::singleSpaced(std::string_view text) {
    // Built on the first call and kept for later ones; "a \n\t b" comes out as "a b".
    static const TextPattern whiteSpaceRun(R"([\s]+)");
    return whiteSpaceRun.replacingMatches(text, " ");
}

} // namespace orvane
