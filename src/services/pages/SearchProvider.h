#pragma once

#include "models/Url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One outside service typed text can be sent to: a web search, the search of
// a large site, or an assistant's web app. Only the catalogue of
// NavigationService makes them; everyone else holds copies of its rows.
class SearchProvider {
public:
    enum class QueryForwarding { none, intoWebApp };

    SearchProvider(std::string id, std::string name, std::vector<std::string> aliases, std::string symbolName,
                   Url homeURL, Url baseURL, std::string queryItemName, QueryForwarding forwarding);

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& aliases() const { return aliases_; }
    const std::string& symbolName() const { return symbolName_; }
    const Url& homeURL() const { return homeURL_; }
    const Url& baseURL() const { return baseURL_; }
    const std::string& queryItemName() const { return queryItemName_; }
    // An assistant web app that ignores its query item: the browser types the
    // query into the page once it has loaded.
    bool forwardsQueryIntoWebApp() const { return forwarding_ == QueryForwarding::intoWebApp; }

    // The results URL for the trimmed query; none for blank text.
    std::optional<Url> searchURL(std::string_view query) const;
    // The normalized text is one of the search tokens.
    bool exactlyMatches(std::string_view text) const;
    // Some search token equals the normalized text or begins with it.
    bool matches(std::string_view text) const;

    // Trimmed, lower-cased, inner spaces removed: "Brave Search" -> "bravesearch".
    static std::string normalized(std::string_view text);

    friend bool operator==(const SearchProvider& a, const SearchProvider& b) {
        return a.id_ == b.id_ && a.name_ == b.name_ && a.aliases_ == b.aliases_ &&
               a.symbolName_ == b.symbolName_ && a.homeURL_ == b.homeURL_ && a.baseURL_ == b.baseURL_ &&
               a.queryItemName_ == b.queryItemName_ && a.forwarding_ == b.forwarding_;
    }

private:
    bool exactlyMatchesNormalized(const std::string& normalizedText) const;
    bool matchesNormalized(const std::string& normalizedText) const;
    friend class NavigationService;

    std::string id_;
    std::string name_;
    std::vector<std::string> aliases_;
    std::string symbolName_;
    Url homeURL_;
    Url baseURL_;
    std::string queryItemName_;
    QueryForwarding forwarding_;
    // The name, then every alias, normalized.
    std::vector<std::string> searchTokens_;
};

} // namespace orvane
