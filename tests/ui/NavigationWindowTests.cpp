// Addresses typed into the program's window, what a restart loads again, and
// the icons of the pages it shows: the application's window, store and
// coordinator against pages served on this machine.

#include "models/SidebarAddress.h"
#include "models/SiteInfoText.h"
#include "platform/GObjectRef.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/pages/FaviconService.h"
#include "services/persistence/PersistenceService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/BrowsingDataService.h"
#include "stores/PageStateModel.h"
#include "support/ClosedPort.h"
#include "support/LocalHttpServer.h"
#include "support/PngBytes.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/FindWidget.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WidgetSearch.h"
#include "views/sidebar/TabRowView.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"
#include "web/WebsiteDataCleaner.h"

#include <gtest/gtest.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/text.h>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <filesystem>

using namespace orvane;
using namespace orvane::testing;

namespace {

namespace fs = std::filesystem;

// Each test serves pages from its own local server, drives the window through store(), and waits
// by running the main loop until a condition holds or a time limit passes. Nothing is checked
// straight after an action, since loads, icon fetches and database writes finish on later turns of
// that loop.
class NavigationWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        env.setVariable("ORVANE_UI_TESTING", "1");
        // Each window opens the workspace as stored, as a restart does.
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
        // These settings and the variables above come before openWindow, because the window is
        // built from what is stored at that moment. A window opened without them could start in
        // the first-run steps instead of showing pages.
        Preferences::standard().setBool("Orvane.HasCompletedAccountChoice", true);
        Preferences::standard().setBool("Orvane.InitialOnboarding.TourCompleted", true);
        openWindow(1200, 800);
    }

    // Looked up through the current content on each call, so it follows closeWindow and openWindow
    // to the new window's store. A reference kept across a restart would still point at the old
    // one.
    BrowserStore& store() { return content->store(); }

    // The active tab done loading this address, with this title when given one.
    bool showsPage(const std::string& url, const std::string& title = {}, double timeout = 15) {
        // The address must match character for character, so a test passes the form the tab ends
        // up with, not the form typed. An empty title skips the title check; running out of time
        // returns false.
        return runMainLoopUntil(
            [&] {
                // Fetched anew on each turn, because the active tab and its address, title and
                // loading state change while the loop runs. A tab without an address simply counts
                // as not there yet.
                auto tab = store().activeTab();
                return tab && tab->url && tab->url->absoluteString() == url &&
                       !content->windowModel().pageState().isLoading(tab->id) &&
                       (title.empty() || tab->title == title);
            },
            timeout);
    }

    std::size_t visitCount() {
        // Visits are written in the background, so the queue is drained before counting. This
        // covers writes already queued; a visit not yet handed over still needs a wait around this
        // call. The count stops at the limit of 1000 rows.
        app->services().persistence().waitForPendingWrites();
        return app->services().persistence().history("", std::nullopt, 1000, 0).size();
    }

    std::string securitySymbol() {
        // Needs an active tab that has an address, since both are dereferenced without a check.
        // The tests call it after showsPage has proved both.
        auto tab = store().activeTab();
        return SidebarAddress::siteInfoSymbol(*tab->url, false, store().siteSecuritySummary(tab->id));
    }

    // Requests that came from the page's own load, not from the program's icon fetches.
    int pageLoads(const std::string& path) {
        // Both kinds of request reach the same server and are told apart by their user agent: the
        // engine's contains "Mozilla". A request without that header is not counted here and so
        // falls to programFetches.
        int count = 0;
        for (const auto& request : server.requests()) {
            auto agent = request.headers.find("user-agent");
            if (request.path == path && agent != request.headers.end() &&
                agent->second.find("Mozilla") != std::string::npos)
                ++count;
        }
        return count;
    }
    // What is left of a path's requests after the page's own. With three requests for
    // /favicon.ico, one of them naming Mozilla, pageLoads gives 1 and this gives 2.
    int programFetches(const std::string& path) { return server.requestCount(path) - pageLoads(path); }

    // A new fixture object is made for each test, so routes and request counts start empty. Within
    // a test the server outlives a closed window, which lets the restart test compare loads before
    // and after.
    LocalHttpServer server;
};

// An address of this machine that is not a loopback one, when it has one.
std::optional<std::string> nonLoopbackAddress() {
    // Stays at the head of the list, while the loop moves a pointer of its own, because
    // freeifaddrs needs the head to release everything.
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next) {
        // An interface may have no address at all, so null is ruled out first. The family check
        // then makes the cast to sockaddr_in below valid.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) != 127 &&
            inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            found = text;
    }
    // The address was copied into a string, so nothing returned points into the list being
    // released.
    freeifaddrs(interfaces);
    return found;
}

// Whether any file below the folder holds the text.
bool holds(const fs::path& folder, const std::string& text) {
    // The error-code forms keep a missing folder from throwing. A cache that has not been created
    // yet therefore reads as not holding the text.
    std::error_code ignored;
    if (!fs::exists(folder, ignored))
        return false;
    // The text may be binary, such as a whole PNG: std::string searches by length and does not
    // stop at a zero byte. A match inside a larger file counts too, so an icon stored with other
    // data around it is still found.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file(ignored) && readFile(entry.path()).find(text) != std::string::npos)
            return true;
    return false;
}

// The folder's files with their sizes.
std::map<std::string, std::uintmax_t> listing(const fs::path& folder) {
    // Keyed by path, so two listings compare equal exactly when the same files are there with the
    // same sizes. A missing folder gives an empty map.
    std::map<std::string, std::uintmax_t> files;
    std::error_code ignored;
    if (fs::exists(folder, ignored))
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_regular_file(ignored))
                files[entry.path().string()] = entry.file_size(ignored);
    return files;
}

} // namespace

TEST_F(NavigationWindowTest, AnAddressOfThisMachineTypedWithoutASchemeOpensOverHTTP) {
    server.serve("/x", "<html><head><title>Local X</title></head><body>x</body></html>");
    server.serve("/app", "<html><head><title>Local App</title></head><body>app</body></html>");
    const std::string port = std::to_string(server.port());

    // The text form of navigateActiveTab takes what a user would type, so the program has to
    // supply the scheme itself. Other tests pass a parsed Url, which already has one.
    store().navigateActiveTab(std::string_view("127.0.0.1:" + port + "/x"));
    ASSERT_TRUE(showsPage(server.url("/x"), "Local X"));
    store().navigateActiveTab(std::string_view("localhost:" + port + "/app"));
    ASSERT_TRUE(showsPage("http://localhost:" + port + "/app", "Local App"));
    EXPECT_FALSE(content->windowModel().pageState().loadFailure(store().activeTab()->id).has_value());
    EXPECT_EQ(securitySymbol(), "lock.slash");
}

TEST_F(NavigationWindowTest, AnAddressPastedBrokenOverLinesOpensThatPage) {
    server.serve("/long/page", "<html><head><title>Long Page</title></head><body>long</body></html>");
    // The text becomes two lines with spaces at the start of each and a line break at the end.
    // Joined, "…/long/" and "page?a=1" must give "…/long/page?a=1", with no space or %20 left
    // between them.
    store().navigateActiveTab(std::string_view("  " + server.url("/long/") + "\n  page?a=1\n"));
    ASSERT_TRUE(showsPage(server.url("/long/page?a=1"), "Long Page"))
        << (store().activeTab()->url ? store().activeTab()->url->absoluteString() : "") << " "
        << store().activeTab()->title;
    // The server records the path apart from the query, so "?a=1" is left out here. One load shows
    // the address was opened whole, without a first try at a part of it.
    EXPECT_EQ(pageLoads("/long/page"), 1);
}

TEST_F(NavigationWindowTest, TheWelcomePageTypedOverALoadedPageShowsAsDoneLoading) {
    server.serve("/x", "<html><head><title>Local X</title></head><body>x</body></html>");
    store().navigateActiveTab(std::string_view(server.url("/x")));
    ASSERT_TRUE(showsPage(server.url("/x"), "Local X"));

    store().navigateActiveTab(std::string_view("orvane://welcome"));
    // Taken after navigating, so the loading state is asked of the tab that shows the welcome
    // page. The earlier load had finished, so a loading mark seen below can only come from this
    // navigation.
    const auto id = store().activeTab()->id;
    ASSERT_TRUE(store().activeTab()->isWelcomePage());
    // The welcome page is drawn by the program: nothing is left to load.
    runMainLoopUntil([&] { return !content->windowModel().pageState().isLoading(id); }, 3);
    EXPECT_FALSE(content->windowModel().pageState().isLoading(id));
}

TEST_F(NavigationWindowTest, AHostWhoseHTTPSCannotConnectOpensOverHTTPAndShowsAsNotSecure) {
    auto address = nonLoopbackAddress();
    if (!address)
        GTEST_SKIP() << "this machine has no address besides loopback";
    // The same plain-HTTP server, reached at an address that is not this machine's loopback.
    GInetAddress* inet = g_inet_address_new_from_string(address->c_str());
    // Port 0 lets the system pick a free port, which is why the address has to be read back from
    // the server below. The socket address keeps its own reference to the inet address, so both
    // are released here once listening has been tried.
    GSocketAddress* socket = g_inet_socket_address_new(inet, 0);
    GError* error = nullptr;
    const bool listening = soup_server_listen(server.server(), socket, SoupServerListenOptions(0), &error);
    g_object_unref(socket);
    g_object_unref(inet);
    ASSERT_TRUE(listening) << (error ? error->message : "");
    std::string base;
    // The server now listens in more than one place, so the entry containing the machine's own
    // address is picked out. The list and its addresses belong to the caller, as does each string
    // g_uri_to_string returns.
    GSList* uris = soup_server_get_uris(server.server());
    for (GSList* item = uris; item; item = item->next) {
        gchar* text = g_uri_to_string(static_cast<GUri*>(item->data));
        if (std::string(text).find(*address) != std::string::npos)
            base = text;
        g_free(text);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    ASSERT_FALSE(base.empty());
    server.serve("/plain", "<html><head><title>Plain Page</title></head><body>plain</body></html>");
    const std::string typed = base.substr(std::string("http://").size(), base.size() - 8) + "/plain";

    store().navigateActiveTab(std::string_view(typed));
    // Twice the usual time, as a connection attempt has to fail before the page can load over
    // HTTP.
    ASSERT_TRUE(showsPage("http://" + typed, "Plain Page", 30)) << typed;
    EXPECT_FALSE(content->windowModel().pageState().loadFailure(store().activeTab()->id).has_value());
    EXPECT_EQ(pageLoads("/plain"), 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return visitCount() >= 1; }, 5));
    // Each recorded visit must carry the HTTP address, so the HTTPS attempt may not leave an entry
    // of its own in history.
    for (const auto& visit : app->services().persistence().history("", std::nullopt, 10, 0))
        EXPECT_EQ(visit.url().absoluteString(), "http://" + typed);
    auto summary = store().siteSecuritySummary(store().activeTab()->id);
    EXPECT_EQ(SiteInfoText::connection(summary).title, "Not Secure");
    EXPECT_EQ(securitySymbol(), "lock.slash");
}

TEST_F(NavigationWindowTest, ARestartBringsTheTabsBackWithoutAddingVisits) {
    server.serve("/kept",
                 "<html><head><title>Kept Page</title></head><body><a href='/next'>next</a></body></html>");
    server.serve("/next", "<html><head><title>Next Page</title></head><body>next</body></html>");
    store().navigateActiveTab(*Url::parse(server.url("/kept")));
    ASSERT_TRUE(showsPage(server.url("/kept"), "Kept Page"));
    // The page can show as loaded before its visit is stored, so the baseline is taken only once a
    // visit is there. Taken earlier it could be zero, and the first restart would seem to add one.
    ASSERT_TRUE(runMainLoopUntil([&] { return visitCount() >= 1; }, 5));
    const std::size_t visits = visitCount();

    // The second round starts from what a restored window saved, not from what the first
    // navigation saved, so a visit or tab lost or added by restoring itself shows up there.
    for (int restart = 0; restart < 2; ++restart) {
        // Counted before the window closes, since the new window may begin to load the page as
        // soon as it opens.
        const int loads = pageLoads("/kept");
        closeWindow();
        // The next window reads the workspace from the store, so what the closed one queued must
        // be written first. The application and its services outlive the window, so they can still
        // be asked here.
        app->services().persistence().waitForPendingWrites();
        openWindow(1200, 800);
        // A fatal assertion inside a helper returns only from that helper. Without this check the
        // loop would go on with a window that did not open.
        ASSERT_FALSE(HasFatalFailure());
        // Shown at once, or once its row is picked.
        const auto& tabs = store().tabs();
        auto kept = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) {
            return tab.url && tab.url->absoluteString() == server.url("/kept");
        });
        ASSERT_NE(kept, tabs.end());
        // Switching is left out when the tab is already active, so both ways of restoring must end
        // in the same single load checked below.
        if (store().activeTabID() != kept->id)
            store().switchTab(kept->id);
        ASSERT_TRUE(showsPage(server.url("/kept"), "Kept Page"));
        ASSERT_TRUE(runMainLoopUntil([&] { return pageLoads("/kept") == loads + 1; }, 10));
        // That no visit is added cannot be waited for, only given time to go wrong: a late one has
        // half a second to arrive before the count is compared.
        runMainLoopFor(0.5);
        EXPECT_EQ(visitCount(), visits) << "after restart " << restart + 1;
    }

    // Where the page goes from there is a visit again.
    auto tabID = store().activeTab()->id;
    store().navigateActiveTab(*Url::parse(server.url("/next")));
    ASSERT_TRUE(showsPage(server.url("/next"), "Next Page"));
    EXPECT_TRUE(runMainLoopUntil([&] { return visitCount() == visits + 1; }, 5));
    EXPECT_EQ(store().activeTab()->id, tabID);
}

TEST_F(NavigationWindowTest, IconsAreFetchedWithoutLoadingThePageAgainAndClearedWithWebsiteData) {
    // The very bytes the server sends, used both to compare with the tab's icon and to search the
    // cache folder. The marker words in the pages below serve the same search for page bodies.
    const std::string icon = pngBytes(16, 16);
    server.serveCacheable(
        "/plain", "<html><head><title>No Icon Link</title></head><body>page-body-marker</body></html>",
        "text/html");
    server.serveCacheable("/favicon.ico", icon, "image/png");
    server.serveCacheable("/history-row",
                          "<html><head><link rel='icon' href='/favicon.ico'></head>"
                          "<body>history-row-marker</body></html>",
                          "text/html");
    const fs::path icons = Paths::cacheDirectory() / "Favicons";

    // A page without an icon link: its own load, then only the origin's icon.
    store().navigateActiveTab(*Url::parse(server.url("/plain")));
    ASSERT_TRUE(showsPage(server.url("/plain"), "No Icon Link"));
    // The icon comes after the page, from a request of its own, so a loaded page is not yet a sign
    // of it.
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTab()->faviconData.has_value(); }, 10));
    const Bytes shown = *store().activeTab()->faviconData;
    // A small PNG is kept as received, byte for byte. The SVG test further down shows the other
    // case, where the icon is redrawn.
    EXPECT_EQ(std::string(shown.begin(), shown.end()), icon);
    runMainLoopFor(0.5);
    // One request in all and none by the program: the icon look-up made do with the page the tab
    // had loaded. An extra fetch by the program would raise both counts.
    EXPECT_EQ(server.requestCount("/plain"), 1);
    EXPECT_EQ(programFetches("/plain"), 0);
    EXPECT_EQ(programFetches("/favicon.ico"), 1);

    // A palette row's page is read for its links, and kept nowhere on disk.
    bool fetched = false;
    // The callback sets the flag only when there are bytes, so a look-up that finds nothing shows
    // as a timeout below. No tab has loaded this address, so here the program does have to fetch
    // the page to find its icon link.
    store().faviconService().faviconData(Url::parse(server.url("/history-row")), std::nullopt,
                                         [&](std::optional<Bytes> bytes) { fetched = bytes.has_value(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return fetched; }, 10));
    EXPECT_EQ(programFetches("/history-row"), 1);
    // The disk copy may be written after the callback has run, so it is waited for. Only once the
    // icon is there do the two checks for page text mean anything: the folder is then known to be
    // in use.
    ASSERT_TRUE(runMainLoopUntil([&] { return holds(icons, icon); }, 5)) << "the icon is cached on disk";
    EXPECT_FALSE(holds(icons, "page-body-marker"));
    EXPECT_FALSE(holds(icons, "history-row-marker"));

    // A private window's icons stay in its memory.
    BrowserWindow& privateWindow = app->openWindow(true);
    privateWindow.present();
    // The private window has its own content and store. The fixture's store() still means the
    // ordinary window, so everything private goes through this pointer.
    auto* privateContent = dynamic_cast<views::ContentView*>(privateWindow.get_child());
    ASSERT_TRUE(privateContent);
    server.serveCacheable("/private", "<html><head><link rel='icon' href='/private.png'></head></html>",
                          "text/html");
    server.serveCacheable("/private.png", pngBytes(16, 16), "image/png");
    // This icon is made by the same call as the one already cached, so searching for its bytes
    // could find the older copy. Comparing the folder before and after shows whether anything was
    // written.
    const auto before = listing(icons);
    privateContent->store().navigateActiveTab(*Url::parse(server.url("/private")));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto tab = privateContent->store().activeTab();
            return tab && tab->faviconData.has_value();
        },
        15));
    runMainLoopFor(0.5);
    EXPECT_EQ(listing(icons), before);
    privateWindow.close();

    // Clearing the last hour of one Space leaves the icons, which every Space
    // shares and which keep no dates; all history of every Space takes them.
    const Uuid space = store().activeSpaceID();
    // Returns only after the clearing has reported back, so the checks on the folder look at the
    // finished result. The callback also checks that the clearing succeeded, not merely that it
    // ended.
    auto clear = [&](HistoryClearRange range, const BrowsingDataService::Scope& scope) {
        bool cleared = false;
        BrowsingDataService::clear(
            range, scope, true, std::make_shared<SqliteHistoryRepository>(app->services().persistence()),
            std::make_shared<WebsiteDataCleaner>(app->services().favicons()), [&](auto result) {
                EXPECT_TRUE(result);
                cleared = true;
            });
        ASSERT_TRUE(runMainLoopUntil([&] { return cleared; }, 15));
    };
    clear(HistoryClearRange::lastHour, BrowsingDataService::Scope::space(space, store().dataStoreID(space)));
    EXPECT_TRUE(holds(icons, icon));
    clear(HistoryClearRange::all, BrowsingDataService::Scope::allSpaces());
    EXPECT_FALSE(holds(icons, icon));
    // And the icon is fetched again, not served from memory.
    const int iconFetches = programFetches("/favicon.ico");
    // The query makes this an address the tab has not shown, so it is loaded anew, while the
    // server still answers with the /plain page. That page's icon is again the origin's
    // /favicon.ico.
    store().navigateActiveTab(*Url::parse(server.url("/plain?again")));
    ASSERT_TRUE(showsPage(server.url("/plain?again"), "No Icon Link"));
    EXPECT_TRUE(runMainLoopUntil([&] { return programFetches("/favicon.ico") == iconFetches + 1; }, 10));
}

// An SVG icon can take the decoder minutes to draw: it is drawn once, small,
// on a worker, and the rows that show it decode only a small picture.
TEST_F(NavigationWindowTest, AVectorIconIsShownFromASmallPicture) {
    // Declares 1024 by 1024, well away from the size expected below, so a picture kept at its
    // declared size would fail the width and height checks.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024">)"
                            R"(<circle cx="512" cy="512" r="500" fill="#c33"/></svg>)";
    server.serve("/icon.svg", svg, "image/svg+xml");
    server.serve("/vector",
                 "<html><head><title>Vector Icon</title><link rel='icon' href='/icon.svg'></head></html>",
                 "text/html");
    store().navigateActiveTab(*Url::parse(server.url("/vector")));
    ASSERT_TRUE(showsPage(server.url("/vector"), "Vector Icon"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTab()->faviconData.has_value(); }, 15));
    const Bytes kept = *store().activeTab()->faviconData;
    EXPECT_TRUE(FaviconService::isRasterImage(kept));
    // g_bytes_new copies the data, and the smart pointers release both it and the texture.
    // Decoding gives null for bytes GTK cannot read, which the assertion below catches before the
    // size is asked.
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(kept.data(), kept.size()));
    auto texture = adoptGObject(gdk_texture_new_from_bytes(bytes.get(), nullptr));
    ASSERT_TRUE(texture);
    EXPECT_EQ(gdk_texture_get_width(texture.get()), FaviconService::drawnIconSide);
    EXPECT_EQ(gdk_texture_get_height(texture.get()), FaviconService::drawnIconSide);

    // The tab's row shows the picture; an SVG that a session of an earlier
    // run kept is not decoded there, and the row shows its symbol instead.
    auto rowShowsPicture = [&] {
        // The row is looked up on each call, by a widget name holding the page title in lower case
        // with a hyphen. No row at all is recorded as a failure, even on the first turn of a wait,
        // so it must exist by the time this is called.
        auto* row = findWidget<views::TabRowView>(*content, [](views::TabRowView& row) {
            return row.get_name().find("vector-icon") != Glib::ustring::npos;
        });
        EXPECT_TRUE(row);
        return row && row->showsFaviconPicture();
    };
    EXPECT_TRUE(runMainLoopUntil(rowShowsPicture, 5));
    // Puts the raw SVG straight into the tab, past the fetching and drawing that made the small
    // picture. This stands for bytes restored from a session, and the row must refuse them by
    // itself.
    store().updateFavicon(store().activeTab()->id, Bytes(svg.begin(), svg.end()));
    runMainLoopFor(0.3);
    EXPECT_FALSE(rowShowsPicture());
}

// A link from a site with an icon to another site whose page declares none:
// the row shows that site's placeholder, not the icon of the site left.
TEST_F(NavigationWindowTest, ALinkToAnotherSiteWithoutAnIconLeavesTheFirstSitesIconBehind) {
    const std::string away = "http://localhost:" + std::to_string(server.port()) + "/no-icon";
    server.serve("/icon.png", pngBytes(16, 16), "image/png");
    server.serve("/iconed",
                 "<html><head><title>With Icon</title><link rel='icon' href='/icon.png'></head>"
                 "<body><a id='away' href='" +
                     away + "'>away</a></body></html>",
                 "text/html");
    server.serve("/no-icon", "<html><head><title>No Icon Here</title></head></html>", "text/html");
    store().navigateActiveTab(*Url::parse(server.url("/iconed")));
    ASSERT_TRUE(showsPage(server.url("/iconed"), "With Icon"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTab()->faviconData.has_value(); }, 15));

    // The count so far is kept so that the second site's look-up can be recognised as a new
    // request below. Without that wait, a missing icon might only mean that nobody had looked yet.
    const int lookups = programFetches("/favicon.ico");
    auto* view = content->coordinator().existingWebView(store().activeTab()->id);
    ASSERT_NE(view, nullptr);
    // The click is made inside the page, so the navigation is the link's own and not one asked of
    // the store. The comma expression makes the script's value a plain string, whatever click()
    // returns.
    orvane::testing::pageValue(view, "document.getElementById('away').click(), 'clicked'");
    ASSERT_TRUE(showsPage(away, "No Icon Here"));
    // The second site's own look-up finds nothing.
    ASSERT_TRUE(runMainLoopUntil([&] { return programFetches("/favicon.ico") > lookups; }, 15));
    runMainLoopFor(0.3);
    EXPECT_FALSE(store().activeTab()->faviconData.has_value());
}

// An address that cannot be reached, opened from a page: Back leaves its
// error page for that page, which the engine's own Back passed by, and goes
// on from there; a tab's first page is gone back to the same way.
TEST_F(NavigationWindowTest, BackFromAnAddressThatFailedShowsThePageBeforeIt) {
    server.serve("/first", "<title>First</title><p>first");
    server.serve("/second", "<title>Second</title><p>second");
    const std::string first = server.url("/first"), second = server.url("/second");
    const std::string gone = "http://127.0.0.1:" + std::to_string(closedPort()) + "/gone";
    const Uuid id = store().newTab(*Url::parse(first)).id;
    ASSERT_TRUE(showsPage(first, "First"));
    // The state belongs to the window and is looked up by tab, so one reference and one id serve
    // the whole test: every step happens in the same tab.
    auto& pages = content->windowModel().pageState();
    // Waits for the failure and for loading to stop, so Back is pressed on a settled error page
    // and not during the attempt.
    auto failGoingTo = [&] {
        store().navigateActiveTab(gone);
        ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(id) && !pages.isLoading(id); }, 20));
    };
    auto backShows = [&](const std::string& url) {
        SCOPED_TRACE(url);
        store().goBack();
        // When no error page is showing, as in the last call of this test, this condition can hold
        // before the move has begun. The short run of the loop after it gives the engine time to
        // move before the addresses are read.
        ASSERT_TRUE(runMainLoopUntil([&] { return !pages.loadFailure(id) && !pages.isLoading(id); }, 15));
        runMainLoopFor(0.3);
        // The engine's address and the tab's are compared separately: the tab could name the right
        // page while the view still shows another one.
        const char* shown = webkit_web_view_get_uri(content->coordinator().existingWebView(id));
        EXPECT_EQ(std::string(shown ? shown : ""), url);
        EXPECT_EQ(store().activeTab()->url->absoluteString(), url);
    };

    failGoingTo();
    EXPECT_TRUE(pages.canGoBack()) << "nothing to go back to from the error page over the first page";
    backShows(first);
    store().navigateActiveTab(second);
    ASSERT_TRUE(showsPage(second, "Second"));
    // The tab has now been to the first page, the second, and the one that failed. Back must give
    // the second and then the first, so the failed address takes up no step and no page is
    // skipped.
    failGoingTo();
    backShows(second);
    backShows(first);
}

// The engine shows a blank page for an address on a port kept for mail,
// chat and the like, and tells nothing: the tab keeps the address under an
// error page that says why, opened in a tab of its own or from a page, and
// tried again.
TEST_F(NavigationWindowTest, AnAddressOnAPortKeptForOtherServicesSaysWhyAndKeepsTheAddress) {
    server.serve("/first", "<title>First</title><p>first");
    const std::string first = server.url("/first"), refused = "http://127.0.0.1:9/page";
    auto& pages = content->windowModel().pageState();
    // The failure and its page are checked twice, once when they appear and again 0.3 seconds
    // later. The engine's blank page may report its own load in between, and that must neither
    // clear the failure nor replace the tab's address.
    auto showsWhy = [&](const Uuid& id) {
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return pages.loadFailure(id) && !pages.isLoading(id) &&
                       findNamed(*content, "single-tab-recovery");
            },
            20));
        runMainLoopFor(0.3);
        ASSERT_TRUE(pages.loadFailure(id));
        EXPECT_NE(pages.loadFailure(id)->message.find("Port 9"), std::string::npos)
            << pages.loadFailure(id)->message;
        ASSERT_TRUE(store().activeTab()->url);
        EXPECT_EQ(store().activeTab()->url->absoluteString(), refused);
        EXPECT_TRUE(findNamed(*content, "single-tab-recovery")) << "the error page went";
    };

    const Uuid opened = store().newTab(*Url::parse(refused)).id;
    showsWhy(opened);
    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        pages.retryLoadFailure(opened);
        // Waits until the retry has visibly begun. The old failure is still in place just after
        // the call, so showsWhy alone could pass on it without any new attempt.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return pages.isLoading(opened) || !pages.loadFailure(opened); }, 10));
        showsWhy(opened);
    }

    // The second way in: the tab has a real page behind it, so Back has somewhere to go, unlike in
    // the tab opened straight on the refused address.
    const Uuid fromPage = store().newTab(*Url::parse(first)).id;
    ASSERT_TRUE(showsPage(first, "First"));
    store().navigateActiveTab(refused);
    showsWhy(fromPage);
    // Back leaves the error page for the page it was opened from, not for
    // the blank page the engine put in the refused one's place.
    store().goBack();
    EXPECT_TRUE(showsPage(first, "First"));
}

// A document with no title of its own is named after its file, in the tab
// and in history, rather than after the server every such file shares.
TEST_F(NavigationWindowTest, ADocumentWithoutTitleIsNamedAfterItsFile) {
    // A small PDF with a single blank page and no title entry, so nothing in the document itself
    // can name the tab.
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n"
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n"
                            "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    auto document = [&](const std::string& path, const std::string& type, const std::string& body,
                        const std::string& disposition = {}) {
        // Captured by copy, because the route is called when a request comes in, long after the
        // arguments of this lambda are gone.
        server.route(path, [=](const LocalHttpServer::Request&) {
            LocalHttpServer::Response response;
            response.contentType = type;
            response.body = body;
            if (!disposition.empty())
                response.headers["Content-Disposition"] = disposition;
            return response;
        });
    };
    document("/files/annual%20report.pdf", "application/pdf", pdf);
    document("/get", "application/pdf", pdf, "inline; filename=\"statement.pdf\"");
    document("/notes.txt", "text/plain; charset=utf-8", "some notes\n");
    server.serve("/untitled", "<html><body>no title here</body></html>");
    // One case for each source of a name: the last part of the address with %20 decoded to a
    // space, the file name in Content-Disposition where the address says only "get", and the last
    // part again for plain text. An HTML page without a title keeps the host, without its port.
    const struct {
        std::string path;
        std::string title;
    } cases[] = {
        {"/files/annual%20report.pdf", "annual report.pdf"},
        {"/get", "statement.pdf"},
        {"/notes.txt", "notes.txt"},
        {"/untitled", "127.0.0.1"},
    };
    // Empty while no visit to the address is stored, which lets the loop below wait for one to be
    // recorded before history titles are compared.
    auto visitTitle = [&](const std::string& url) -> std::optional<std::string> {
        app->services().persistence().waitForPendingWrites();
        for (const auto& visit : app->services().persistence().history("", std::nullopt, 100, 0))
            if (visit.url().absoluteString() == url)
                return visit.title();
        return std::nullopt;
    };
    for (const auto& expected : cases) {
        store().navigateActiveTab(std::string_view(server.url(expected.path)));
        // An expectation and not an assertion, so one case with a wrong name does not keep the
        // others from being tried.
        EXPECT_TRUE(showsPage(server.url(expected.path), expected.title))
            << expected.path << " is titled " << store().activeTab()->title;
        // The visit is recorded once the load has finished, which can come
        // a little after the page shows as loaded.
        EXPECT_TRUE(runMainLoopUntil([&] { return visitTitle(server.url(expected.path)).has_value(); }, 10))
            << expected.path;
    }
    EXPECT_EQ(visitTitle(server.url("/notes.txt")), std::optional<std::string>("notes.txt"))
        << "history keeps the host as the text file's title";
}

// Past the first run, where the page takes the pointer.
class LinkWindowTest : public NavigationWindowTest {
protected:
    // Replaces the parent's SetUp and does not call it, so the stored-workspace variable and the
    // two preferences are not set here. The helpers showsPage, pageLoads and store() work as
    // before.
    void SetUp() override { openFixtureWindow(1200, 800); }

    // Opens a menu of the menu bar by the pointer, which gives the menu bar the keyboard.
    void openMenuBarMenu(const std::string& menu) {
        auto* bar = findWidget<Gtk::PopoverMenuBar>(*window);
        ASSERT_TRUE(bar);
        auto* title = findWidget<Gtk::Label>(*bar, shownLabel(menu));
        ASSERT_TRUE(title) << menu;
        click(*title);
    }
    void chooseFromMenuBar(const std::string& menu, const std::string& item) {
        // The inner helper's fatal failure would end only that helper; this passes it on, so no
        // item is looked for in a menu that did not open.
        ASSERT_NO_FATAL_FAILURE(openMenuBarMenu(menu));
        auto* bar = findWidget<Gtk::PopoverMenuBar>(*window);
        Gtk::Label* label = nullptr;
        // The items are found below the bar once their menu is mapped, which takes some turns of
        // the loop. The label is assigned within the condition, so it is set when the wait
        // succeeds.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (label = findWidget<Gtk::Label>(*bar, shownLabel(item))) != nullptr; }, 5))
            << item;
        click(*label);
        runMainLoopFor(0.3);
    }
    // The History view's search field, given the keyboard by a click.
    void clickHistorySearch(Gtk::Text*& text) {
        window->activate_action("win.show-history");
        Gtk::Widget* field = named("history-search-field");
        ASSERT_TRUE(field);
        click(*field);
        // The named widget wraps the part that holds the text, and that inner part is what the
        // tests read. It goes back through the parameter because gtest's fatal assertions need a
        // function returning void.
        text = findWidget<Gtk::Text>(*field);
        ASSERT_TRUE(text);
    }
    // The wanted text is copied into the predicate, which runs after this call has returned. Only
    // mapped labels count, so the same words in a closed menu or hidden view are not clicked.
    static std::function<bool(Gtk::Label&)> shownLabel(const std::string& wanted) {
        return [wanted](Gtk::Label& label) { return label.get_mapped() && label.get_text().raw() == wanted; };
    }
};

TEST_F(LinkWindowTest, ALinkOpenedInANewTabLeavesThePageWhereItIs) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    // The link covers the page, so any point of it is on the link.
    server.serve("/links",
                 "<html><head><title>Links</title><style>a{display:block;width:100vw;height:100vh}"
                 "</style></head><body style='margin:0'><a href='/target'>target</a></body></html>");
    server.serve("/target", "<html><head><title>Target</title></head><body>target</body></html>");
    store().navigateActiveTab(std::string_view(server.url("/links")));
    ASSERT_TRUE(showsPage(server.url("/links"), "Links"));
    const Uuid page = store().activeTab()->id;
    auto* view = content->coordinator().existingWebView(page);
    ASSERT_NE(view, nullptr);
    Gtk::Widget& pageWidget = *Glib::wrap(GTK_WIDGET(view));

    auto targets = [&] {
        std::size_t count = 0;
        for (const auto& tab : store().tabs())
            count += tab.url && tab.url->absoluteString() == server.url("/target");
        return count;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        bool shownAtOnce;
    };
    // Worked out once for all four ways of opening. That holds only while the link page stays in
    // view, so the case that shows its new tab comes last.
    const auto [x, y] = onScreen(pageWidget, 100, 100);
    const std::string at =
        "mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " + std::to_string(y) + " ";
    const Case cases[] = {
        {"middle button", [&] { xdotool(at + "click 2"); }, false},
        {"Ctrl", [&] { xdotool(at + "keydown ctrl click 1 keyup ctrl"); }, false},
        {"the page's menu",
         [&] {
             xdotool(at + "click 3");
             Gtk::Widget* item = nullptr;
             runMainLoopUntil(
                 [&] {
                     // The page's context menu is searched for below the web view's own widget, so
                     // an item with the same words elsewhere in the window does not match.
                     item = findWidget<Gtk::Label>(pageWidget, [](Gtk::Label& label) {
                         return label.get_mapped() && label.get_text().raw() == "Open Link in New Tab";
                     });
                     return item != nullptr;
                 },
                 5);
             ASSERT_NE(item, nullptr) << "no menu item";
             // Mapped is not yet on screen: a click aimed before the menu's
             // first drawing lands beside it.
             bool painted = false;
             GdkFrameClock* clock = gtk_widget_get_frame_clock(item->gobj());
             ASSERT_TRUE(clock);
             // The swapped form passes the flag's address as the handler's first argument, so a
             // plain function can set it. The redraw asked for next makes sure a frame is painted,
             // and the handler is removed before the flag goes out of scope.
             const gulong handler = g_signal_connect_swapped(
                 clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
             item->queue_draw();
             runMainLoopUntil([&] { return painted; }, 3);
             g_signal_handler_disconnect(clock, handler);
             click(*item);
         },
         false},
        {"Ctrl and Shift", [&] { xdotool(at + "keydown ctrl keydown shift click 1 keyup shift keyup ctrl"); },
         true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].open();
        ASSERT_FALSE(HasFatalFailure());
        // Earlier targets stay open, so the count climbs from 1 to 4. An extra tab from one click
        // would overshoot and fail this wait.
        ASSERT_TRUE(runMainLoopUntil([&] { return targets() == i + 1; }, 10)) << targets();
        const auto opened =
            std::find_if(store().tabs().begin(), store().tabs().end(), [&](const BrowserTab& tab) {
                return tab.url && tab.url->absoluteString() == server.url("/target") && tab.id != page;
            });
        if (cases[i].shownAtOnce) {
            EXPECT_EQ(store().activeTab()->id, opened->id);
        } else {
            EXPECT_EQ(store().activeTab()->id, page);
            // The page itself went nowhere.
            EXPECT_EQ(store().activeTab()->url->absoluteString(), server.url("/links"));
        }
        EXPECT_EQ(opened->spaceID, store().activeSpaceID());
    }
    // One load for each way of opening. Tabs opened behind the page must load too, not just wait
    // with an address until they are shown.
    EXPECT_TRUE(runMainLoopUntil([&] { return pageLoads("/target") == 4; }, 10)) << pageLoads("/target");

    // A picture's own item opens the picture the same way.
    server.serve("/picture", "<html><head><title>Picture</title></head><body style='margin:0'>"
                             "<img src='/dot.svg' style='width:100vw;height:100vh'></body></html>");
    server.serve(
        "/dot.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 2 2'><circle cx='1' cy='1' r='1'/></svg>",
        "image/svg+xml");
    // The active tab is now the one opened by Ctrl and Shift, so the picture page takes its place
    // while the links page stays open behind it.
    store().navigateActiveTab(std::string_view(server.url("/picture")));
    ASSERT_TRUE(showsPage(server.url("/picture"), "Picture"));
    const Uuid picturePage = store().activeTab()->id;
    Gtk::Widget& pictureWidget = *Glib::wrap(GTK_WIDGET(content->coordinator().existingWebView(picturePage)));
    click(pictureWidget, std::pair{100.0, 100.0}, 3);
    Gtk::Widget* item = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            item = findWidget<Gtk::Label>(pictureWidget, [](Gtk::Label& label) {
                return label.get_mapped() && label.get_text().raw() == "Open Image in New Tab";
            });
            return item != nullptr;
        },
        5));
    click(*item);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return std::any_of(store().tabs().begin(), store().tabs().end(), [&](const BrowserTab& tab) {
                return tab.url && tab.url->absoluteString() == server.url("/dot.svg");
            });
        },
        10));
    // Like the link's menu item, this one opens its tab behind, so the picture page is still the
    // active tab.
    EXPECT_EQ(store().activeTab()->id, picturePage);
}

TEST_F(LinkWindowTest, ALinkAimedAtAnotherTabsWindowNameShowsThatTab) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    // target="_new" is a name like any other: many sites use it for every link.
    server.serve(
        "/named",
        "<html><head><title>Named</title><style>a{display:block;width:100vw;height:100vh}"
        "</style></head><body style='margin:0'><a target='_new' href='/side'>side</a></body></html>");
    server.serve("/side", "<html><head><title>Side</title></head><body>side</body></html>");
    store().navigateActiveTab(std::string_view(server.url("/named")));
    ASSERT_TRUE(showsPage(server.url("/named"), "Named"));
    const Uuid opener = store().activeTab()->id;
    const std::size_t tabsBefore = store().tabs().size();
    auto clickLink = [&] {
        auto* view = content->coordinator().existingWebView(opener);
        ASSERT_NE(view, nullptr);
        // After switching back, the view may not be on screen yet, and its position would not be
        // usable for a pointer click. The extra 0.3 seconds leave time for layout.
        ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }, 5));
        runMainLoopFor(0.3);
        const auto [x, y] = onScreen(*Glib::wrap(GTK_WIDGET(view)), 100, 100);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1");
    };

    ASSERT_NO_FATAL_FAILURE(clickLink());
    ASSERT_TRUE(runMainLoopUntil([&] { return pageLoads("/side") == 1; }, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTab()->id != opener; }, 10));
    const Uuid side = store().activeTab()->id;

    // Back on the first page, the same link loads the page named so again.
    store().switchTab(opener);
    ASSERT_NO_FATAL_FAILURE(clickLink());
    // The second load proves that the click did something; the check after it proves that the
    // window followed. Either one alone would pass with a tab reloaded out of sight.
    ASSERT_TRUE(runMainLoopUntil([&] { return pageLoads("/side") == 2; }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return store().activeTab()->id == side; }, 5))
        << "the click loaded a tab the window does not show";
    // Two clicks, one more tab: the second reused the tab that already had that window name.
    EXPECT_EQ(store().tabs().size(), tabsBefore + 1);
}

TEST_F(LinkWindowTest, CtrlWOnAPageKeepingUnsavedWorkAsksBeforeTheTabCloses) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    server.serve("/draft", "<html><head><title>Draft</title><script>"
                           "addEventListener('beforeunload', e => e.preventDefault());</script></head>"
                           "<body style='margin:0'><textarea style='width:100vw;height:100vh'></textarea>"
                           "</body></html>");
    // Beside another tab first: Ctrl+W on a window's last tab closes the window.
    server.serve("/other", "<html><head><title>Other</title></head><body>other</body></html>");
    store().navigateActiveTab(*Url::parse(server.url("/other")));
    ASSERT_TRUE(showsPage(server.url("/other"), "Other"));
    const Uuid other = store().activeTab()->id;
    store().newTab(*Url::parse(server.url("/draft")));
    ASSERT_TRUE(showsPage(server.url("/draft"), "Draft"));
    ASSERT_EQ(store().visibleTabsForActiveSpace().size(), 2u);
    const Uuid draft = store().activeTab()->id;
    auto* view = content->coordinator().existingWebView(draft);
    ASSERT_NE(view, nullptr);
    // Typed into, as a page only asks once the user has used it.
    click(*Glib::wrap(GTK_WIDGET(view)));
    xdotool("type --delay 20 'unsaved words'");
    runMainLoopFor(0.5);
    // Asks by id, since a closing tab may take its place in the list and its address with it. A
    // tab that is asking its question still counts as open.
    auto isOpen = [&] {
        const auto& tabs = store().tabs();
        return std::any_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) { return tab.id == draft; });
    };
    // Looked up again on each call, because the panel comes and goes with each question. Null
    // means that no question is being asked, and the waits below rely on that to see it close.
    auto panelButton = [&](const char* name) -> Gtk::Button* {
        auto* panel = findNamed(*content, "javascript-panel");
        return panel ? dynamic_cast<Gtk::Button*>(findNamed(*panel, name)) : nullptr;
    };

    // Ctrl+W asks; Escape stays on the page.
    xdotool("key ctrl+w");
    ASSERT_TRUE(runMainLoopUntil([&] { return panelButton("javascript-panel-ok") != nullptr; }, 15));
    EXPECT_EQ(panelButton("javascript-panel-ok")->get_label(), "Leave Page");
    EXPECT_TRUE(isOpen());
    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return panelButton("javascript-panel-ok") == nullptr; }, 5));
    // Staying must last: a close that was only delayed has half a second to happen before the tab
    // is looked for.
    runMainLoopFor(0.5);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(store().activeTab()->id, draft);

    // Closed from its row while the other tab is shown, the tab is shown to ask.
    store().switchTab(other, AccessTime::update);
    ASSERT_TRUE(showsPage(server.url("/other"), "Other"));
    store().requestCloseTab(draft);
    Gtk::Button* stay = nullptr;
    // Being found is not enough for a pointer click. The button must also be mapped and have a
    // width, or there is no place to aim at.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            stay = panelButton("javascript-panel-cancel");
            return stay && stay->get_mapped() && stay->get_width() > 0;
        },
        15));
    EXPECT_EQ(store().activeTab()->id, draft);
    runMainLoopFor(0.3);
    click(*stay);
    ASSERT_TRUE(runMainLoopUntil([&] { return panelButton("javascript-panel-ok") == nullptr; }, 5));
    EXPECT_TRUE(isOpen());

    // Asked again, Leave Page closes the tab.
    xdotool("key ctrl+w");
    Gtk::Button* leave = nullptr;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (leave = panelButton("javascript-panel-ok")) != nullptr; }, 15));
    click(*leave);
    EXPECT_TRUE(runMainLoopUntil([&] { return !isOpen(); }, 15));

    // On the window's last tab Ctrl+W closes the window, and asks first too.
    ASSERT_EQ(store().visibleTabsForActiveSpace().size(), 1u);
    // The draft page is loaded into the remaining tab, so this part needs that tab's id and view,
    // not those of the tab just closed.
    store().navigateActiveTab(*Url::parse(server.url("/draft")));
    ASSERT_TRUE(showsPage(server.url("/draft"), "Draft"));
    click(*Glib::wrap(GTK_WIDGET(content->coordinator().existingWebView(store().activeTab()->id))));
    xdotool("type --delay 20 'more words'");
    runMainLoopFor(0.5);
    xdotool("key ctrl+w");
    // Ends on either outcome, so a window that closes without asking is reported at once instead
    // of after the full 15 seconds.
    const bool asked = runMainLoopUntil(
        [&] { return app->browserWindows().empty() || panelButton("javascript-panel-ok") != nullptr; }, 15);
    if (app->browserWindows().empty()) {
        // Both pointers belonged to the window that is gone. They are cleared so that what runs
        // after the test body does not reach through them; the end of the test does the same.
        window = nullptr;
        content = nullptr;
        FAIL() << "the window closed without asking";
    }
    ASSERT_TRUE(asked);
    xdotool("key Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return panelButton("javascript-panel-ok") == nullptr; }, 5));
    runMainLoopFor(0.5);
    ASSERT_EQ(app->browserWindows().size(), 1u);
    xdotool("key ctrl+w");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (leave = panelButton("javascript-panel-ok")) != nullptr; }, 15));
    click(*leave);
    ASSERT_TRUE(runMainLoopUntil([&] { return app->browserWindows().empty(); }, 15));
    window = nullptr;
    content = nullptr;
}

TEST_F(LinkWindowTest, TheEditMenuActsOnTheFieldThatHasTheKeyboard) {
    server.serve("/form", "<html><head><title>Form</title></head><body style='margin:0'>"
                          "<input id=a value='menu words' style='width:50vw;height:50vh'>"
                          "<textarea id=b style='width:40vw;height:50vh'></textarea></body></html>");
    store().navigateActiveTab(std::string_view(server.url("/form")));
    ASSERT_TRUE(showsPage(server.url("/form"), "Form"));
    auto* view = content->coordinator().existingWebView(store().activeTab()->id);
    ASSERT_NE(view, nullptr);
    Gtk::Widget& page = *Glib::wrap(GTK_WIDGET(view));
    auto clipboardText = [&] {
        std::optional<std::string> text;
        auto clipboard = page.get_clipboard();
        // The read finishes on a later turn of the loop. A clipboard that holds no text ends in an
        // error, which is stored as an empty string so that the wait is over and the caller can
        // simply ask again.
        clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                text = clipboard->read_text_finish(result);
            } catch (const Glib::Error&) {
                text = "";
            }
        });
        runMainLoopUntil([&] { return text.has_value(); }, 5);
        return text.value_or("");
    };
    auto pageText = [&](const char* script) {
        std::optional<std::string> value;
        // The callback is a plain C function and cannot capture, so the result travels through the
        // data pointer. A script that fails gives no value and is stored as empty text, which also
        // ends the wait.
        webkit_web_view_evaluate_javascript(
            view, script, -1, nullptr, nullptr, nullptr,
            +[](GObject* object, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<std::optional<std::string>*>(data);
                JSCValue* found =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
                char* text = found ? jsc_value_to_string(found) : nullptr;
                *out = text ? text : "";
                g_free(text);
                if (found)
                    g_object_unref(found);
            },
            &value);
        runMainLoopUntil([&] { return value.has_value(); }, 5);
        return value.value_or("");
    };

    // The menu's items, chosen as the menu bar chooses them, with the page's field focused.
    click(page, std::pair{page.get_width() * 0.25, page.get_height() * 0.25});
    ASSERT_TRUE(runMainLoopUntil([&] { return pageText("document.activeElement.id") == "a"; }, 5));
    window->activate_action("win.select-all");
    // "menu words" has ten characters, so a selection ten long is the whole value. Copying before
    // the page has selected it would leave something else on the clipboard.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return pageText("String(document.activeElement.selectionEnd - "
                            "document.activeElement.selectionStart)") == "10";
        },
        5));
    window->activate_action("win.copy");
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText() == "menu words"; }, 5));
    click(page, std::pair{page.get_width() * 0.75, page.get_height() * 0.25});
    ASSERT_TRUE(runMainLoopUntil([&] { return pageText("document.activeElement.id") == "b"; }, 5));
    window->activate_action("win.paste");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return pageText("document.getElementById('b').value") == "menu words"; }, 5));
    // The textarea was empty before the paste, so undoing that one step must leave it empty again.
    window->activate_action("win.undo");
    EXPECT_TRUE(runMainLoopUntil([&] { return pageText("document.getElementById('b').value").empty(); }, 5));
}

TEST_F(LinkWindowTest, TheEditMenuBarsItemsEditTheFieldThatHadTheKeyboard) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Gtk::Text* text = nullptr;
    ASSERT_NO_FATAL_FAILURE(clickHistorySearch(text));
    xdotool("type --delay 20 'some words'");
    ASSERT_TRUE(runMainLoopUntil([&] { return text->get_text() == "some words"; }, 5));
    // Chosen from the menu bar by the pointer, which takes the keyboard while its menu is open.
    auto choose = [&](const std::string& title) { chooseFromMenuBar("Edit", title); };
    // Cut empties the field only if the selection survived the menu taking the keyboard and giving
    // it back. Were the selection lost in between, the words would still be there.
    choose("Select All");
    ASSERT_NO_FATAL_FAILURE(choose("Cut"));
    EXPECT_TRUE(runMainLoopUntil([&] { return text->get_text().empty(); }, 5)) << text->get_text();
    // The field has the keyboard again.
    xdotool("type --delay 20 'Q'");
    EXPECT_TRUE(runMainLoopUntil([&] { return text->get_text() == "Q"; }, 5)) << text->get_text();
    // The caret stands after the typed Q, so the cut words are added behind it. This shows both
    // that Cut reached the clipboard and that Paste went into this field.
    ASSERT_NO_FATAL_FAILURE(choose("Paste"));
    EXPECT_TRUE(runMainLoopUntil([&] { return text->get_text() == "Qsome words"; }, 5)) << text->get_text();
}

TEST_F(LinkWindowTest, AMenuOfTheMenuBarGivesTheKeyboardBackWhenItCloses) {
    if (!hasXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Gtk::Text* text = nullptr;
    ASSERT_NO_FATAL_FAILURE(clickHistorySearch(text));
    struct Case {
        const char* name;
        std::function<void()> closeMenu;
    };
    const Case cases[] = {
        {"Escape",
         [&] {
             openMenuBarMenu("Window");
             runMainLoopFor(0.3);
             xdotool("key Escape");
         }},
        {"an item chosen", [&] { chooseFromMenuBar("View", "Zoom In"); }},
    };
    // The field is not cleared between cases, so "Q" is expected first and "QQ" second. A field
    // that selected its text on getting the keyboard back would replace the first letter and fail
    // the second case.
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.closeMenu());
        typed += "Q";
        xdotool("type --delay 20 'Q'");
        EXPECT_TRUE(runMainLoopUntil([&] { return text->get_text().raw() == typed; }, 5)) << text->get_text();
        EXPECT_TRUE(text->has_focus());
    }
    // An item that gives the keyboard to something else of its own keeps it there.
    ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar("View", "Focus Address Bar"));
    runMainLoopFor(0.3);
    EXPECT_FALSE(text->has_focus());
}
