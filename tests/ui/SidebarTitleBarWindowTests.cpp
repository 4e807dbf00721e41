#include "stores/BrowserWindowModel.h"
#include "stores/SpaceSetupModel.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/WidgetSearch.h"
#include "uisupport/WindowManager.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SidebarTitleBarWindowTest : public ApplicationWindowTest {
protected:
    // A window that openbox manages: maximizing is the window manager's.
    void openManagedWindow() {
        if (!hasXdotool() || !WindowManager::isInstalled())
            GTEST_SKIP() << "needs xdotool and openbox";
        openFixtureWindow(1000, 660);
        if (HasFatalFailure() || IsSkipped())
            return;
        manager.emplace();
        ASSERT_TRUE(manager->managing());
    }
    void TearDown() override {
        manager.reset();
        ApplicationWindowTest::TearDown();
    }
    // Where the X server has the window's top-left corner.
    std::pair<int, int> windowOrigin() {
        const std::string command = "xdotool getwindowgeometry --shell " + std::to_string(xid);
        std::pair<int, int> origin{-1, -1};
        if (FILE* out = popen(command.c_str(), "r")) {
            char line[128];
            while (fgets(line, sizeof line, out)) {
                if (std::sscanf(line, "X=%d", &origin.first) == 1)
                    continue;
                std::sscanf(line, "Y=%d", &origin.second);
            }
            pclose(out);
        }
        return origin;
    }
    void pointerTo(Gtk::Widget& widget, double x, double y) {
        const auto [sx, sy] = onScreen(widget, x, y);
        xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(sx) + " " +
                std::to_string(sy));
    }

    std::optional<WindowManager> manager;
};

} // namespace

// Without a title bar, the sidebar's header stands in for it: a drag on its
// empty part moves the window, a double click there maximizes it and brings
// it back; its buttons keep their own clicks.
TEST_F(SidebarTitleBarWindowTest, TheHeaderMovesAndMaximizesTheWindow) {
    openManagedWindow();
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* header = named("sidebar-header");
    ASSERT_TRUE(header);
    runMainLoopFor(0.5);
    ASSERT_FALSE(window->is_maximized());

    // A drag from the empty space before Back.
    const auto before = windowOrigin();
    pointerTo(*header, 12, header->get_height() / 2.0);
    runMainLoopFor(0.3);
    xdotool("mousedown 1");
    for (int step = 1; step <= 12; ++step)
        xdotool("mousemove_relative -- 8 5");
    xdotool("mouseup 1");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const auto now = windowOrigin();
            return now.first - before.first >= 40 && now.second - before.second >= 25;
        },
        5))
        << windowOrigin().first << "," << windowOrigin().second << " from " << before.first << ","
        << before.second;

    // A double click there maximizes the window, and another restores it.
    runMainLoopFor(0.5);
    pointerTo(*header, 12, header->get_height() / 2.0);
    runMainLoopFor(0.3);
    xdotool("click --repeat 2 --delay 100 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return window->is_maximized(); }, 5));
    runMainLoopFor(0.5);
    header = named("sidebar-header");
    ASSERT_TRUE(header);
    pointerTo(*header, 12, header->get_height() / 2.0);
    runMainLoopFor(0.3);
    xdotool("click --repeat 2 --delay 100 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return !window->is_maximized(); }, 5));

    // A double click on the sidebar toggle is two clicks of the toggle, and
    // leaves the window as it is.
    auto* toggle = named("sidebar-toggle-button");
    ASSERT_TRUE(toggle);
    runMainLoopFor(0.5);
    pointerTo(*toggle, toggle->get_width() / 2.0, toggle->get_height() / 2.0);
    runMainLoopFor(0.3);
    xdotool("click --repeat 2 --delay 100 1");
    runMainLoopFor(0.8);
    EXPECT_FALSE(window->is_maximized());
    EXPECT_TRUE(content->state().isSidebarVisible);
}

namespace {

// The window's maximize button shown in the sidebar, on whichever side the
// desktop puts it.
Gtk::Widget* shownMaximizeButton(Gtk::Widget& root) {
    if (dynamic_cast<Gtk::Button*>(&root) && root.has_css_class("maximize") && root.is_drawable())
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = shownMaximizeButton(*child))
            return found;
    return nullptr;
}

} // namespace

// Creating a Space keeps the window's buttons and the sidebar toggle in the
// sidebar, as browsing does: the window can be maximized from there while the
// composer is open, and the page's header has them again once it closes.
TEST_F(SidebarTitleBarWindowTest, TheSpaceComposerKeepsTheWindowButtons) {
    openManagedWindow();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("sidebar-header"));
    runMainLoopFor(0.5);
    ASSERT_FALSE(window->is_maximized());

    clickOn("space-strip-add");
    clickOn("space-action-create");
    ASSERT_TRUE(named("space-cancel-button"));
    EXPECT_TRUE(named("sidebar-header"));
    EXPECT_TRUE(named("sidebar-toggle-button"));
    Gtk::Widget* maximize = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (maximize = shownMaximizeButton(*window)) != nullptr; }, 5));
    runMainLoopFor(0.3);
    click(*maximize);
    EXPECT_TRUE(runMainLoopUntil([&] { return window->is_maximized(); }, 5));

    clickOn("space-cancel-button");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !content->windowModel().spaceSetup().isSpaceSetupPresented(); }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return (maximize = shownMaximizeButton(*window)) != nullptr; }, 5));
    runMainLoopFor(0.3);
    click(*maximize);
    EXPECT_TRUE(runMainLoopUntil([&] { return !window->is_maximized(); }, 5));
}
