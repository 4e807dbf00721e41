// The window's content area lends each tab's web view a place: switching,
// closing and splitting tabs move one view between hosts, and a failed load
// shows its error page over the page host. This executable runs with
// G_DEBUG=fatal-criticals (tests/CMakeLists.txt): a GTK critical ends it.

#include "models/DeveloperModeConfiguration.h"
#include "models/DeveloperToolbarControlKind.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "support/ClosedPort.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/FindWidget.h"
#include "uisupport/WidgetSearch.h"
#include "views/ui/TabRecoveryView.h"
#include "views/window/ContentView.h"
#include "views/window/PageAhead.h"
#include "views/window/WebViewContainer.h"
#include "views/window/overlays/DeveloperToolbar.h"
#include "web/DrawnPage.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Counts the loads a web view starts while this lives.
struct StartedLoads {
    explicit StartedLoads(WebKitWebView* view)
        : view(view),
          handler(g_signal_connect(view, "load-changed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, int* count) {
                                       if (event == WEBKIT_LOAD_STARTED)
                                           ++*count;
                                   }),
                                   &count)) {}
    ~StartedLoads() { g_signal_handler_disconnect(view, handler); }
    StartedLoads(const StartedLoads&) = delete;
    StartedLoads& operator=(const StartedLoads&) = delete;

    WebKitWebView* view;
    int count = 0;
    gulong handler;
};

// One browser window as the application builds it, past the first run.
class WebViewHostingTest : public EnvironmentTest {
protected:
    void SetUp() override {
        // A critical ends this executable; without the variable it would pass over one.
        ASSERT_NE(std::getenv("G_DEBUG"), nullptr);
        skipFirstRun(env);
        shown_ = std::make_unique<ContentWindow>();
        content_ = &shown_->content();
        ASSERT_TRUE(shown_->waitUntilShown());
    }

    void TearDown() override {
        shown_.reset();
        runMainLoopFor(0.2);
    }

    BrowserStore& store() { return content_->store(); }
    WebViewCoordinator& coordinator() { return content_->coordinator(); }

    // The tab's web view shows inside the single-page host on screen.
    bool showsInPageHost(const Uuid& id) {
        auto* view = coordinator().existingWebView(id);
        auto* host = findNamed(*content_, "active-web-view-host");
        return view && host && gtk_widget_get_parent(GTK_WIDGET(view)) == GTK_WIDGET(host->gobj()) &&
               gtk_widget_get_mapped(GTK_WIDGET(view)) && gtk_widget_get_visible(GTK_WIDGET(view)) &&
               coordinator().hostedActiveTabID() == id;
    }

    // The tab's web view shows in one of the split panes.
    bool showsInSplitPane(const Uuid& id) {
        auto* view = coordinator().existingWebView(id);
        auto* row = findNamed(*content_, "orvane-split-row");
        if (!view || !row)
            return false;
        GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
        return parent && g_str_has_prefix(gtk_widget_get_name(parent), "split-pane-") &&
               gtk_widget_is_ancestor(parent, GTK_WIDGET(row->gobj())) &&
               gtk_widget_get_mapped(GTK_WIDGET(view));
    }

    // A new tab on `address`, and its web view once it shows in the page
    // host; no view if it did not.
    std::pair<Uuid, GtkWidget*> showNewTab(const std::string& address) {
        const Uuid id = store().newTab(*Url::parse(address)).id;
        const bool shown = runMainLoopUntil([&] { return showsInPageHost(id); }, 20);
        EXPECT_TRUE(shown) << describe(id);
        return {id, shown ? GTK_WIDGET(coordinator().existingWebView(id)) : nullptr};
    }

    std::string describe(const Uuid& id) {
        std::ostringstream text;
        auto* view = coordinator().existingWebView(id);
        GtkWidget* parent = view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr;
        text << "view " << (view ? "yes" : "none") << " parent "
             << (parent ? gtk_widget_get_name(parent) : "none") << " mapped "
             << (view && gtk_widget_get_mapped(GTK_WIDGET(view))) << " hosted "
             << (coordinator().hostedActiveTabID() ? coordinator().hostedActiveTabID()->string() : "none")
             << " tab " << id.string() << " content "
             << static_cast<int>(content_->webViewContainer().content());
        return text.str();
    }

    std::unique_ptr<ContentWindow> shown_;
    views::ContentView* content_ = nullptr;
};

TEST_F(WebViewHostingTest, ViewsMoveBetweenHostsAsTabsSwitchCloseAndSplit) {
    LocalHttpServer server;
    server.serve("/a", "<p>page a</p>");
    server.serve("/b", "<p>page b</p>");
    server.serve("/c", "<p>page c</p>");

    const BrowserTab a = store().newTab(*Url::parse(server.url("/a")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a.id); }, 20)) << describe(a.id);
    // A second run of the program hands its address to this window.
    store().openExternalURL(*Url::parse(server.url("/b")));
    const Uuid b = *store().activeTabID();
    ASSERT_NE(b, a.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(b); }, 20)) << describe(b);

    // Back and forth: one page host, the views take turns in it.
    for (const Uuid& id : {a.id, b, a.id}) {
        store().switchTab(id);
        ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(id); }, 10)) << describe(id);
    }

    // Split: both views move into pane hosts, then back into a page host.
    store().openSplitView(b);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return content_->webViewContainer().content() == views::WebViewContainer::Content::splitRow; },
        5));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInSplitPane(a.id) && showsInSplitPane(b); }, 10))
        << describe(a.id) << " / " << describe(b);
    store().closeSplitView();
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(*store().activeTabID()); }, 10))
        << describe(*store().activeTabID());

    // A tab without an address replaces the page host; coming back makes a new one.
    const BrowserTab blank = store().newInternalBlankTab(store().activeSpaceID());
    runMainLoopUntil([&] { return findNamed(*content_, "active-web-view-host") == nullptr; }, 5);
    EXPECT_EQ(findNamed(*content_, "active-web-view-host"), nullptr);
    store().switchTab(a.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a.id); }, 10)) << describe(a.id);

    // Closing the shown tab (Ctrl+W) puts another tab's view in the host.
    const BrowserTab c = store().newTab(*Url::parse(server.url("/c")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(c.id); }, 20)) << describe(c.id);
    store().switchTab(a.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a.id); }, 10)) << describe(a.id);
    store().closeCurrentTab();
    EXPECT_EQ(coordinator().existingWebView(a.id), nullptr);
    ASSERT_TRUE(store().activeTabID());
    const Uuid next = *store().activeTabID();
    if (next != blank.id) {
        ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(next); }, 10)) << describe(next);
    }
    store().closeTab(b);
    store().closeTab(c.id);
    runMainLoopFor(0.3);
}

// The page left stays visible under the new one for a moment; switching on
// again hides it at once, so one covered page at most is drawn under the shown one.
TEST_F(WebViewHostingTest, QuickSwitchesLeaveOneCoveredPageUnderTheShownOne) {
    LocalHttpServer server;
    std::vector<Uuid> tabs;
    for (const char* path : {"/a", "/b", "/c"}) {
        server.serve(path, std::string("<p>") + path + "</p>");
        tabs.push_back(store().newTab(*Url::parse(server.url(path))).id);
        ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(tabs.back()); }, 20))
            << describe(tabs.back());
    }
    const Uuid a = tabs[0], b = tabs[1], c = tabs[2];
    // Visible in the page host, whether on top or under the shown page.
    auto drawn = [&](const Uuid& id) {
        auto* view = coordinator().existingWebView(id);
        auto* host = findNamed(*content_, "active-web-view-host");
        return view && host && gtk_widget_get_parent(GTK_WIDGET(view)) == GTK_WIDGET(host->gobj()) &&
               gtk_widget_get_visible(GTK_WIDGET(view));
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return !drawn(a) && !drawn(b); }, 3));

    // The moment is a second on the clock: a machine too busy to show the
    // switch within most of it cannot see the page stay.
    auto switchTo = [&](const Uuid& id) {
        const gint64 switched = g_get_monotonic_time();
        store().switchTab(id);
        EXPECT_TRUE(runMainLoopUntil([&] { return showsInPageHost(id); }, 10)) << describe(id);
        return g_get_monotonic_time() - switched < G_USEC_PER_SEC * 3 / 4;
    };
    if (switchTo(a)) {
        EXPECT_TRUE(drawn(c)) << "the page left stays under the new one for a moment";
    }
    if (switchTo(b)) {
        EXPECT_TRUE(drawn(a));
    }
    EXPECT_FALSE(drawn(c)) << "a page covered twice over is hidden at once";
    EXPECT_TRUE(runMainLoopUntil([&] { return !drawn(a); }, 3))
        << "the covered page is hidden after its moment";
    EXPECT_TRUE(showsInPageHost(b));
    for (const auto& id : tabs)
        store().closeTab(id);
    runMainLoopFor(0.3);
}

// Keys typed right after a switch go to the page shown, not to a form on the
// page left under it for its moment.
TEST_F(WebViewHostingTest, ThePageShownTakesTheKeyboardFromThePageLeft) {
    LocalHttpServer server;
    server.serve("/a", "<input autofocus>");
    server.serve("/b", "<p>page b</p>");
    const auto [a, left] = showNewTab(server.url("/a"));
    ASSERT_TRUE(left);
    ASSERT_TRUE(gtk_widget_grab_focus(left));
    GtkRoot* root = gtk_widget_get_root(left);

    const auto [b, shown] = showNewTab(server.url("/b"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(gtk_widget_get_parent(left)) << "the page left is still under the new one";
    EXPECT_EQ(gtk_root_get_focus(root), shown);
    store().switchTab(a);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a); }, 10)) << describe(a);
    EXPECT_EQ(gtk_root_get_focus(root), left);
    store().closeTab(a);
    store().closeTab(b);
    runMainLoopFor(0.3);
}

// A covered page that holds the keyboard focus is hidden and taken out in
// one turn after its moment. Its tab closed later, its view goes, and its
// web process with it.
TEST_F(WebViewHostingTest, ACoveredPageWithTheFocusGoesWhenItsTabCloses) {
    LocalHttpServer server;
    server.serve("/a", "<p>page a</p>");
    server.serve("/b", "<p>page b</p>");
    const auto [a, page] = showNewTab(server.url("/a"));
    const auto [b, shown] = showNewTab(server.url("/b"));
    ASSERT_TRUE(page && shown && gtk_widget_get_parent(page));
    ASSERT_TRUE(gtk_widget_grab_focus(page));
    GtkRoot* root = gtk_widget_get_root(page);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_parent(page) == nullptr; }, 5))
        << "the covered page leaves its host after its moment";

    gpointer view = page;
    g_object_add_weak_pointer(G_OBJECT(page), &view);
    store().closeTab(a);
    EXPECT_TRUE(runMainLoopUntil([&] { return view == nullptr; }, 5)) << "the closed tab's view lives on";
    if (view)
        g_object_remove_weak_pointer(G_OBJECT(view), &view);
    EXPECT_TRUE(runMainLoopUntil([&] { return gtk_root_get_focus(root) == shown; }, 5))
        << "the shown page takes the focus";
    store().closeTab(b);
    runMainLoopFor(0.3);
}

// Links opened in tabs all at once: the shown tab's page is made before the
// background ones, which still each load and show their page's title; one
// closed before its page was made never asks for it.
TEST_F(WebViewHostingTest, TabsOpenedTogetherAllLoadTheShownOneFirst) {
    LocalHttpServer server;
    constexpr int count = 6;
    for (int i = 0; i < count; ++i)
        server.serve("/" + std::to_string(i), "<html><head><title>Page " + std::to_string(i) +
                                                  "</title></head><body>page</body></html>");

    std::vector<Uuid> opened;
    for (int i = 0; i < count; ++i)
        opened.push_back(store().newTab(*Url::parse(server.url("/" + std::to_string(i)))).id);
    const Uuid shown = opened.back();
    ASSERT_EQ(store().activeTabID(), shown);
    const Uuid closedEarly = opened[2];
    store().closeTab(closedEarly);
    opened.erase(opened.begin() + 2);

    // Turn by turn: no background page but the first is made before the shown one.
    int backgroundMadeFirst = 0;
    for (int turn = 0; turn < 2000; ++turn) {
        g_main_context_iteration(nullptr, TRUE);
        if (coordinator().existingWebView(shown))
            break;
        for (std::size_t i = 1; i + 1 < opened.size(); ++i)
            backgroundMadeFirst += coordinator().existingWebView(opened[i]) != nullptr;
    }
    EXPECT_EQ(backgroundMadeFirst, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(shown); }, 20)) << describe(shown);

    auto title = [&](const Uuid& id) {
        auto tab = std::find_if(store().tabs().begin(), store().tabs().end(),
                                [&](const BrowserTab& t) { return t.id == id; });
        return tab == store().tabs().end() ? std::string("(gone)") : tab->title;
    };
    for (std::size_t i = 0; i < opened.size(); ++i) {
        const std::string expected = "Page " + std::to_string(i < 2 ? i : i + 1);
        EXPECT_TRUE(runMainLoopUntil([&] { return title(opened[i]) == expected; }, 20))
            << expected << ": " << title(opened[i]);
        EXPECT_NE(coordinator().existingWebView(opened[i]), nullptr) << expected;
    }
    EXPECT_EQ(server.requestCount("/2"), 0);
    EXPECT_EQ(coordinator().existingWebView(closedEarly), nullptr);
    for (const auto& id : opened)
        store().closeTab(id);
    runMainLoopFor(0.3);
}

// The error page of a failed load shows in the single-page layout as in a
// split pane, and the tab keeps the address that failed.
TEST_F(WebViewHostingTest, AFailedLoadShowsItsErrorPageAndKeepsItsAddress) {
    struct Case {
        const char* what;
        std::string address;
        const char* title;
    };
    const Case cases[] = {
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort()) + "/refused",
         "Can't Open This Page"},
        {"unresolvable host", "http://no..such.invalid/", "Server Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Url address = *Url::parse(c.address);
        const BrowserTab tab = store().newTab(address);
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return content_->windowModel().pageState().loadFailure(tab.id).has_value(); }, 20));
        auto shown = [&] {
            auto* recovery =
                dynamic_cast<views::TabRecoveryView*>(findNamed(*content_, "single-tab-recovery"));
            return recovery && recovery->get_mapped() && recovery->titleLabel().get_text() == c.title;
        };
        EXPECT_TRUE(runMainLoopUntil(shown, 10));
        // The window's refreshes after the failure must not load the page again and again.
        auto* view = coordinator().existingWebView(tab.id);
        ASSERT_TRUE(view);
        {
            StartedLoads started(view);
            // Late reports of the failed view must not take the address away.
            runMainLoopFor(0.3);
            EXPECT_EQ(started.count, 0);
        }
        ASSERT_TRUE(store().activeTab());
        EXPECT_EQ(store().activeTab()->id, tab.id);
        EXPECT_EQ(store().activeTab()->url, address);
        EXPECT_EQ(content_->webViewContainer().content(), views::WebViewContainer::Content::singleTab);
        EXPECT_TRUE(shown());
    }
}

// A failed tab's error page is made once for its failure and kept: switching
// away takes it out of the window, switching back shows the same page, and it
// goes once the tab loads. A new failure makes a new page.
TEST_F(WebViewHostingTest, AFailedTabKeepsItsErrorPageUntilItsFailureClears) {
    LocalHttpServer server;
    server.serve("/page", "<p>a page</p>");
    const Url refused = *Url::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/refused");
    auto shownRecovery = [&]() -> views::TabRecoveryView* {
        auto* recovery = dynamic_cast<views::TabRecoveryView*>(findNamed(*content_, "single-tab-recovery"));
        return recovery && recovery->get_mapped() ? recovery : nullptr;
    };
    auto shownPage = [&]() -> GtkWidget* {
        auto* recovery = shownRecovery();
        return recovery ? GTK_WIDGET(recovery->gobj()) : nullptr;
    };
    const BrowserTab failed = store().newTab(refused);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownRecovery() != nullptr; }, 20));
    // Cleared by GLib once the page is finalized.
    GtkWidget* first = shownPage();
    g_object_add_weak_pointer(G_OBJECT(first), reinterpret_cast<gpointer*>(&first));

    const BrowserTab other = store().newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(other.id); }, 20)) << describe(other.id);
    EXPECT_EQ(findNamed(*content_, "single-tab-recovery"), nullptr);
    for (int round = 0; round < 2; ++round) {
        store().switchTab(failed.id);
        ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(failed.id) && shownRecovery(); }, 10));
        EXPECT_EQ(shownPage(), first);
        store().switchTab(other.id);
        ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(other.id); }, 10));
        EXPECT_EQ(shownRecovery(), nullptr);
    }

    // The failed tab loads a page: its error page goes.
    store().switchTab(failed.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && shownPage() == first; }, 10));
    store().navigateActiveTab(server.url("/page"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !content_->windowModel().pageState().loadFailure(failed.id).has_value(); }, 20));
    EXPECT_TRUE(runMainLoopUntil([&] { return first == nullptr; }, 10));
    EXPECT_EQ(shownRecovery(), nullptr);

    // It fails again: a new page, whose button retries this tab.
    store().navigateActiveTab(refused.absoluteString());
    ASSERT_TRUE(runMainLoopUntil([&] { return shownRecovery() != nullptr; }, 20));
    auto* again = shownRecovery();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->titleLabel().get_text(), "Can't Open This Page");
    auto* view = coordinator().existingWebView(failed.id);
    ASSERT_TRUE(view);
    StartedLoads started(view);
    again->retryButton().activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return started.count > 0; }, 10));
}

// A background tab whose web process died shows its recovery page when the
// user comes to it; its button brings the page back in place, so Back does
// not lead to the same page again.
TEST_F(WebViewHostingTest, ABackgroundTabWhoseProcessDiedShowsItsRecoveryPageAndKeepsItsHistory) {
    LocalHttpServer server;
    server.serve("/page", "<html><head><title>Kept</title></head><body>page</body></html>");
    server.serve("/other", "<p>other</p>");
    views::ContentView& content = *content_;
    const PageStateModel& pages = content.windowModel().pageState();

    const BrowserTab crashed = store().newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, crashed.id); }, 20));
    const BrowserTab other = store().newTab(*Url::parse(server.url("/other")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(content, other.id); }, 20));
    // Its process ends once the page is out of the host, as a page left a
    // moment ago is.
    runMainLoopFor(1.5);
    webkit_web_view_terminate_web_process(coordinator().existingWebView(crashed.id));
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(crashed.id).has_value(); }, 15));
    const int requests = server.requestCount("/page");

    store().switchTab(crashed.id);
    auto recovery = [&]() -> views::TabRecoveryView* {
        auto* view = dynamic_cast<views::TabRecoveryView*>(findNamed(content, "single-tab-recovery"));
        return view && view->get_mapped() ? view : nullptr;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return recovery() != nullptr; }, 10));
    runMainLoopFor(0.5);
    ASSERT_TRUE(recovery());
    EXPECT_EQ(recovery()->titleLabel().get_text(), "This Page Had a Problem");
    EXPECT_EQ(server.requestCount("/page"), requests);
    EXPECT_EQ(store().activeTab()->title, "Kept");

    recovery()->retryButton().activate();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !pages.loadFailure(crashed.id) && showsLoadedTab(content, crashed.id); }, 20));
    EXPECT_FALSE(coordinator().navigationState(crashed.id).canGoBack);
    EXPECT_FALSE(pages.canGoBack());
    EXPECT_EQ(store().activeTab()->url, *Url::parse(server.url("/page")));
}

// Developer mode is a bar above the one page host: moving between a site in
// developer mode and one out of it keeps the host, and the bar's switch acts
// on the site the bar shows at that moment.
TEST_F(WebViewHostingTest, TheDeveloperToolbarComesAndGoesAboveTheSamePageHost) {
    LocalHttpServer server;
    server.serve("/page", "<p>a page</p>");
    const Url local = *Url::parse(server.url("/page")); // 127.0.0.1 is local development
    std::string otherText = server.url("/page");
    otherText.replace(otherText.find("127.0.0.1"), 9, "localhost");
    const Url other = *Url::parse(otherText);
    store().setDeveloperMode(false, other);
    auto& preferences = store().preferences();
    auto toolbar = [&]() -> views::DeveloperToolbar* {
        auto* bar = dynamic_cast<views::DeveloperToolbar*>(findNamed(*content_, "developer-toolbar"));
        return bar && bar->get_mapped() ? bar : nullptr;
    };

    const BrowserTab a = store().newTab(local);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a.id) && toolbar(); }, 20)) << describe(a.id);
    // Cleared by GLib once the host is finalized.
    GtkWidget* host = findNamed(*content_, "active-web-view-host")->gobj();
    g_object_add_weak_pointer(G_OBJECT(host), reinterpret_cast<gpointer*>(&host));
    const BrowserTab b = store().newTab(other);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(b.id) && !toolbar(); }, 20)) << describe(b.id);
    store().switchTab(a.id);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsInPageHost(a.id) && toolbar(); }, 10)) << describe(a.id);
    ASSERT_TRUE(host);
    EXPECT_EQ(findNamed(*content_, "active-web-view-host")->gobj(), host);
    g_object_remove_weak_pointer(G_OBJECT(host), reinterpret_cast<gpointer*>(&host));

    // Both sites in developer mode: the bar stays and follows the shown tab;
    // turning developer mode off from it turns it off for that tab's site only.
    store().setDeveloperMode(true, other);
    store().switchTab(b.id);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return showsInPageHost(b.id) && toolbar() && toolbar()->url() == other; }, 10));
    toolbar()->perform(DeveloperToolbarControlKind::siteInfo);
    Gtk::Switch* developerMode = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* info = findNamed(*toolbar(), "developer-site-info");
            return info && (developerMode = findWidget<Gtk::Switch>(*info));
        },
        5));
    developerMode->set_active(false);
    EXPECT_FALSE(DeveloperModeConfiguration::isEnabled(preferences, other));
    EXPECT_TRUE(DeveloperModeConfiguration::isEnabled(preferences, local));
    EXPECT_TRUE(runMainLoopUntil([&] { return showsInPageHost(b.id) && !toolbar(); }, 10));
}

// The bar's site information stays open while its page moves on by itself
// (a redirect, a link the page follows): it then tells of the page shown
// now, the one its switch acts on, not of the page it was opened over.
TEST_F(WebViewHostingTest, TheDeveloperSiteInfoFollowsThePageItDescribes) {
    LocalHttpServer server;
    // Both hosts are local development, so the bar stays over both pages.
    std::string secondText = server.url("/second");
    secondText.replace(secondText.find("127.0.0.1"), 9, "localhost");
    server.serve("/second", "<p>second</p>");
    server.serve("/first", "<meta http-equiv=refresh content='2;url=" + secondText + "'><p>first</p>");
    const Url first = *Url::parse(server.url("/first"));
    auto toolbar = [&]() -> views::DeveloperToolbar* {
        auto* bar = dynamic_cast<views::DeveloperToolbar*>(findNamed(*content_, "developer-toolbar"));
        return bar && bar->get_mapped() ? bar : nullptr;
    };
    auto shownAddress = [&]() -> std::string {
        auto* bar = toolbar();
        auto* info = bar ? findNamed(*bar, "developer-site-info") : nullptr;
        if (!info || !info->get_mapped())
            return "";
        // The Address row's value: the one selectable label that names the scheme.
        auto* value = findWidget<Gtk::Label>(*info, [](Gtk::Label& label) {
            return label.get_selectable() && label.get_text().find("://") != Glib::ustring::npos;
        });
        return value ? std::string(value->get_text()) : "";
    };

    auto [id, view] = showNewTab(first.absoluteString());
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return toolbar(); }, 10));
    toolbar()->perform(DeveloperToolbarControlKind::siteInfo);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownAddress() == first.absoluteString(); }, 5));

    ASSERT_TRUE(
        runMainLoopUntil([&] { return toolbar() && toolbar()->url().absoluteString() == secondText; }, 20));
    EXPECT_TRUE(runMainLoopUntil([&] { return shownAddress() == secondText; }, 5)) << shownAddress();
}

// Render nodes for the drawn-page tests; each helper takes over its child.
namespace nodes {

graphene_rect_t rect(float x, float y, float w, float h) {
    graphene_rect_t r;
    graphene_rect_init(&r, x, y, w, h);
    return r;
}

// A 4 by 4 texture, as the engine's picture of a page.
GdkTexture* pageTexture() {
    const guchar pixels[4 * 4 * 4] = {};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* texture = gdk_memory_texture_new(4, 4, GDK_MEMORY_DEFAULT, bytes, 16);
    g_bytes_unref(bytes);
    return texture;
}

GskRenderNode* moved(GskRenderNode* child, float x, float y) {
    graphene_point_t by{x, y};
    GskTransform* transform = gsk_transform_translate(nullptr, &by);
    GskRenderNode* node = gsk_transform_node_new(child, transform);
    gsk_transform_unref(transform);
    gsk_render_node_unref(child);
    return node;
}

GskRenderNode* container(std::vector<GskRenderNode*> children) {
    GskRenderNode* node = gsk_container_node_new(children.data(), guint(children.size()));
    for (auto* child : children)
        gsk_render_node_unref(child);
    return node;
}

GskRenderNode* faded(GskRenderNode* child) {
    GskRenderNode* node = gsk_opacity_node_new(child, 0.5f);
    gsk_render_node_unref(child);
    return node;
}

} // namespace nodes

} // namespace

// What counts as a page that has drawn itself over an area: only what paints
// all of it opaque, moved at most, never a part, a translucent layer or a
// picture scaled or of a kind not known to cover.
TEST(DrawnPageTest, OnlyWhatPaintsTheWholeAreaOpaqueCovers) {
    using namespace nodes;
    GdkTexture* texture = pageTexture();
    const GdkRGBA opaque{0.2f, 0.3f, 0.9f, 1}, translucent{1, 1, 1, 0.74f};
    const auto whole = rect(0, 0, 100, 100);
    auto picture = [&](graphene_rect_t bounds) { return gsk_texture_node_new(texture, &bounds); };
    auto scaled = [](GskRenderNode* child) {
        GskRenderNode* node = gsk_transform_node_new(child, gsk_transform_scale(nullptr, 2, 2));
        gsk_render_node_unref(child);
        return node;
    };
    auto clipped = [](GskRenderNode* child, graphene_rect_t clip) {
        GskRenderNode* node = gsk_clip_node_new(child, &clip);
        gsk_render_node_unref(child);
        return node;
    };
    const auto cairoBounds = rect(0, 0, 100, 100);
    auto painted = [](GskRenderNode* node) {
        cairo_t* cr = gsk_cairo_node_get_draw_context(node);
        cairo_set_source_rgb(cr, 0.1, 0.2, 0.8);
        cairo_paint(cr);
        cairo_destroy(cr);
        return node;
    };
    struct Case {
        const char* what;
        GskRenderNode* node;
        graphene_rect_t area;
        bool covers;
    };
    const Case cases[] = {
        {"the engine's picture over the area", picture(whole), whole, true},
        {"its cairo drawing over the area", painted(gsk_cairo_node_new(&cairoBounds)), whole, true},
        {"a cairo drawing of nothing yet", gsk_cairo_node_new(&cairoBounds), whole, false},
        {"a picture of part of it", picture(rect(0, 0, 100, 60)), whole, false},
        {"an opaque colour", gsk_color_node_new(&opaque, &whole), whole, true},
        {"a translucent colour", gsk_color_node_new(&translucent, &whole), whole, false},
        {"the picture on top of a fill",
         container({gsk_color_node_new(&translucent, &whole), picture(whole)}), whole, true},
        {"translucent layers only",
         container({gsk_color_node_new(&translucent, &whole), gsk_color_node_new(&translucent, &whole)}),
         whole, false},
        {"no layers", container({}), whole, false},
        {"a moved picture where it lies", moved(picture(whole), 10, 20), rect(10, 20, 100, 100), true},
        {"a moved picture where it was", moved(picture(whole), 10, 20), whole, false},
        {"a scaled picture", scaled(picture(whole)), whole, false},
        {"a clipped picture inside the clip", clipped(picture(whole), rect(0, 0, 50, 50)), rect(0, 0, 50, 50),
         true},
        {"a clipped picture beyond the clip", clipped(picture(whole), rect(0, 0, 50, 50)), whole, false},
        {"a faded picture", faded(picture(whole)), whole, false},
        {"nothing drawn", nullptr, whole, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrawnPage::nodeCovers(c.node, c.area), c.covers) << c.what;
        if (c.node)
            gsk_render_node_unref(c.node);
    }
    g_object_unref(texture);
}

// The page's inner part goes first only where nothing drawn before the page
// paints there: such a drawing would come out over the page.
TEST(PageAheadTest, ThePageGoesFirstOnlyWhereNothingUnderItPaintsItsInnerPart) {
    using namespace nodes;
    GdkTexture* texture = pageTexture();
    const GdkRGBA opaque{0.2f, 0.3f, 0.9f, 1}, translucent{1, 1, 1, 0.5f}, shade{0, 0, 0, 0.3f};
    // The page in its own coordinates, shown 10 pixels in from the corner.
    const auto pageBounds = rect(0, 0, 80, 80);
    const auto shownPage = rect(10, 10, 80, 80);
    const auto inner = rect(10, 22, 80, 56);
    auto shown = [](GskRenderNode* page) { return moved(page, 10, 10); };
    auto rounded = [&](GskRenderNode* child, float radius) {
        GskRoundedRect clip;
        gsk_rounded_rect_init_from_rect(&clip, &shownPage, radius);
        GskRenderNode* node = gsk_rounded_clip_node_new(child, &clip);
        gsk_render_node_unref(child);
        return node;
    };
    auto shadow = [&] {
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &shownPage, 12);
        return gsk_outset_shadow_node_new(&outline, &shade, 0, 2, 0, 8);
    };
    const auto whole = rect(0, 0, 100, 100);
    struct Case {
        const char* what;
        std::function<GskRenderNode*(GskRenderNode* page)> picture;
        bool goesFirst;
    };
    const std::vector<Case> cases = {
        {"the page alone", [&](GskRenderNode* page) { return container({shown(page)}); }, true},
        {"over a shadow that paints outside it",
         [&](GskRenderNode* page) {
             return container({shadow(), shown(page)});
         },
         true},
        {"over a fill in the rows above its inner part",
         [&](GskRenderNode* page) {
             const auto rows = rect(10, 10, 80, 12);
             return container({gsk_color_node_new(&opaque, &rows), shown(page)});
         },
         true},
        {"over a fill beside its inner part",
         [&](GskRenderNode* page) {
             const auto corner = rect(10, 10, 12, 12);
             return container({gsk_color_node_new(&opaque, &corner), shown(page)});
         },
         true},
        {"over a fill across its inner part",
         [&](GskRenderNode* page) {
             return container({gsk_color_node_new(&opaque, &whole), shown(page)});
         },
         false},
        {"over a faded layer across it",
         [&](GskRenderNode* page) {
             return container({faded(gsk_color_node_new(&opaque, &whole)), shown(page)});
         },
         false},
        {"under a translucent layer",
         [&](GskRenderNode* page) {
             return container({shown(page), gsk_color_node_new(&translucent, &whole)});
         },
         true},
        {"faded itself", [&](GskRenderNode* page) { return container({faded(shown(page))}); }, false},
        {"rounded only at its corners' rows", [&](GskRenderNode* page) { return rounded(shown(page), 12); },
         true},
        {"rounded into its inner part", [&](GskRenderNode* page) { return rounded(shown(page), 30); }, false},
        {"drawn twice",
         [&](GskRenderNode* page) {
             gsk_render_node_ref(page);
             return container({shown(page), shown(page)});
         },
         false},
    };
    for (const auto& c : cases) {
        GskRenderNode* page = gsk_texture_node_new(texture, &pageBounds);
        const views::PageAhead::Node kept(gsk_render_node_ref(page));
        const views::PageAhead::Node picture(c.picture(page));
        const auto split = views::PageAhead::split(picture.get(), kept.get(), inner);
        EXPECT_EQ(split.has_value(), c.goesFirst) << c.what;
        if (split) {
            graphene_rect_t bounds;
            gsk_render_node_get_bounds(split->ahead.get(), &bounds);
            EXPECT_TRUE(graphene_rect_equal(&bounds, &inner)) << c.what;
        }
    }
    g_object_unref(texture);
}
