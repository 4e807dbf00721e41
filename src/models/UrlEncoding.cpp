/*
 * Turns loosely written text into URLs, and reads and writes the parts of query strings. Both
 * entry points that yield a URL first run their input through one encoding pass, which treats a
 * host apart from the rest: the host is passed on, converted to IDNA or refused, while other text
 * is percent-encoded. A failure in that pass, in GLib or in the URL parser comes out as an empty
 * optional. The query functions follow form rules instead and do not use that pass.
 */
#include "models/UrlEncoding.h"

#include <glib.h>

namespace orvane::UrlEncoding {

namespace {

bool isHexDigit(char c) {
    return g_ascii_isxdigit(c) != 0;
}

// Judges single bytes, so each byte of a multi-byte UTF-8 character is escaped by itself: "é"
// becomes "%C3%A9". "%" and "#" are not listed because appendEncoded decides on them before it
// asks here.
bool mustEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// The byte must be unsigned: a negative value shifted right would index before the digits. 0x20
// gives digits 2 and 0, so "%20".
void appendEscaped(std::string& out, unsigned char c) {
    static const char* digits = "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// Escapes what may not stand in a URL; keeps valid escapes and the first "#".
void appendEncoded(std::string& out, std::string_view text, bool& seenFragment) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A "%" counts as an escape only with two hex digits after it: "%20" stays as it is,
            // while "100%" becomes "100%25".
            bool valid = i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
            if (valid)
                out += '%';
            else
                appendEscaped(out, c);
        } else if (c == '#') {
            if (seenFragment)
                appendEscaped(out, c);
            else
                out += '#';
            seenFragment = true;
        } else if (mustEscape(c)) {
            appendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !g_ascii_isalpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// The text with every character escaped that a URL may not hold, and a
// non-ASCII host of "scheme://" text in its IDNA form.
std::optional<std::string> encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    bool seenFragment = false;
    std::size_t scheme = schemeLength(text);
    std::size_t rest = 0;
    if (scheme > 0 && text.substr(scheme + 1, 2) == "//") {
        std::size_t authorityStart = scheme + 3;
        std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
        if (authorityEnd == std::string_view::npos)
            authorityEnd = text.size();
        std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
        // The last "@" ends the user part, so an earlier one stays inside it.
        std::size_t at = authority.rfind('@');
        std::size_t hostStart = at == std::string_view::npos ? 0 : at + 1;
        std::size_t hostEnd = authority.size();
        // A bracketed host has colons of its own, so it is not cut at one; a port after it then
        // stays in the host text.
        if (hostStart < authority.size() && authority[hostStart] != '[') {
            std::size_t colon = authority.find(':', hostStart);
            if (colon != std::string_view::npos)
                hostEnd = colon;
        }
        out.append(text.substr(0, authorityStart));
        appendEncoded(out, authority.substr(0, hostStart), seenFragment);
        std::string_view host = authority.substr(hostStart, hostEnd - hostStart);
        if (isASCII(host)) {
            // A host cannot hold what would need escaping; such text is no URL.
            for (unsigned char c : host)
                if (mustEscape(c))
                    return std::nullopt;
            out.append(host);
        } else {
            // GLib needs a terminated string, which a view into the text is not.
            std::string owned(host);
            gchar* ascii = g_hostname_to_ascii(owned.c_str());
            if (!ascii)
                return std::nullopt;
            out += ascii;
            g_free(ascii);
        }
        appendEncoded(out, authority.substr(hostEnd), seenFragment);
        rest = authorityEnd;
    }
    appendEncoded(out, text.substr(rest), seenFragment);
    return out;
}

// Plus signs are replaced before unescaping; the other way round, a "%2B" would end up as a space
// instead of "+".
std::optional<std::string> decodeFormComponent(std::string_view text) {
    std::string plus(text);
    for (auto& c : plus)
        if (c == '+')
            c = ' ';
    gchar* decoded = g_uri_unescape_string(plus.c_str(), nullptr);
    if (!decoded)
        return std::nullopt;
    std::string result(decoded);
    g_free(decoded);
    if (!g_utf8_validate(result.data(), static_cast<gssize>(result.size()), nullptr))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<Url> parseLeniently(std::string_view text) {
    auto encoded = encode(text);
    if (!encoded)
        return std::nullopt;
    return Url::parse(*encoded);
}

std::optional<Url> resolve(std::string_view reference, const Url& base) {
    auto encoded = encode(reference);
    if (!encoded)
        return std::nullopt;
    GError* error = nullptr;
    // The ENCODED flag keeps the escapes in the result, which Url::parse then reads.
    gchar* resolved =
        g_uri_resolve_relative(base.absoluteString().c_str(), encoded->c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!resolved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    auto url = Url::parse(resolved);
    g_free(resolved);
    return url;
}

std::string encodeQueryComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::vector<std::pair<std::string, std::optional<std::string>>> queryItems(std::string_view query) {
    std::vector<std::pair<std::string, std::optional<std::string>>> items;
    std::size_t start = 0;
    // The "<=" lets an empty item through at the end: "a=1&" gives two items, and an empty query
    // gives one with an empty name and no value.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view item = query.substr(start, end - start);
        std::size_t equals = item.find('=');
        std::string_view rawName = item.substr(0, equals);
        // A name that does not decode is kept in its raw form, so the item is not lost.
        std::string name = decodeFormComponent(rawName).value_or(std::string(rawName));
        std::optional<std::string> value;
        if (equals != std::string_view::npos)
            value = decodeFormComponent(item.substr(equals + 1));
        items.emplace_back(std::move(name), std::move(value));
        start = end + 1;
    }
    return items;
}

} // namespace orvane::UrlEncoding
