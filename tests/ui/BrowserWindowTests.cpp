#include "services/pages/FaviconService.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/DownloadsStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WebProcesses.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowScreenshot.h"
#include "views/window/ContentView.h"
#include "views/window/WebViewContainer.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>

#include <signal.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class BrowserWindowTest : public EnvironmentTest {};

TEST_F(BrowserWindowTest, ShowsALivePageBesideTheSidebar) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/page",
                 "<html><body style='margin:0;background:#d01010'>"
                 "<h1 style='color:white;font:48px sans-serif;padding:40px'>Test page</h1></body></html>");

    ContentWindow shown;
    Gtk::Window* window = &shown.window();
    views::ContentView* content = &shown.content();
    ASSERT_TRUE(shown.waitUntilShown());

    BrowserStore& store = content->store();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/page")));
    auto loaded = [&] { return showsLoadedTab(*content, tab.id) && server.requestCount("/page") > 0; };
    ASSERT_TRUE(runMainLoopUntil(loaded, 20))
        << "active " << (store.activeTab() ? store.activeTab()->id.string() : "none") << " tab "
        << tab.id.string() << " loading "
        << (store.activeTab() && content->windowModel().pageState().isLoading(store.activeTab()->id))
        << " requests " << server.requestCount("/page") << " hosted "
        << (content->coordinator().hostedActiveTabID() ? content->coordinator().hostedActiveTabID()->string()
                                                       : "none")
        << " content " << static_cast<int>(content->webViewContainer().content()) << " host "
        << (findNamed(*content, "active-web-view-host")
                ? findNamed(*content, "active-web-view-host")->get_width()
                : -1)
        << " mapped "
        << (findNamed(*content, "active-web-view-host") &&
            findNamed(*content, "active-web-view-host")->get_mapped());
    EXPECT_EQ(content->webViewContainer().content(), views::WebViewContainer::Content::singleTab);

    // The page sits beside the docked sidebar, not under it.
    auto* sidebar = findNamed(*content, "sidebar");
    auto* host = findNamed(*content, "active-web-view-host");
    ASSERT_TRUE(sidebar && host);
    Gtk::Widget* page = host->get_last_child();
    ASSERT_TRUE(page);
    graphene_point_t origin{0, 0}, inWindow{0, 0};
    ASSERT_TRUE(gtk_widget_compute_point(page->gobj(), GTK_WIDGET(window->gobj()), &origin, &inWindow));
    EXPECT_GE(inWindow.x, 234);

    // The page has painted in the content area.
    Glib::RefPtr<Gdk::Texture> shot;
    auto painted = [&] {
        shot = screenshot(*window);
        if (!shot)
            return false;
        const auto [r, g, b] = pixel(shot, static_cast<int>(inWindow.x) + 20, window->get_height() - 40);
        return r > 180 && g < 80 && b < 80;
    };
    EXPECT_TRUE(runMainLoopUntil(painted, 15));
    if (shot) {
        const auto path = std::filesystem::temp_directory_path().parent_path() / "orvane-browser-window.png";
        shot->save_to_png(path.string());
        if (const char* keep = std::getenv("ORVANE_TEST_SCREENSHOT"))
            shot->save_to_png(keep);
    }

    // The menu bar's view of the window.
    auto actions = content->browserCommandActions();
    EXPECT_TRUE(actions.canReloadActiveTab && actions.canShowSiteInfo && actions.isDeveloperModeAvailable);
    EXPECT_TRUE(actions.isSidebarVisible);
    EXPECT_TRUE(actions.canClearBrowsingData); // a normal window offers the prompt
    EXPECT_EQ(actions.canSaveActiveTab, actions.canPrintActiveTab);
    actions.toggleSidebar();
    EXPECT_FALSE(content->browserCommandActions().isSidebarVisible);

    // Closing the window with deferred work pending runs none of it afterwards,
    // and menu actions kept past the window do nothing.
    content->toggleSidebar();
    content->toggleSidebar();
    content->openAISidebar();
    content->closeAISidebar();
    content->showDownloads();
    shown.destroy();
    runMainLoopFor(0.5);
    actions.newTab();
    actions.closeCurrentTab();
    actions.setSplitLayout(SplitViewLayout::grid);
}

TEST_F(BrowserWindowTest, APageElementFullScreenHasTheWindowToItself) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/page", "<html><body><div id=v style='width:200px;height:100px;background:#2040d0'></div>"
                          "</body></html>");
    ContentWindow shown;
    views::ContentView* content = &shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    BrowserStore& store = content->store();
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    auto open = [&](BrowserTab& tab) -> WebKitWebView* {
        tab = store.newTab(*Url::parse(server.url("/page")));
        if (!runMainLoopUntil([&] { return showsLoadedTab(*content, tab.id); }, 20))
            return nullptr;
        return content->coordinator().existingWebView(tab.id);
    };
    auto pageLeft = [&](WebKitWebView* view) {
        graphene_point_t origin{0, 0}, inWindow{0, 0};
        gtk_widget_compute_point(GTK_WIDGET(view), GTK_WIDGET(shown.window().gobj()), &origin, &inWindow);
        return inWindow.x;
    };
    auto enterFullscreen = [&](WebKitWebView* view) {
        pageValue(view, "document.getElementById('v').requestFullscreen(); 'asked'");
        return runMainLoopUntil(
            [&] { return pageValue(view, "String(document.fullscreenElement !== null)") == "true"; }, 10);
    };

    BrowserTab first;
    WebKitWebView* view = open(first);
    ASSERT_TRUE(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return pageLeft(view) >= 234; }, 10)) << pageLeft(view);

    // The page's element full screen: nothing of the window stands beside it.
    ASSERT_TRUE(enterFullscreen(view));
    EXPECT_TRUE(runMainLoopUntil([&] { return !sidebar->get_visible() && pageLeft(view) == 0; }, 10))
        << pageLeft(view);
    EXPECT_TRUE(content->coordinator().isPageFullscreen());

    // Left again, the window is as it was.
    pageValue(view, "document.exitFullscreen(); 'left'");
    EXPECT_TRUE(runMainLoopUntil([&] { return sidebar->get_visible() && pageLeft(view) >= 234; }, 10))
        << pageLeft(view);
    EXPECT_FALSE(content->coordinator().isPageFullscreen());

    // A tab closed while full screen gives the window back.
    // A tab opened and brought full screen, the sidebar gone.
    auto openFullscreen = [&](BrowserTab& tab) -> WebKitWebView* {
        WebKitWebView* opened = open(tab);
        if (!opened || !enterFullscreen(opened) ||
            !runMainLoopUntil([&] { return !sidebar->get_visible(); }, 10))
            return nullptr;
        return opened;
    };
    BrowserTab second;
    ASSERT_TRUE(openFullscreen(second));
    store.closeTab(second.id);
    EXPECT_TRUE(runMainLoopUntil([&] { return sidebar->get_visible(); }, 10));
    EXPECT_FALSE(content->coordinator().isPageFullscreen());

    // So does another tab shown meanwhile (Ctrl+Tab, a click on its row); the
    // page left behind is out of full screen too.
    BrowserTab third;
    view = openFullscreen(third);
    ASSERT_TRUE(view);
    store.switchTab(first.id);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return sidebar->get_visible() && !shown.window().is_fullscreen(); }, 10));
    EXPECT_FALSE(content->coordinator().isPageFullscreen());
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "String(document.fullscreenElement === null)") == "true"; }, 10));
}

// A page whose process ends (a crash, memory run out) while full screen
// gives the window back: the page shown again is no longer full screen, and
// Esc would not reach a full screen for the window to leave. The engine's
// full screen is only told: on a display without a window manager the engine
// itself may crash when a process ends amid its own full screen.
TEST_F(BrowserWindowTest, APageWhoseProcessEndsFullScreenGivesTheWindowBack) {
    skipFirstRun(env);
    LocalHttpServer server;
    server.serve("/page", "<html><body><div id=v>page</div></body></html>");
    // Those of earlier tests' windows are left alone.
    const auto earlier = webProcessIDsBelow("/proc/self");
    ContentWindow shown;
    views::ContentView* content = &shown.content();
    ASSERT_TRUE(shown.waitUntilShown());
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    BrowserTab tab = content->store().newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab.id); }, 20));
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "enter-fullscreen", &handled);
    ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar->get_visible(); }, 10));

    // Killed from outside, as the system ends it.
    std::set<int> processes;
    std::ranges::set_difference(webProcessIDsBelow("/proc/self"), earlier,
                                std::inserter(processes, processes.end()));
    ASSERT_FALSE(processes.empty());
    for (int process : processes)
        kill(process, SIGKILL);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return sidebar->get_visible() && !shown.window().is_fullscreen(); }, 10));
    EXPECT_FALSE(content->coordinator().isPageFullscreen());
    // And the page is shown again.
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "document.getElementById('v') ? 'back' : 'gone'") == "back"; }, 20));
}

} // namespace

// The windows of one program share what its services hold; a private window
// keeps its own icon cache and downloads list.
TEST_F(BrowserWindowTest, NormalWindowsShareTheServicesAPrivateOneKeepsItsOwn) {
    skipFirstRun(env);
    ContentWindow first;
    ContentWindow second;
    ContentWindow privateWindow(1000, 640, true);
    BrowserStore& one = first.content().store();
    BrowserStore& two = second.content().store();
    BrowserStore& hidden = privateWindow.content().store();
    EXPECT_EQ(&one.downloadsStore(), testServices().downloads().get());
    EXPECT_EQ(&two.downloadsStore(), &one.downloadsStore());
    EXPECT_EQ(&two.faviconService(), &one.faviconService());
    EXPECT_EQ(&one.faviconService(), testServices().favicons().get());
    EXPECT_NE(&hidden.downloadsStore(), &one.downloadsStore());
    EXPECT_NE(&hidden.faviconService(), &one.faviconService());
    EXPECT_EQ(&one.preferences(), &testServices().preferences());
}

// A private window without tabs explains itself in the part of the window the
// sidebar leaves, as a page would sit there, also at the window's least width.
TEST_F(BrowserWindowTest, APrivateWindowsExplainerSitsBesideTheSidebar) {
    skipFirstRun(env);
    ContentWindow shown(980, 640, true);
    ASSERT_TRUE(shown.waitUntilShown());
    views::ContentView& content = shown.content();
    ASSERT_FALSE(content.store().activeTab());

    auto* sidebar = findNamed(content, "sidebar");
    auto* explainer = findNamed(content, "private-browsing-explainer");
    ASSERT_TRUE(sidebar && explainer);
    auto* card = explainer->get_first_child();
    ASSERT_TRUE(card);
    auto* window = GTK_WIDGET(shown.window().gobj());
    graphene_rect_t side{}, box{};
    auto laidOut = [&] {
        return gtk_widget_compute_bounds(sidebar->gobj(), window, &side) &&
               gtk_widget_compute_bounds(card->gobj(), window, &box) && side.size.width > 0 &&
               box.size.width > 0;
    };
    ASSERT_TRUE(runMainLoopUntil(laidOut, 10));
    const double sidebarEnd = side.origin.x + side.size.width;
    const double visibleMiddle = (sidebarEnd + content.get_width()) / 2;
    EXPECT_GE(box.origin.x, sidebarEnd) << "the card runs under the sidebar";
    EXPECT_NEAR(box.origin.x + box.size.width / 2, visibleMiddle, 20) << "the card is not centred beside it";
}
