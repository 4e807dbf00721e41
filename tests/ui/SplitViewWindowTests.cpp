// The split view in the program's window, with real pointer and keys on the
// X server: a window closes with its split open.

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
