// The split view in the program's window, with real pointer and keys on the
// X server: the divider's resize cursor goes when the keyboard closes the
// split under a resting pointer, and a window closes with its split open.

#include "stores/BrowserStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class SplitViewWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool moves the pointer and types the keys";
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        for (const char* name : {"Alpha", "Bravo"})
            server.serve(std::string("/") + name, std::string("<title>") + name + "</title><body>" + name);
    }

    BrowserStore& store() { return content->store(); }

    Uuid open(const std::string& path) {
        auto id = store().newTab(*Url::parse(server.url(path))).id;
        EXPECT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, id); }, 20)) << path;
        return id;
    }

    LocalHttpServer server;
};

} // namespace

// Closed just as the window changes (the sidebar hidden): the panes' hosts
// are updated after the window has gone, and ask nothing of it.
TEST_F(SplitViewWindowTest, AWindowClosesWithItsSplitOpen) {
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = open("/Alpha");
    open("/Bravo");
    ASSERT_FALSE(HasFatalFailure());
    store().openSplitView(alpha);
    ASSERT_TRUE(named("split-pane-1", 10));
    content->toggleSidebar();
    closeWindow();
}

// The pointer rests on the divider: the resize cursor, until the keyboard
// closes the split under it.
TEST_F(SplitViewWindowTest, TheDividersCursorGoesWhenTheKeyboardClosesTheSplit) {
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid alpha = open("/Alpha");
    open("/Bravo");
    ASSERT_FALSE(HasFatalFailure());
    store().openSplitView(alpha);
    Gtk::Widget* divider = named("split-divider-0", 10);
    ASSERT_TRUE(divider);
    runMainLoopFor(0.3);
    const auto [x, y] = onScreen(*divider, divider->get_width() / 2.0, divider->get_height() / 2.0);
    xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x - 2) + " " +
            std::to_string(y) + " mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
            std::to_string(y));
    EXPECT_TRUE(runMainLoopUntil([&] { return pointerCursorName() == "col-resize"; }, 2))
        << pointerCursorName();
    xdotool("key ctrl+shift+minus");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().splitGroupTabIDs().empty(); }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return pointerCursorName() != "col-resize"; }, 2))
        << pointerCursorName();
}
