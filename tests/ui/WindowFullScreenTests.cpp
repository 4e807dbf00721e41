/*
 * Drives a browser window through full screen with key presses sent by the X server, and checks
 * that the menu title, the sidebar and a page's element full screen keep in step with it. The
 * steps build on one another: F11 enters, a page element enters and leaves full screen inside the
 * window, and F11 leaves. Key presses and page scripts take effect later, so the test runs the
 * main loop until the expected state appears or a timeout ends the wait.
 */
#include "stores/BrowserMenuModel.h"
#include "stores/BrowserStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowManager.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <string>

using namespace orvane;
using namespace orvane::testing;

namespace {

// The title is put unescaped into a quoted regular expression, so it must be plain text. Keys
// separated by spaces are pressed one after another.
bool pressKeys(const std::string& title, const std::string& keys) {
    const std::string command =
        "xdotool search --sync --name '^" + title + "$' windowfocus --sync key " + keys + " >/dev/null 2>&1";
    // Success means only that xdotool exited with 0; the window handles the key once the main loop
    // runs again.
    return std::system(command.c_str()) == 0;
}

// Finds the item by its action, since its title is what changes, and gives for example "View/Enter
// Full Screen".
std::string fullScreenItemTitle(const BrowserCommandActions& actions) {
    for (const auto& menu : BrowserMenuModel::build(&actions, {}))
        for (const auto& item : menu.items)
            if (item.action == "win.toggle-full-screen")
                return menu.title + "/" + item.title;
    return "<missing>";
}

class WindowFullScreenTest : public ApplicationWindowTest {};

} // namespace

// F11, as the View menu's item shows, puts the window in full screen and takes
// it out again; the sidebar stays, and a page's own full screen inside it
// gives the window back still full screen.
TEST_F(WindowFullScreenTest, F11PutsTheWindowInFullScreenAndBack) {
    if (!hasXdotool() || !WindowManager::isInstalled())
        GTEST_SKIP() << "needs xdotool and openbox";
    openFixtureWindow(1100, 700);
    // A fatal failure or skip inside the helper returns only from the helper, so the test has to
    // stop itself.
    ASSERT_FALSE(HasFatalFailure());
    if (IsSkipped())
        return;
    // Stays in scope to the end, because on X11 the window manager carries out full-screen
    // requests.
    WindowManager manager;
    ASSERT_TRUE(manager.managing());
    window->set_title("orvane-full-screen-window");
    runMainLoopFor(0.3);
    ASSERT_FALSE(window->is_fullscreen());
    EXPECT_EQ(fullScreenItemTitle(content->browserCommandActions()), "View/Enter Full Screen");

    ASSERT_TRUE(pressKeys("orvane-full-screen-window", "F11"));
    ASSERT_TRUE(runMainLoopUntil([&] { return window->is_fullscreen(); }, 10));
    // The menu bar's view of the window follows.
    ASSERT_TRUE(window->commandActions());
    EXPECT_EQ(fullScreenItemTitle(*window->commandActions()), "View/Exit Full Screen");
    auto* sidebar = findNamed(*content, "sidebar");
    ASSERT_TRUE(sidebar);
    EXPECT_TRUE(sidebar->get_visible());

    // A page's element full screen comes and goes inside the window's.
    LocalHttpServer server;
    server.serve("/page", "<html><body><div id=v style='width:200px;height:100px;background:#2040d0'></div>"
                          "</body></html>");
    BrowserStore& store = content->store();
    const BrowserTab tab = store.newTab(*Url::parse(server.url("/page")));
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, tab.id); }, 20));
    WebKitWebView* view = content->coordinator().existingWebView(tab.id);
    ASSERT_TRUE(view);
    // The trailing string makes the script's result plain text instead of a promise.
    pageValue(view, "document.getElementById('v').requestFullscreen(); 'asked'");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(view, "String(document.fullscreenElement !== null)") == "true"; }, 10));
    ASSERT_TRUE(runMainLoopUntil([&] { return !sidebar->get_visible(); }, 10));
    pageValue(view, "document.exitFullscreen(); 'left'");
    ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_visible(); }, 10));
    // The window already counts as full screen here, so polling would pass at once; the fixed wait
    // lets a late exit show.
    runMainLoopFor(0.5);
    EXPECT_TRUE(window->is_fullscreen());

    ASSERT_TRUE(pressKeys("orvane-full-screen-window", "F11"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !window->is_fullscreen(); }, 10));
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return fullScreenItemTitle(*window->commandActions()) == "View/Enter Full Screen"; }, 5));
    EXPECT_TRUE(sidebar->get_visible());
}
