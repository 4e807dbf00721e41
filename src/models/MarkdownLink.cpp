/*
 * Builds an inline Markdown link by running the title and the address through separate escapers
 * and joining the results. Both work byte by byte and copy bytes from 0x80 up unchanged, so UTF-8
 * sequences stay whole.
 */
#include "models/MarkdownLink.h"

#include <cstdio>

namespace orvane::MarkdownLink {

std::string escapedLinkText(const std::string& title) {
    std::string result;
    result.reserve(title.size());
    for (char c : title) {
        // Where char is signed, UTF-8 bytes are negative and would pass the test for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '[' || c == ']') {
            result.push_back('\\');
            result.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            result.push_back(' ');
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string escapedDestination(const std::string& address) {
    std::string result;
    result.reserve(address.size());
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // An unescaped backslash could cancel the escape of the bracket after it.
        if (c == '\\' || c == '(' || c == ')') {
            result.push_back('\\');
            result.push_back(c);
        } else if (byte <= 0x20 || byte == 0x7F || c == '<' || c == '>') {
            // Room for the percent sign, two hex digits and the terminating null; a space becomes
            // %20.
            char encoded[4];
            std::snprintf(encoded, sizeof encoded, "%%%02X", byte);
            result += encoded;
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string text(const std::string& title, const Url& url) {
    return "[" + escapedLinkText(title) + "](" + escapedDestination(url.absoluteString()) + ")";
}

} // namespace orvane::MarkdownLink
