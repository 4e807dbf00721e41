/*
 * Looks up icons on a local HTTP server and checks both the bytes that come back and the requests
 * the server saw. The favicon() helper turns the callback lookup into a blocking call, and request
 * counts tell a cached answer from a fetched one: an unchanged count means memory, one more means
 * a new fetch. A service keeps its cache between the steps of a test, so the order of those steps
 * matters. The two fixture tests at the end cover the disk cache.
 */
#include "services/pages/FaviconService.h"
#include "support/LocalHttpServer.h"
#include "support/PngBytes.h"
#include "support/TestEnvironment.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <malloc.h>

using namespace orvane;
using orvane::testing::LocalHttpServer;
using orvane::testing::pngBytes;

namespace {

// Makes results comparable with EXPECT_EQ. The marker keeps a missing icon distinct from one with
// no bytes.
std::string text(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Runs the main loop until the service calls back, for up to 30 seconds. Without a candidate the
// service has to find the icon itself, starting from the page.
std::optional<Bytes> favicon(FaviconService& service, const std::string& page,
                             const std::optional<std::string>& candidate = std::nullopt) {
    bool done = false;
    std::optional<Bytes> result;
    service.faviconData(Url::parse(page), candidate ? Url::parse(*candidate) : std::nullopt,
                        [&](std::optional<Bytes> bytes) {
                            result = std::move(bytes);
                            done = true;
                        });
    // EXPECT is needed here, as gtest's ASSERT macros work only in functions that return void.
    // After a timeout the result is simply empty.
    EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return done; }, 30.0));
    return result;
}

// Paths come in the order of arrival, which lets a test check the sequence of attempts as well as
// their number.
std::vector<std::string> requestedPaths(const LocalHttpServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    return paths;
}

class FaviconServiceSharedTest : public orvane::testing::EnvironmentTest {};

} // namespace

TEST(FaviconServiceTest, DiscoversLinkedIconsInDocumentOrder) {
    LocalHttpServer server;
    const std::string icon = pngBytes(16, 16);
    // The links mix cases the scan must tell apart. Tag and attribute names in capitals are
    // accepted, and relative addresses resolve against the page, so img/touch.png becomes
    // /a/img/touch.png. The stylesheet is passed over, and the link with unquoted attributes leads
    // to no request either.
    server.serve("/a/b.html", R"(<html><head>
        <LINK REL="Shortcut Icon" HREF="/img/i.png">
        <link rel=icon href="/unquoted.png">
        <link rel="stylesheet" href="/style.css">
        <link href='img/touch.png' rel='apple-touch-icon'>
        <link rel="icon" href="data:image/png;base64,AAAA">
        <link rel="mask-icon" href="ok.png" color="#000">
        <link rel="icon" href="/late.png">
        </head></html>)");
    // Served with an image type but without image bytes, so the lookup has to judge the content
    // and move on to the next link.
    server.serve("/a/img/touch.png", "not an image", "image/png");
    server.serve("/a/ok.png", icon, "image/png");
    // A valid icon placed after the first usable one. It is missing from the expected requests,
    // because the search stops at /a/ok.png.
    server.serve("/late.png", pngBytes(32, 32), "image/png");
    // Points at an icon that will already be in memory when this is asked for, so a scan of the
    // JSON would produce a result without any request.
    server.serve("/data.json", R"(<link rel="icon" href="/a/ok.png">)", "application/json");

    auto service = FaviconService::makeEphemeral();
    EXPECT_EQ(text(favicon(*service, server.url("/a/b.html?x=1#top"))), icon);
    // The page first, then the origin's icon (not served), then the links in order.
    EXPECT_EQ(requestedPaths(server), (std::vector<std::string>{"/a/b.html", "/favicon.ico", "/img/i.png",
                                                                "/a/img/touch.png", "/a/ok.png"}));

    // Failures are tried again; the success comes from memory.
    EXPECT_EQ(text(favicon(*service, server.url("/a/b.html"))), icon);
    // Still 1 after two lookups, while the broken link before it was fetched both times: successes
    // are remembered, failures are not.
    EXPECT_EQ(server.requestCount("/a/ok.png"), 1);
    EXPECT_EQ(server.requestCount("/img/i.png"), 2);

    // Only HTML is scanned.
    EXPECT_FALSE(favicon(*service, server.url("/data.json")));
    EXPECT_EQ(server.requestCount("/a/ok.png"), 1);
}

TEST(FaviconServiceTest, CandidateFallsBackToTheOriginsIcon) {
    LocalHttpServer server;
    const std::string icon = pngBytes(16, 16);
    server.serve("/favicon.ico", icon, "image/x-icon");
    // An empty body counts as a failure even with an image type, so this candidate leads to the
    // fallback just as a missing one does.
    server.serve("/empty.png", "", "image/png");

    auto service = FaviconService::makeEphemeral();
    // A 404 candidate, then /favicon.ico on the page's host and port; the page is not read.
    EXPECT_EQ(text(favicon(*service, server.url("/page.html"), server.url("/missing.png"))), icon);
    // /page.html is absent: with a candidate given, the service goes straight from it to the
    // origin's icon.
    EXPECT_EQ(requestedPaths(server), (std::vector<std::string>{"/missing.png", "/favicon.ico"}));
    EXPECT_EQ(text(favicon(*service, server.url("/page.html"), server.url("/empty.png"))), icon);
    EXPECT_EQ(server.requestCount("/favicon.ico"), 1); // from memory the second time

    // Another window's service has a cache of its own.
    auto privateService = FaviconService::makeEphemeral();
    // The first service already holds this very address, so a second request can only mean that
    // the two share no memory.
    EXPECT_EQ(text(favicon(*privateService, server.url("/"), server.url("/favicon.ico"))), icon);
    EXPECT_EQ(server.requestCount("/favicon.ico"), 2);

    // No host: nothing to fall back to, nothing fetched.
    auto before = server.requests().size();
    EXPECT_FALSE(favicon(*service, "about:blank"));
    EXPECT_EQ(server.requests().size(), before);
}

TEST(FaviconServiceTest, ALoadedPageIsNotDownloadedAgainForItsIcon) {
    LocalHttpServer server;
    const std::string icon = pngBytes(16, 16);
    server.serve("/page.html", R"(<link rel="icon" href="/linked.png">)");
    server.serve("/linked.png", icon, "image/png");
    server.serve("/favicon.ico", icon, "image/x-icon");

    // Same waiting as favicon(), but through the entry point for a page that is already loaded.
    // Each call below gets a fresh service, so no answer can come from an earlier lookup.
    auto lookUp = [&](FaviconService& service, const std::optional<std::string>& candidate) {
        bool done = false;
        std::optional<Bytes> result;
        service.loadedPageFaviconData(Url::parse(server.url("/page.html")),
                                      candidate ? Url::parse(*candidate) : std::nullopt,
                                      [&](std::optional<Bytes> bytes) {
                                          result = std::move(bytes);
                                          done = true;
                                      });
        EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return done; }, 30.0));
        return result;
    };
    // No link read from the page: the origin's icon only.
    EXPECT_EQ(text(lookUp(*FaviconService::makeEphemeral(), std::nullopt)), icon);
    EXPECT_EQ(requestedPaths(server), (std::vector<std::string>{"/favicon.ico"}));
    EXPECT_EQ(text(lookUp(*FaviconService::makeEphemeral(), server.url("/linked.png"))), icon);
    // Counts over both lookups: neither the one with a candidate nor the one without may fetch the
    // page.
    EXPECT_EQ(server.requestCount("/page.html"), 0);
}

TEST(FaviconServiceTest, RefusesOversizedIcons) {
    LocalHttpServer server;
    const std::string huge = pngBytes(600, 600, /*noisy=*/true);
    // Guards the test picture: if it fitted the limit, the refusal below would prove nothing about
    // size in bytes. Noise keeps the PNG from compressing well.
    ASSERT_GT(huge.size(), FaviconService::maximumIconBytes);
    server.serve("/huge.png", huge, "image/png");
    // One pixel too wide and only one high, so it is small in bytes and tests the limit on side
    // length by itself.
    server.serve("/wide.png", pngBytes(FaviconService::maximumIconSide + 1, 1), "image/png");
    // The padding alone is as long as the page limit, so the first link falls inside the scanned
    // part and the second beyond it.
    server.route("/big-page.html", [&](const LocalHttpServer::Request&) {
        LocalHttpServer::Response response;
        response.body = R"(<link rel="icon" href="/wide.png">)" +
                        std::string(FaviconService::maximumPageBytes, ' ') +
                        R"(<link rel="icon" href="/huge.png">)";
        return response;
    });

    auto service = FaviconService::makeEphemeral();
    EXPECT_FALSE(favicon(*service, server.url("/"), server.url("/huge.png")));
    EXPECT_FALSE(favicon(*service, server.url("/"), server.url("/wide.png")));
    // Only the start of a large page is scanned.
    EXPECT_FALSE(favicon(*service, server.url("/big-page.html")));
    // Asked for once as a candidate and once through the big page's first link, as a refused icon
    // is not remembered.
    EXPECT_EQ(server.requestCount("/wide.png"), 2);
    // Only the candidate lookup asked for it. A second request would mean that the scan had gone
    // past the page limit.
    EXPECT_EQ(server.requestCount("/huge.png"), 1);
}

// A long day's icons of many sites do not all stay in memory: past the
// memory cache's budget the oldest go, and come again when asked for.
TEST(FaviconServiceTest, IconsOfManySitesKeepOnlyAFewMegabytesInMemory) {
    LocalHttpServer server;
    const std::string icon = pngBytes(400, 400, /*noisy=*/true);
    // Both bounds matter: the icons must be large enough to overrun the memory budget together,
    // yet each must be small enough to be accepted.
    ASSERT_GT(icon.size(), 400u * 1024);
    ASSERT_LT(icon.size(), FaviconService::maximumIconBytes);
    server.serve("/icon.png", icon, "image/png");
    auto heapInUse = [] {
        // glibc counts blocks it maps separately in hblkhd, outside uordblks. Icons of this size
        // can land in either, so both are added.
        struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };

    auto service = FaviconService::makeEphemeral();
    const std::size_t before = heapInUse();
    const int sites = 48; // about 20 MB of icons
    // The query makes each address a separate cache entry, while the server sends the same bytes
    // for all of them. At over 400 KiB each, 48 come to more than 19 MB.
    for (int site = 0; site < sites; ++site)
        ASSERT_EQ(text(favicon(*service, "http://127.0.0.1/",
                               server.url("/icon.png?site=" + std::to_string(site)))),
                  icon);
    const std::size_t grown = heapInUse() - before;
    // The slack of four icons leaves room for memory that is in use outside the cache's own
    // budget.
    EXPECT_LT(grown, FaviconService::memoryCacheBytes + 4 * icon.size()) << grown;

    // The newest comes from memory; the oldest is asked for again.
    const int requests = static_cast<int>(server.requests().size());
    EXPECT_EQ(text(favicon(*service, "http://127.0.0.1/",
                           server.url("/icon.png?site=" + std::to_string(sites - 1)))),
              icon);
    EXPECT_EQ(static_cast<int>(server.requests().size()), requests);
    EXPECT_EQ(text(favicon(*service, "http://127.0.0.1/", server.url("/icon.png?site=0"))), icon);
    // Exactly one more request: the oldest icon had been dropped and was fetched again.
    EXPECT_EQ(static_cast<int>(server.requests().size()), requests + 1);
}

// The width and height the bytes decode to, or 0 by 0.
static std::pair<int, int> decodedSize(const Bytes& bytes) {
    auto* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    // Closing tells the loader that no more data will come, so it can finish decoding. Errors are
    // ignored here, because bytes that cannot be decoded show up as a missing pixbuf.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::pair<int, int> size =
        pixbuf ? std::pair(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)) : std::pair(0, 0);
    // The pixbuf belongs to the loader, so its size has to be read before this reference is
    // dropped.
    g_object_unref(loader);
    return size;
}

TEST(FaviconServiceTest, AVectorIconIsKeptAsASmallPicture) {
    LocalHttpServer server;
    // Twice as wide as high, so the result shows whether the proportions survive the scaling.
    const std::string large = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2048" height="1024">)"
                              R"(<rect width="2048" height="1024" fill="#369"/></svg>)";
    server.serve("/large.svg", large, "image/svg+xml");
    server.serve(
        "/small.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)",
        "image/svg+xml");
    const std::string png = pngBytes(300, 150);
    server.serve("/wide.png", png, "image/png");

    auto service = FaviconService::makeEphemeral();
    auto drawn = favicon(*service, server.url("/"), server.url("/large.svg"));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(FaviconService::isRasterImage(*drawn));
    // Starts at index 1 because a PNG file's first byte is 0x89, ahead of the letters.
    EXPECT_EQ(text(drawn).substr(1, 3), "PNG");
    // The longer side is brought down to drawnIconSide and the other follows in proportion: 2048
    // by 1024 gives a height of half the width.
    EXPECT_EQ(decodedSize(*drawn),
              std::pair(FaviconService::drawnIconSide, FaviconService::drawnIconSide / 2));
    auto small = favicon(*service, server.url("/"), server.url("/small.svg"));
    ASSERT_TRUE(small);
    EXPECT_TRUE(FaviconService::isRasterImage(*small));
    // The limit only shrinks: a 16 by 16 drawing is not blown up to drawnIconSide.
    EXPECT_EQ(decodedSize(*small), std::pair(16, 16));
    // A raster icon is kept as it came, whatever its size.
    EXPECT_EQ(text(favicon(*service, server.url("/"), server.url("/wide.png"))), png);
}

TEST(FaviconServiceTest, RasterImagesAreToldByTheirFirstBytes) {
    auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
    using namespace std::string_view_literals;
    // A string_view carries its length, so starts with zero bytes in them arrive whole. As a C
    // string, the entry that begins with \0 would be empty.
    struct Case {
        std::string_view start;
        bool raster;
    };
    // The rejected cases include near misses: a RIFF container that holds AVI instead of WEBP, a
    // PNG signature cut off after three bytes, and no bytes at all.
    for (const auto& [start, raster] : {
             Case{"\x89PNG\r\n\x1a\n...."sv, true},
             Case{"\xff\xd8\xff\xe0"sv, true},
             Case{"GIF89a.."sv, true},
             Case{"GIF87a.."sv, true},
             Case{"\0\0\1\0\1\0"sv, true},
             Case{"BM......"sv, true},
             Case{"RIFF\0\0\0\0WEBPVP8 "sv, true},
             Case{"II*\0...."sv, true},
             Case{"MM\0*...."sv, true},
             Case{"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"sv, false},
             Case{"<?xml version=\"1.0\"?><svg/>"sv, false},
             Case{"  <svg/>"sv, false},
             Case{"RIFF\0\0\0\0AVI "sv, false},
             Case{"\x89PN"sv, false},
             Case{""sv, false},
         })
        EXPECT_EQ(FaviconService::isRasterImage(bytes(start)), raster) << start;
}

TEST(FaviconServiceTest, PlaceholderSymbolsFollowTheHost) {
    // google.github.io contains both names and must get the code symbol, so finding "google"
    // somewhere in the host is not enough for the magnifying glass. Capitals in the host and a
    // port do not change the choice.
    const std::pair<const char*, const char*> cases[] = {
        {"https://github.com/x", "chevron.left.forwardslash.chevron.right"},
        {"https://google.github.io", "chevron.left.forwardslash.chevron.right"},
        {"https://www.GOOGLE.com", "magnifyingglass"},
        {"https://developer.apple.com", "apple.logo"},
        {"http://localhost:3000", "server.rack"},
        {"https://example.com", "globe"},
        {"file:///tmp/a.html", "globe"},
        {"about:blank", "globe"},
    };
    for (const auto& [url, symbol] : cases)
        EXPECT_EQ(FaviconService::placeholderSymbol(Url::parse(url)), symbol) << url;
    EXPECT_EQ(FaviconService::placeholderSymbol(std::nullopt), "globe");
}

TEST_F(FaviconServiceSharedTest, NormalWindowsShareAPersistentSession) {
    // Set before makeStandard(), so that the disk cache is created under the test's own folder,
    // where the last check looks for it.
    env.setVariable("XDG_CACHE_HOME", (env.root() / "cache").string());
    LocalHttpServer server;
    const std::string icon = pngBytes(16, 16);
    server.serve("/favicon.ico", icon, "image/x-icon");
    auto service = FaviconService::makeStandard();
    EXPECT_EQ(text(favicon(*service, server.url("/"), server.url("/favicon.ico"))), icon);
    // The HTTP cache lives on disk, unlike a private window's.
    EXPECT_TRUE(std::filesystem::exists(env.root() / "cache" / "Orvane" / "Favicons"));
}

// Only icons reach the disk cache: not a page read for its links, nor a page
// a site answers for an icon's address; clearing empties it.
TEST_F(FaviconServiceSharedTest, OnlyIconsAreKeptOnDiskUntilCleared) {
    namespace fs = std::filesystem;
    LocalHttpServer server;
    const std::string icon = pngBytes(16, 16);
    // The pages are cacheable like the icon, so their absence from disk has to come from the
    // service and not from the response headers. The marker words are what the search in the files
    // looks for.
    server.serveCacheable("/page.html", R"(<link rel="icon" href="/i.png"> page-marker)", "text/html");
    // Answers the icon's address with HTML. The lookup tries this address before the page's links,
    // so the response is received and then has to be refused.
    server.serveCacheable("/favicon.ico", "<html>every-path-marker</html>", "text/html");
    server.serveCacheable("/i.png", icon, "image/png");

    const fs::path folder = env.root() / "icons";
    // The test builds the session itself in order to choose the cache folder, which it can then
    // search.
    SoupSession* session = soup_session_new();
    SoupCache* cache = soup_cache_new(folder.c_str(), SOUP_CACHE_SINGLE_USER);
    soup_session_add_feature(session, SOUP_SESSION_FEATURE(cache));
    // The session took its own reference when the cache was added, so the test gives up the one it
    // got from creating it.
    g_object_unref(cache);
    auto service = std::make_shared<FaviconService>(session);
    // The lookups below still use the session, so from here on it lives by the reference the
    // service holds.
    g_object_unref(session);

    // Searches the contents of the files and not their names, so the test does not depend on how
    // the cache names its entries. With the error code, a folder that cannot be opened reads as
    // holding nothing instead of throwing.
    auto holds = [&](const std::string& wanted) {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_regular_file() &&
                orvane::testing::readFile(entry.path()).find(wanted) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_EQ(text(favicon(*service, server.url("/page.html"))), icon);
    // The icon may reach the disk after the lookup has called back, so the test waits for it. The
    // pages were fetched earlier, which makes their absence meaningful once the icon is there.
    ASSERT_TRUE(orvane::testing::runMainLoopUntil([&] { return holds(icon); }, 5));
    EXPECT_FALSE(holds("page-marker"));
    EXPECT_FALSE(holds("every-path-marker"));

    service->removeStoredIcons();
    // Checked without running the main loop, so the files must be gone by the time
    // removeStoredIcons() returns.
    EXPECT_FALSE(holds(icon));
    EXPECT_EQ(text(favicon(*service, server.url("/page.html"))), icon);
    // The first lookup made one request and this one another, so clearing emptied the memory cache
    // along with the disk.
    EXPECT_EQ(server.requestCount("/i.png"), 2); // not from memory either
}
