#pragma once

#include "models/Url.h"
#include "services/pages/SearchProvider.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What text typed into the address field or the palette means: an address, a
// host name, a provider's keyword, or a search. A value with no state: every
// instance behaves the same, and every member is safe on any thread.
class NavigationService {
public:
    // A query to type into an assistant web app once its page has loaded.
    struct WebAppPromptTarget {
        std::string providerID;
        std::string query;
        friend bool operator==(const WebAppPromptTarget&, const WebAppPromptTarget&) = default;
    };

    // The URL to open for typed text: an address typed with a scheme of its
    // own (a local file's, another program's), a local file's path, an
    // explicit destination, else
    // a search with the default provider of that id (Google when the id is
    // not one of the default engines). None only for blank text.
    std::optional<Url> destinationURL(std::string_view text,
                                      const std::optional<std::string>& defaultSearchProviderID) const;
    // Only what names a place: an http(s) or about URL, host-like text, or a
    // provider keyword (its home page). Host-like text goes to https, or to
    // http when it names this machine.
    std::optional<Url> explicitDestinationURL(std::string_view text) const;
    // For host-like text typed without a scheme that went to https: the http
    // address to try when the https one cannot be reached. None for anything
    // else, and for this machine's hosts, which go to http at once.
    std::optional<Url> httpFallbackURL(std::string_view text) const;

    // The text searched for on a results page of any provider of the catalogue.
    std::optional<std::string> searchQuery(const Url& url) const;
    std::optional<std::string> searchQuery(const Url& url, const SearchProvider& provider) const;

    std::optional<WebAppPromptTarget> webAppPromptForwardingTarget(const Url& url) const;
    // Whether the page may receive a pending prompt for that web app: any page
    // on its host or a subdomain of it.
    bool canForwardWebAppPrompt(const std::optional<Url>& url, std::string_view providerID) const;

    // The catalogue, in its fixed order.
    static const std::vector<SearchProvider>& searchProviders();
    // The providers that may be the default engine, in their fixed order.
    static std::vector<SearchProvider> defaultSearchProviders();
    // Exact, case-sensitive id; nullptr when none.
    static const SearchProvider* searchProvider(std::string_view id);
    static const SearchProvider& defaultSearchProvider(const std::optional<std::string>& id);
    // The provider a typed keyword names: an exact token anywhere in the
    // catalogue first, then the first provider with a token that begins with
    // the text; nullptr when none.
    const SearchProvider* searchProviderMatching(std::string_view text) const;

private:
    // An http(s) or about URL, or host-like text with its scheme.
    std::optional<Url> addressURL(std::string_view text) const;
    // The address that text broken over lines names once joined, if any.
    std::optional<Url> joinedAddress(std::string_view text) const;
    std::optional<Url> directURL(std::string_view text) const;
    bool looksLikeHost(std::string_view text) const;
};

} // namespace orvane
