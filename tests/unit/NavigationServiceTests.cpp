#include "services/pages/NavigationService.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

const NavigationService navigation;

std::string destination(std::string_view text, std::optional<std::string> providerID = std::nullopt) {
    auto url = navigation.destinationURL(text, providerID);
    return url ? url->absoluteString() : "<none>";
}

std::string queryOf(const std::string& url) {
    auto parsed = Url::parse(url);
    if (!parsed)
        return "<bad url>";
    return navigation.searchQuery(*parsed).value_or("<none>");
}

} // namespace

TEST(NavigationServiceTest, TypedTextBecomesAnAddressOrASearch) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"", "<none>"},
        {"  \n\t ", "<none>"},
        {"about:blank", "about:blank"},
        {"About:Blank", "About:Blank"},
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"HTTP://Example.com/", "HTTP://Example.com/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"http:foo", "https://www.google.com/search?q=http%3Afoo"},
        {"  example.com  ", "https://example.com"},
        {"example.com:8443/path", "https://example.com:8443/path"},
        {"münchen.de/straße", "https://xn--mnchen-3ya.de/stra%C3%9Fe"},
        {"3.14", "https://3.14"},
        {"what is 3.14", "https://www.google.com/search?q=what%20is%203.14"},
        {"localhost", "http://localhost"},
        {"localhost:3000/app", "http://localhost:3000/app"},
        {"app.localhost:8000", "http://app.localhost:8000"},
        {"localhost/app", "https://www.google.com/search?q=localhost%2Fapp"},
        {"LOCALHOST", "https://www.google.com/search?q=LOCALHOST"},
        {"127.0.0.1:8080/status", "http://127.0.0.1:8080/status"},
        {"127.1.2.3", "http://127.1.2.3"},
        {"0.0.0.0:8000", "http://0.0.0.0:8000"},
        {"https://localhost:3000/", "https://localhost:3000/"},
        {"192.168.1.1", "https://192.168.1.1"},
        {"cats", "https://www.google.com/search?q=cats"},
        {"c++", "https://www.google.com/search?q=c%2B%2B"},
        {"a&b=c #1", "https://www.google.com/search?q=a%26b%3Dc%20%231"},
        {"youtube", "https://www.youtube.com"},
        {"YT", "https://www.youtube.com"},
        {"video", "https://www.youtube.com"},
        {"Brave Search", "https://search.brave.com"},
        {"g", "https://www.google.com/"},
        {"w", "https://en.wikipedia.org"},
        {"yo", "https://www.google.com/search?q=yo"},
        // A local file's address opens that file, never a host named "file".
        {"file:///tmp/some/page.html", "file:///tmp/some/page.html"},
        {" file:///tmp/notes ", "file:///tmp/notes"},
        {"file:///tmp/a b.html", "file:///tmp/a%20b.html"},
        {"file:", "https://www.google.com/search?q=file%3A"},
        // So does a path written out as the desktop writes it; its first
        // folder is no host.
        {"/tmp/some/page.html", "file:///tmp/some/page.html"},
        {" /tmp/a b#1.html ", "file:///tmp/a%20b%231.html"},
        {"/srv/notes", "file:///srv/notes"},
        {"/tmp/some\n/page.html", "file:///tmp/some/page.html"},
        {"//server/share", "https://www.google.com/search?q=%2F%2Fserver%2Fshare"},
        // Another program's address goes as typed; the engine opens it or
        // tells why not. Its scheme is never the host.
        {"ftp://files.example/x", "ftp://files.example/x"},
        {" sftp://host/dir ", "sftp://host/dir"},
        {"git+ssh://git@host.example/repo.git", "git+ssh://git@host.example/repo.git"},
        {"file://server.example/share/x", "file://server.example/share/x"},
        {"javascript://example.com/%0Aalert(1)",
         "https://www.google.com/search?q=javascript%3A%2F%2Fexample.com%2F%250Aalert%281%29"},
        {"http://", "https://www.google.com/search?q=http%3A%2F%2F"},
        // So does an address whose scheme has no "//".
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {" MailTo:a@example.com?subject=Hi there ", "MailTo:a@example.com?subject=Hi%20there"},
        {"tel:+1-555-0100", "tel:+1-555-0100"},
        {"sms:+15550100", "sms:+15550100"},
        {"magnet:?xt=urn:btih:c12fe1c0", "magnet:?xt=urn:btih:c12fe1c0"},
        {"data:text/html,<b>hi</b>", "data:text/html,%3Cb%3Ehi%3C/b%3E"},
        {"view-source:https://example.com/", "view-source:https://example.com/"},
        {"mailto:", "https://www.google.com/search?q=mailto%3A"},
        {"tel: mum", "https://www.google.com/search?q=tel%3A%20mum"},
        {"javascript:alert(document.cookie)",
         "https://www.google.com/search?q=javascript%3Aalert%28document.cookie%29"},
        {"javascript:x@example.com", "https://www.google.com/search?q=javascript%3Ax%40example.com"},
        {"site:example.com cats", "https://www.google.com/search?q=site%3Aexample.com%20cats"},
        {"define:word", "https://www.google.com/search?q=define%3Aword"},
        // A host with a port or a user name is no scheme.
        {"localhost:8080", "http://localhost:8080"},
        {"host.example:443/x", "https://host.example:443/x"},
        {"user@host.example", "https://user@host.example"},
        {"user:secret@host.example", "https://user:secret@host.example"},
        // An address pasted broken over lines is one address; other text is
        // searched for as it came.
        {"https://example.com/a\nb/c", "https://example.com/ab/c"},
        {"  http://127.0.0.1:8080/\n  p2.html?a=1\n", "http://127.0.0.1:8080/p2.html?a=1"},
        {"example.com/very/long\r\n/path", "https://example.com/very/long/path"},
        {"file:///tmp/a\nb.html", "file:///tmp/ab.html"},
        {"https://example.com/a b\nc", "https://example.com/a%20bc"},
        {"cats\ndogs", "https://www.google.com/search?q=cats%0Adogs"},
        {"what is\n3.14", "https://www.google.com/search?q=what%20is%0A3.14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destination(c.typed), c.expected) << c.typed;
    EXPECT_EQ(destination("~/notes.html"), "file://" + std::string(g_get_home_dir()) + "/notes.html");

    // The default provider: only the default engines count, anything else is Google.
    EXPECT_EQ(destination("cats", "duckduckgo"), "https://duckduckgo.com/?q=cats");
    EXPECT_EQ(destination("cats", "perplexity"), "https://www.perplexity.ai/search?q=cats");
    for (auto id : {"kagi", "nosuchid", "", "Google"})
        EXPECT_EQ(destination("cats", id), "https://www.google.com/search?q=cats") << id;

    // Only explicit destinations pass the agent's check.
    EXPECT_FALSE(navigation.explicitDestinationURL("cats"));
    EXPECT_EQ(navigation.explicitDestinationURL("example.com")->absoluteString(), "https://example.com");
    EXPECT_FALSE(navigation.explicitDestinationURL("file:///etc/passwd")) << "the agent opens no files";
    EXPECT_FALSE(navigation.explicitDestinationURL("/etc/passwd"));
    EXPECT_FALSE(navigation.explicitDestinationURL("ftp://files.example/x"));
    EXPECT_FALSE(navigation.explicitDestinationURL("mailto:someone@example.com"));
}

TEST(NavigationServiceTest, OnlyHostsTypedWithoutASchemeFallBackToHTTP) {
    const std::pair<const char*, const char*> cases[] = {
        {" example.com:8080/a?b ", "http://example.com:8080/a?b"},
        {"192.168.1.1", "http://192.168.1.1"},
        // Typed with a scheme, already http, searched for, or a keyword.
        {"https://example.com", "<none>"},
        {"http://example.com", "<none>"},
        {"what is 3.14", "<none>"},
        {"youtube", "<none>"},
        {"file:///tmp/some/page.html", "<none>"},
        {"/tmp/some/page.html", "<none>"},
        {"~/page.html", "<none>"},
        {"ftp://files.example/x", "<none>"},
        {"mailto:someone@example.com", "<none>"},
        // This machine's hosts went to http already.
        {"localhost:3000", "<none>"},
        {"127.0.0.1:8000/x", "<none>"},
        {"example.com/a\n/b", "http://example.com/a/b"},
        {"cats\ndogs.com", "http://catsdogs.com"},
    };
    for (const auto& [typed, expected] : cases) {
        auto url = navigation.httpFallbackURL(typed);
        EXPECT_EQ(url ? url->absoluteString() : "<none>", expected) << typed;
    }
}

TEST(NavigationServiceTest, ProvidersMatchKeywordsExactFirstThenByPrefix) {
    struct Case {
        const char* typed;
        const char* providerID; // "" for none
    };
    const Case cases[] = {
        {"g", "google"},
        {"YT", "youtube"},
        {"y", "yahoo"},
        {"yo", "youtube"},
        {"s", "google"},
        {"st", "startpage"},
        {"c", "github"},
        {"co", "github"},
        {"Brave Search", "brave"},
        {"brave search", "brave"},
        {"Google AI", "gemini"},
        {"Claude Code", "claude"},
        {"bing ", "bing"},
        {"duckduckgo", "duckduckgo"},
        {"w", "wikipedia"},
        {"te", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        const auto* provider = navigation.searchProviderMatching(c.typed);
        EXPECT_EQ(provider ? provider->id() : std::string(), c.providerID) << c.typed;
    }

    EXPECT_EQ(NavigationService::searchProviders().size(), 23u);
    std::vector<std::string> defaults;
    for (const auto& provider : NavigationService::defaultSearchProviders())
        defaults.push_back(provider.id());
    EXPECT_EQ(defaults,
              (std::vector<std::string>{"google", "bing", "yahoo", "duckduckgo", "yandex", "perplexity"}));
    EXPECT_EQ(NavigationService::searchProvider("Google"), nullptr);
    EXPECT_EQ(NavigationService::defaultSearchProvider(std::nullopt).id(), "google");

    const auto& gemini = *NavigationService::searchProvider("gemini");
    SearchProvider copy(gemini.id(), gemini.name(), gemini.aliases(), gemini.symbolName(), gemini.homeURL(),
                        gemini.baseURL(), gemini.queryItemName(), SearchProvider::QueryForwarding::none);
    EXPECT_NE(copy, gemini);
    EXPECT_EQ(*NavigationService::searchProvider("gemini"), gemini);
}

TEST(NavigationServiceTest, SearchURLsUseEachProvidersEndpointAndItem) {
    auto searchURL = [](const char* id, const char* query) {
        auto url = NavigationService::searchProvider(id)->searchURL(query);
        return url ? url->absoluteString() : "<none>";
    };
    EXPECT_EQ(searchURL("google", "cats and dogs"), "https://www.google.com/search?q=cats%20and%20dogs");
    EXPECT_EQ(searchURL("wikipedia", "mountain lakes"),
              "https://en.wikipedia.org/w/index.php?search=mountain%20lakes");
    EXPECT_EQ(searchURL("yahoo", " cats "), "https://search.yahoo.com/search?p=cats");
    EXPECT_EQ(searchURL("yandex", "cats"), "https://yandex.com/search/?text=cats");
    EXPECT_EQ(searchURL("youtube", "cats"), "https://www.youtube.com/results?search_query=cats");
    EXPECT_EQ(searchURL("amazon", "cats"), "https://www.amazon.com/s?k=cats");
    EXPECT_EQ(searchURL("swisscows", "cats"), "https://swisscows.com/en/web?query=cats");
    EXPECT_EQ(searchURL("bing", "   "), "<none>");
}

TEST(NavigationServiceTest, ResultsPagesReadBackTheirQuery) {
    struct Case {
        const char* url;
        const char* query;
    };
    const Case cases[] = {
        {"https://www.google.com/search?q=cats&hl=en", "cats"},
        {"https://www.google.com/search?q=first&q=second", "first"},
        {"https://www.google.com/search?q=%20", "<none>"},
        {"https://www.google.com/search?hl=en", "<none>"},
        {"https://www.google.com/search/?q=cats", "<none>"},
        {"https://images.www.google.com/search?q=cats", "cats"},
        {"https://google.com/search?q=cats", "<none>"},
        {"https://notwww.google.com/search?q=cats", "<none>"},
        {"https://duckduckgo.com/?q=cats", "cats"},
        {"https://www.google.com/search?q=c%2B%2B", "c++"},
        {"https://www.google.com/search?q=cats+and+dogs", "cats and dogs"},
        {"https://www.google.com/search?q=caf%C3%A9", "café"},
        {"https://www.google.com/search?q=%FF", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryOf(c.url), c.query) << c.url;

    // What we search for reads back as typed.
    for (auto typed : {"c++", "a&b=c", "100% #1", "x+y=z"}) {
        auto url = navigation.destinationURL(typed, std::nullopt);
        ASSERT_TRUE(url) << typed;
        EXPECT_EQ(navigation.searchQuery(*url), typed);
    }
}

TEST(NavigationServiceTest, OnlyGeminiTakesForwardedPrompts) {
    auto target = navigation.webAppPromptForwardingTarget(
        *Url::parse("https://gemini.google.com/app?q=summarise%20this"));
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, (NavigationService::WebAppPromptTarget{"gemini", "summarise this"}));
    for (auto url : {"https://gemini.google.com/app", "https://gemini.google.com/app/abc123?q=x",
                     "https://www.google.com/search?q=x"})
        EXPECT_FALSE(navigation.webAppPromptForwardingTarget(*Url::parse(url))) << url;

    auto page = Url::parse("https://gemini.google.com/app/abc123");
    EXPECT_TRUE(navigation.canForwardWebAppPrompt(page, "gemini"));
    EXPECT_FALSE(navigation.canForwardWebAppPrompt(page, "google"));
    EXPECT_FALSE(navigation.canForwardWebAppPrompt(Url::parse("https://example.com/app"), "gemini"));
    EXPECT_FALSE(navigation.canForwardWebAppPrompt(std::nullopt, "gemini"));
}
