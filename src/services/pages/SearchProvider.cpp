/*
 * Builds the results URL of a search service and decides whether typed text names that service.
 * The constructor derives the search tokens once, and the public match methods normalize their
 * input the same way before comparing. NavigationService, as a friend, can pass text it has
 * already normalized.
 */
#include "services/pages/SearchProvider.h"

#include "models/TypedText.h"
#include "models/UrlEncoding.h"

namespace orvane {

SearchProvider::SearchProvider(std::string id, std::string name, std::vector<std::string> aliases,
                               std::string symbolName, Url homeURL, Url baseURL, std::string queryItemName,
                               QueryForwarding forwarding)
    : id_(std::move(id)), name_(std::move(name)), aliases_(std::move(aliases)),
      symbolName_(std::move(symbolName)), homeURL_(std::move(homeURL)), baseURL_(std::move(baseURL)),
      queryItemName_(std::move(queryItemName)), forwarding_(forwarding) {
    // Reads the members, since the parameters of the same names have been moved from by now.
    searchTokens_.push_back(normalized(name_));
    for (const auto& alias : aliases_)
        searchTokens_.push_back(normalized(alias));
}

std::optional<Url> SearchProvider::searchURL(std::string_view query) const {
    std::string_view trimmed = TypedText::trimmed(query);
    if (trimmed.empty())
        return std::nullopt;
    // The endpoint's own items stay first; ours is appended.
    std::string text = baseURL_.absoluteString();
    // Text after "#" is no part of a query, so the fragment comes off first and returns at the
    // end.
    if (auto hash = text.find('#'); hash != std::string::npos)
        text.erase(hash);
    // With item "q" and query "cats": no query gets "?", an empty one already ends in "?", and
    // "a=1" becomes "a=1&q=cats".
    text += baseURL_.query() ? (baseURL_.query()->empty() ? "" : "&") : "?";
    text += UrlEncoding::encodeQueryComponent(queryItemName_);
    text += '=';
    text += UrlEncoding::encodeQueryComponent(trimmed);
    if (baseURL_.fragment())
        text += "#" + *baseURL_.fragment();
    return Url::parse(text);
}

bool SearchProvider::exactlyMatches(std::string_view text) const {
    return exactlyMatchesNormalized(normalized(text));
}

bool SearchProvider::matches(std::string_view text) const {
    return matchesNormalized(normalized(text));
}

bool SearchProvider::exactlyMatchesNormalized(const std::string& text) const {
    if (text.empty())
        return false;
    for (const auto& token : searchTokens_)
        if (token == text)
            return true;
    return false;
}

bool SearchProvider::matchesNormalized(const std::string& text) const {
    // Empty text is a prefix of every token and would match every provider.
    if (text.empty())
        return false;
    // Compares only the first text.size() characters: "brave" matches the token "bravesearch", but
    // "bravesearches" does not.
    for (const auto& token : searchTokens_)
        if (token.compare(0, text.size(), text) == 0)
            return true;
    return false;
}

std::string SearchProvider::normalized(std::string_view text) {
    std::string lower = TypedText::lowercased(TypedText::trimmed(text));
    std::erase(lower, ' ');
    return lower;
}

} // namespace orvane
