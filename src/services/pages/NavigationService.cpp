/*
 * Turns typed text into a URL and reads search text back out of results pages. destinationURL
 * tries its readings from the most specific to the loosest: text joined over line breaks, an
 * address with its own scheme, a file path, a web address or host, a provider keyword, and at last
 * a search. httpFallbackURL repeats the same tests, so a change to the order or the rules in one
 * has to be matched in the other. The shared data is a constant catalogue of providers, whose
 * order settles ties and supplies the fallback engine.
 */
#include "services/pages/NavigationService.h"

#include "models/BrowserDefaults.h"
#include "models/LocalDevelopment.h"
#include "models/TypedText.h"
#include "models/UrlEncoding.h"

#include <glib.h>

#include <algorithm>
#include <array>

namespace orvane {

namespace {

// The parse result is dereferenced unchecked, so this is for the catalogue's own literals, each of
// which has to parse.
Url url(const char* text) {
    return *Url::parse(text);
}

SearchProvider provider(const char* id, const char* name, std::vector<std::string> aliases,
                        const char* symbolName, const char* homeURL, const char* baseURL,
                        const char* queryItemName,
                        SearchProvider::QueryForwarding forwarding = SearchProvider::QueryForwarding::none) {
    return SearchProvider(id, name, std::move(aliases), symbolName, url(homeURL), url(baseURL), queryItemName,
                          forwarding);
}

// Order matters here: the first entry is the fallback engine, and a keyword that fits several
// providers goes to the earliest. The base URL serves twice, since searchQuery also compares its
// host and path with a page's to recognise results. A changed path therefore stops old results
// pages from being read.
std::vector<SearchProvider> makeCatalogue() {
    using enum SearchProvider::QueryForwarding;
    return {
        SearchProvider("google", "Google", {"g", "search", "google.com", "www.google.com"}, "magnifyingglass",
                       BrowserDefaults::googleHomeURL(), BrowserDefaults::googleSearchURL(), "q", none),
        provider("youtube", "YouTube", {"yt", "video", "videos", "youtube.com", "www.youtube.com"},
                 "play.rectangle.fill", "https://www.youtube.com", "https://www.youtube.com/results",
                 "search_query"),
        provider("amazon", "Amazon", {"amz", "shop", "shopping", "amazon.com", "www.amazon.com"},
                 "shippingbox.fill", "https://www.amazon.com", "https://www.amazon.com/s", "k"),
        provider("duckduckgo", "DuckDuckGo", {"duck", "ddg", "duckduckgo.com"}, "scope",
                 "https://duckduckgo.com", "https://duckduckgo.com/", "q"),
        provider("bing", "Bing", {"b", "ben", "bing.com", "www.bing.com"}, "b.circle.fill",
                 "https://www.bing.com", "https://www.bing.com/search", "q"),
        provider("brave", "Brave", {"br", "brave search", "search.brave.com"}, "shield.lefthalf.filled",
                 "https://search.brave.com", "https://search.brave.com/search", "q"),
        provider("startpage", "Startpage", {"spage", "start", "startpage.com", "www.startpage.com"},
                 "lock.fill", "https://www.startpage.com", "https://www.startpage.com/sp/search", "query"),
        provider("qwant", "Qwant", {"q", "qwant.com", "www.qwant.com"}, "q.circle.fill",
                 "https://www.qwant.com", "https://www.qwant.com/", "q"),
        provider("mojeek", "Mojeek", {"mj", "mojeek.com", "www.mojeek.com"}, "m.circle.fill",
                 "https://www.mojeek.com", "https://www.mojeek.com/search", "q"),
        provider("swisscows", "Swisscows", {"swiss", "scows", "swisscows.com"}, "shield.fill",
                 "https://swisscows.com", "https://swisscows.com/en/web", "query"),
        provider("ecosia", "Ecosia", {"eco", "ecosia.org", "ecosia.com"}, "leaf.fill",
                 "https://www.ecosia.org", "https://www.ecosia.org/search", "q"),
        provider("perplexity", "Perplexity", {"pplx", "perplexity.ai"}, "sparkles",
                 "https://www.perplexity.ai", "https://www.perplexity.ai/search", "q"),
        provider("kagi", "Kagi", {"k", "kagi.com"}, "bolt.fill", "https://kagi.com",
                 "https://kagi.com/search", "q"),
        provider("yahoo", "Yahoo", {"y", "yh", "yahoo.com", "www.yahoo.com"}, "y.circle.fill",
                 "https://www.yahoo.com", "https://search.yahoo.com/search", "p"),
        provider("yandex", "Yandex", {"ya", "yandex.com", "yandex.ru"}, "y.circle.fill", "https://yandex.com",
                 "https://yandex.com/search/", "text"),
        provider("github", "GitHub", {"gh", "code"}, "chevron.left.forwardslash.chevron.right",
                 "https://github.com", "https://github.com/search", "q"),
        provider("reddit", "Reddit", {"r", "red", "subreddit", "reddit.com", "www.reddit.com"},
                 "bubble.left.fill", "https://www.reddit.com", "https://www.reddit.com/search/", "q"),
        provider("x", "X", {"twitter", "tw", "x.com", "twitter.com"}, "at", "https://x.com",
                 "https://x.com/search", "q"),
        provider("spotify", "Spotify", {"sp", "music", "spotify.com", "open.spotify.com"}, "music.note",
                 "https://open.spotify.com", "https://open.spotify.com/search", "q"),
        provider("chatgpt", "ChatGPT", {"gpt", "openai", "chat.openai.com", "chatgpt.com"}, "sparkles",
                 "https://chatgpt.com", "https://chatgpt.com/", "q"),
        provider("claude", "Claude", {"anthropic", "claude code", "claude.ai"}, "text.bubble.fill",
                 "https://claude.ai", "https://claude.ai/new", "q"),
        provider("gemini", "Gemini", {"bard", "google ai", "gemini.google.com"}, "diamond.fill",
                 "https://gemini.google.com", "https://gemini.google.com/app", "q", intoWebApp),
        provider("wikipedia", "Wikipedia", {"wiki", "w"}, "book.closed.fill", "https://en.wikipedia.org",
                 "https://en.wikipedia.org/w/index.php", "search"),
    };
}

// Being listed here is what lets an id serve as the default engine; "kagi" is in the catalogue but
// not here, so as a default it gives way to the first provider. The order is the one
// defaultSearchProviders returns.
constexpr std::array<std::string_view, 6> defaultEngineIDs = {"google",     "bing",   "yahoo",
                                                              "duckduckgo", "yandex", "perplexity"};

// The host, or a subdomain of it; "notgoogle.com" is not google.com.
bool hostMatches(const std::optional<std::string>& host, const SearchProvider& provider) {
    const auto& providerHost = provider.baseURL().host();
    if (!host || !providerHost || providerHost->empty())
        return false;
    std::string candidate = TypedText::lowercased(*host);
    std::string wanted = TypedText::lowercased(*providerHost);
    if (candidate == wanted)
        return true;
    // The size test comes first so that the index cannot wrap below zero. With "x.com" wanted,
    // "m.x.com" has "." at index 7 - 5 - 1 = 1 and matches, while "abx.com" has "b" there and does
    // not.
    return candidate.size() > wanted.size() && candidate.ends_with(wanted) &&
           candidate[candidate.size() - wanted.size() - 1] == '.';
}

std::optional<Url> withScheme(const char* scheme, std::string_view text) {
    std::string typed = scheme;
    typed += text;
    return UrlEncoding::parseLeniently(typed);
}

// The scheme the text begins with, before its ":": a first letter, then
// letters, digits, "+", "-" and "." ("ftp", "git+ssh"). None otherwise.
std::optional<std::string_view> leadingScheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !g_ascii_isalpha(text.front()))
        return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    return text.substr(0, colon);
}

// Schemes whose addresses have no "//": mail, phone, messages, maps, chat,
// torrents, inline data and a page's source.
constexpr std::array<std::string_view, 9> schemesWithoutSlashes = {
    "mailto", "tel", "sms", "callto", "geo", "xmpp", "magnet", "data", "view-source"};

// Whether the text begins with a scheme of its own: any scheme and "//"
// ("ftp://", "file://"), or one of the schemes above with something after its
// ":" ("mailto:someone@example.com"), or a script address, which is searched
// for. "localhost:8080", "host.example:443/x" and "site:example.com cats" name
// none.
bool startsWithOwnScheme(std::string_view text) {
    // For "localhost:8080" the scheme reads as "localhost" and the rest as "8080": no "//", and
    // the name is not in the list, so the answer is false.
    const auto scheme = leadingScheme(text);
    if (!scheme)
        return false;
    const std::string_view rest = text.substr(scheme->size() + 1);
    if (rest.starts_with("//"))
        return true;
    // A bare "mailto:" or a blank after the colon ("data: plans") is ordinary text, not an
    // address.
    if (rest.empty() || g_ascii_isspace(rest.front()))
        return false;
    // leadingScheme returns the letters as typed, so "MAILTO" has to be lowered before it is
    // compared with the list.
    const std::string lowered = TypedText::lowercased(*scheme);
    if (lowered == "javascript")
        return true;
    return std::ranges::find(schemesWithoutSlashes, lowered) != schemesWithoutSlashes.end();
}

// An address typed out whole with a scheme of its own ("ftp://files.example/x",
// "file:///tmp/page.html", "mailto:someone@example.com") goes as typed: the
// engine opens it or tells why it cannot. Without this rule it reads as
// host-like text and "https://" in front makes the scheme its host. The web's
// own schemes keep their rules, and a typed script address runs nothing: it is
// searched for.
std::optional<Url> typedAddress(std::string_view text) {
    if (!startsWithOwnScheme(text))
        return std::nullopt;
    auto url = UrlEncoding::parseLeniently(text);
    if (!url)
        return std::nullopt;
    // None here hands the text on. For http and https addressURL decides next; a script address is
    // refused there too, because startsWithOwnScheme holds for it, and so it ends as a search.
    const std::string scheme = TypedText::lowercased(url->scheme());
    if (scheme == "http" || scheme == "https" || scheme == "javascript")
        return std::nullopt;
    return url;
}

// An address copied from a mail or a document often comes broken over lines:
// the text with each line break, and the blanks around it, left out. None
// when the text has no line break.
std::optional<std::string> withoutLineBreaks(std::string_view text) {
    if (text.find_first_of("\r\n") == std::string_view::npos)
        return std::nullopt;
    std::string joined;
    joined.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!g_ascii_isspace(text[i])) {
            joined += text[i++];
            continue;
        }
        // Takes a whole run of blanks at once, because a break anywhere in it drops the entire
        // run. "a b \n  c" becomes "a bc": the first run is kept as it stands, the second goes.
        const std::size_t start = i;
        bool breaksLine = false;
        for (; i < text.size() && g_ascii_isspace(text[i]); ++i)
            breaksLine = breaksLine || text[i] == '\n' || text[i] == '\r';
        if (!breaksLine)
            joined.append(text.substr(start, i - start));
    }
    return joined;
}

// A path typed as the desktop writes it ("/home/me/notes.html",
// "~/page.html") names a local file, never a host: its first folder is no
// server. "//" in front is a network path, which is not one.
std::optional<Url> typedFilePath(std::string_view text) {
    // Only "~/" is expanded, by dropping the "~" and keeping the slash: "~/page.html" becomes the
    // home folder followed by "/page.html". "~" alone or "~name/x" gives none.
    std::string path;
    if (text.starts_with('/') && !text.starts_with("//"))
        path = text;
    else if (text.starts_with("~/"))
        path = std::string(g_get_home_dir()) + std::string(text.substr(1));
    else
        return std::nullopt;
    return Url::fileURL(path);
}

} // namespace

// The first reading that yields a URL wins. "wiki" is no address, so it falls through to the
// keyword and opens Wikipedia's home page; "cats and dogs" matches nothing and is searched for.
// The joined form is used only when it names an address; a search receives the trimmed text with
// its line breaks.
std::optional<Url>
NavigationService::destinationURL(std::string_view text,
                                  const std::optional<std::string>& defaultSearchProviderID) const {
    std::string_view trimmed = TypedText::trimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    // The user's own typing may name a file or another program's address;
    // what the agent is handed may not.
    if (auto joined = joinedAddress(trimmed))
        return joined;
    if (auto typed = typedAddress(trimmed))
        return typed;
    if (auto file = typedFilePath(trimmed))
        return file;
    if (auto explicitURL = explicitDestinationURL(trimmed))
        return explicitURL;
    return defaultSearchProvider(defaultSearchProviderID).searchURL(trimmed);
}

// Does not try local paths or other programs' schemes, which destinationURL handles before calling
// this. The address test precedes the keywords, so "x.com", which is also an alias, opens as a
// host, while "gh" has no dot and opens GitHub's home page.
std::optional<Url> NavigationService::explicitDestinationURL(std::string_view text) const {
    std::string_view trimmed = TypedText::trimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    if (auto url = addressURL(trimmed))
        return url;
    // Text with a scheme that addressURL refused is not compared with the keywords.
    if (startsWithOwnScheme(trimmed))
        return std::nullopt;
    std::string keyword = SearchProvider::normalized(trimmed);
    for (const auto& provider : searchProviders())
        if (provider.exactlyMatchesNormalized(keyword))
            return provider.homeURL();
    return std::nullopt;
}

// Searched for as typed when the joined text names no address.
std::optional<Url> NavigationService::joinedAddress(std::string_view text) const {
    // Text without a line break returns none at once, so one-line input goes through the caller's
    // own tests just once.
    auto joined = withoutLineBreaks(text);
    if (!joined)
        return std::nullopt;
    if (auto typed = typedAddress(*joined))
        return typed;
    if (auto file = typedFilePath(*joined))
        return file;
    return addressURL(*joined);
}

std::optional<Url> NavigationService::addressURL(std::string_view text) const {
    if (auto url = directURL(text))
        return url;
    // Text that names a scheme of its own is no host.
    if (startsWithOwnScheme(text) || !looksLikeHost(text))
        return std::nullopt;
    // A server on this machine rarely speaks TLS: it gets plain http at once.
    auto url = withScheme("https://", text);
    // The local test needs a parsed URL, so the https form is built first. The http form is then
    // made from the typed text again, which keeps its port and path.
    if (url && isLocalDevelopment(*url))
        return withScheme("http://", text);
    return url;
}

std::optional<Url> NavigationService::httpFallbackURL(std::string_view text) const {
    std::string_view trimmed = TypedText::trimmed(text);
    const std::optional<std::string> joined = withoutLineBreaks(trimmed);
    // Uses the joined text under the same condition as destinationURL, so both judge the same
    // address. trimmed then points into joined, which has to live until the return.
    if (joined && joinedAddress(trimmed))
        trimmed = *joined;
    // The file path test is needed although looksLikeHost follows: "/home/me/notes.html" holds a
    // dot and no space, so it would pass as a host.
    if (trimmed.empty() || directURL(trimmed) || typedAddress(trimmed) || typedFilePath(trimmed) ||
        !looksLikeHost(trimmed))
        return std::nullopt;
    auto secure = withScheme("https://", trimmed);
    if (!secure || isLocalDevelopment(*secure))
        return std::nullopt;
    return withScheme("http://", trimmed);
}

std::optional<Url> NavigationService::directURL(std::string_view text) const {
    auto url = UrlEncoding::parseLeniently(text);
    if (!url)
        return std::nullopt;
    // Accepts three schemes and leaves the rest to the callers. An http or https URL without a
    // host is refused, since there is no server to open; about addresses need none.
    const std::string& scheme = url->scheme();
    if (scheme == "about")
        return url;
    if ((scheme == "http" || scheme == "https") && url->host() && !url->host()->empty())
        return url;
    return std::nullopt;
}

// A rough test, not a check of host syntax: any text with a dot and neither space nor newline
// passes, so "notes.txt" is taken for a host too. "localhost" has no dot and needs its own rule.
bool NavigationService::looksLikeHost(std::string_view text) const {
    if (text.find(' ') != std::string_view::npos || text.find('\n') != std::string_view::npos)
        return false;
    if (text == "localhost" || text.starts_with("localhost:"))
        return true;
    // Dotted-quad addresses, with or without port and path, hold a dot too.
    return text.find('.') != std::string_view::npos;
}

std::optional<std::string> NavigationService::searchQuery(const Url& url,
                                                          const SearchProvider& provider) const {
    if (!url.host() || !url.query())
        return std::nullopt;
    // The path has to be equal, not merely begin alike, so the provider's other pages are not read
    // as searches even when they carry an item of the same name.
    if (!hostMatches(url.host(), provider) || url.path() != provider.baseURL().path())
        return std::nullopt;
    // The first item with the provider's name decides. If it has no value or a blank one the
    // answer is none, even when a later item of that name holds text. For Bing, "q=%20cats&q=dogs"
    // gives "cats" once decoded and trimmed.
    for (auto& [name, value] : UrlEncoding::queryItems(*url.query())) {
        if (name != provider.queryItemName())
            continue;
        if (!value)
            return std::nullopt;
        std::string_view trimmed = TypedText::trimmed(*value);
        if (trimmed.empty())
            return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

// Tries the catalogue in order; the first provider whose host, path and query item all fit
// supplies the text.
std::optional<std::string> NavigationService::searchQuery(const Url& url) const {
    for (const auto& provider : searchProviders())
        if (auto query = searchQuery(url, provider))
            return query;
    return std::nullopt;
}

// Gemini is the one catalogue entry marked for forwarding, so a results page of another provider
// gives none even though searchQuery can read it. The returned id is what canForwardWebAppPrompt
// expects.
std::optional<NavigationService::WebAppPromptTarget>
NavigationService::webAppPromptForwardingTarget(const Url& url) const {
    for (const auto& provider : searchProviders()) {
        if (!provider.forwardsQueryIntoWebApp())
            continue;
        if (auto query = searchQuery(url, provider))
            return WebAppPromptTarget{provider.id(), std::move(*query)};
    }
    return std::nullopt;
}

// Looser than the search test: the host alone counts and the path is ignored, so the prompt still
// fits after the app has moved to another of its pages. An unknown id, or a provider that does not
// forward, gives false.
bool NavigationService::canForwardWebAppPrompt(const std::optional<Url>& url,
                                               std::string_view providerID) const {
    if (!url || !url->host())
        return false;
    for (const auto& provider : searchProviders())
        if (provider.id() == providerID && provider.forwardsQueryIntoWebApp())
            return hostMatches(url->host(), provider);
    return false;
}

// Built on the first call; C++ makes that initialisation happen once even when threads race for
// it. The vector is constant afterwards, so pointers and references handed out by the lookups
// below stay valid until the program exits.
const std::vector<SearchProvider>& NavigationService::searchProviders() {
    static const std::vector<SearchProvider> catalogue = makeCatalogue();
    return catalogue;
}

// Follows the id list, not the catalogue: Bing and Yahoo come before DuckDuckGo here, though
// DuckDuckGo stands ahead of both there. An id without a catalogue entry is skipped. The result
// holds copies.
std::vector<SearchProvider> NavigationService::defaultSearchProviders() {
    std::vector<SearchProvider> providers;
    for (auto id : defaultEngineIDs)
        if (const auto* provider = searchProvider(id))
            providers.push_back(*provider);
    return providers;
}

const SearchProvider* NavigationService::searchProvider(std::string_view id) {
    for (const auto& provider : searchProviders())
        if (provider.id() == id)
            return &provider;
    return nullptr;
}

const SearchProvider& NavigationService::defaultSearchProvider(const std::optional<std::string>& id) {
    if (id) {
        // The id has to be in the short list as well as in the catalogue. A missing, unknown or
        // unlisted id drops through to the first entry, so the function has a provider to return
        // for every input.
        for (auto engine : defaultEngineIDs)
            if (engine == *id)
                if (const auto* provider = searchProvider(*id))
                    return *provider;
    }
    return searchProviders().front();
}

const SearchProvider* NavigationService::searchProviderMatching(std::string_view text) const {
    std::string keyword = SearchProvider::normalized(text);
    // Every token begins with the empty text, so without this test a blank keyword would match the
    // first provider.
    if (keyword.empty())
        return nullptr;
    // The exact pass has to finish over the whole catalogue before prefixes are tried. "sp" is
    // Spotify's own alias, but it also begins Startpage's "spage", which comes earlier; a single
    // pass would choose Startpage.
    for (const auto& provider : searchProviders())
        if (provider.exactlyMatchesNormalized(keyword))
            return &provider;
    for (const auto& provider : searchProviders())
        if (provider.matchesNormalized(keyword))
            return &provider;
    return nullptr;
}

} // namespace orvane
