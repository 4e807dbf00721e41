/*
 * Takes keys out of a provider's text in two stages: first the exact key the caller knows, then
 * three patterns that catch keys it does not know.
 */
#include "services/assistant/ProviderKeyRedaction.h"

#include <regex>

namespace orvane::ProviderKeyRedaction {

namespace {

constexpr std::string_view mark = "[redacted]";

} // namespace

std::string redacted(std::string_view text, std::string_view key) {
    std::string result(text);
    // Too short a key would take ordinary words with it.
    if (key.size() >= 8)
        for (auto found = result.find(key); found != std::string::npos;
             found = result.find(key, found + mark.size()))
            result.replace(found, key.size(), mark);
    static const std::regex bearer(R"(\b(bearer)\s+[A-Za-z0-9._~+/=-]+)", std::regex::icase);
    static const std::regex header(
        R"re(\b(authorization|x-api-key|x-goog-api-key|api[-_]?key)(\s*[:=]\s*)"?[^\s",;&]+"?)re",
        std::regex::icase);
    static const std::regex shaped(R"re(\b(sk-[A-Za-z0-9_-]{8,}|AIza[0-9A-Za-z_-]{20,}))re");
    // This must run before the header pattern. "Authorization: Bearer abc" becomes "Authorization:
    // Bearer [redacted]" and then "Authorization: [redacted] [redacted]"; the other way round, the
    // header pattern would take only the word "Bearer" and leave "abc" in the text.
    result = std::regex_replace(result, bearer, "$1 [redacted]");
    result = std::regex_replace(result, header, "$1$2[redacted]");
    result = std::regex_replace(result, shaped, "[redacted]");
    return result;
}

} // namespace orvane::ProviderKeyRedaction
