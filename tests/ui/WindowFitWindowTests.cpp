// The program's window at the least width it takes: what opens inside it
// makes room within the window rather than widening it past the screen.

#include "services/window/WindowFrameAutosave.h"
#include "stores/BrowserStore.h"
#include "stores/PageStateModel.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "views/WindowInteractionConfigurator.h"
#include "views/window/ContentView.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class WindowFitWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool presses the keys";
        skipFirstRun(env);
        server.serve("/", "<title>Local</title><p>A page of one's own.</p>");
    }

    LocalHttpServer server;
};

} // namespace

// The assistant at its widest beside the docked sidebar leaves a page less
// room than it asks for: the window keeps its width, with the panel and its
// close button inside it, on a page that shows the developer toolbar and on
// the welcome page alike.
TEST_F(WindowFitWindowTest, TheWidestAssistantBesideAPageKeepsTheWindowItsWidth) {
    constexpr int width = views::WindowInteractionConfigurator::minimumWidth;
    openWindow(width, 640);
    if (HasFatalFailure() || IsSkipped())
        return;
    for (const std::string& address : {server.url("/"), std::string("orvane://welcome")}) {
        SCOPED_TRACE(address);
        BrowserStore& store = content->store();
        const auto id = store.newTab(*Url::parse(address)).id;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto active = store.activeTab();
                return active && active->id == id && !content->windowModel().pageState().isLoading(id);
            },
            20));
        runMainLoopFor(0.5);
        const int before = window->get_width();
        content->setAISidebarWidth(720);
        xdotool("key ctrl+e");
        Gtk::Widget* close = named("agent-close-button");
        ASSERT_TRUE(close) << "the panel did not open";
        runMainLoopFor(0.5);
        EXPECT_EQ(window->get_width(), before) << "the window grew";
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(close->gobj(), GTK_WIDGET(window->gobj()), &bounds));
        EXPECT_LE(bounds.origin.x + bounds.size.width, width)
            << "the panel's close button lies past the window";
        xdotool("key ctrl+e");
        ASSERT_TRUE(runMainLoopUntil([&] { return !close->get_mapped(); }, 5));
    }
}

// A frame saved on a larger monitor is brought down to this one's, and one
// that fits stays as it was saved.
TEST_F(WindowFitWindowTest, AFrameSavedOnALargerMonitorFitsThisOne) {
    Gtk::Window probe;
    const auto area = views::WindowInteractionConfigurator::initialWindowFrame(probe);
    ASSERT_GT(area.width, 700);
    ASSERT_GT(area.height, 500);
    struct Case {
        SavedWindowFrame saved;
        int width, height;
    };
    for (const Case& c :
         {Case{{area.width + 600, area.height + 400, false}, area.width, area.height},
          Case{{area.width - 100, area.height - 100, false}, area.width - 100, area.height - 100}}) {
        SCOPED_TRACE(c.saved.width);
        const std::string name = "Orvane.BrowserWindow.fit-" + std::to_string(c.saved.width);
        WindowFrameAutosave::save(name, c.saved);
        Gtk::Window window;
        views::WindowInteractionConfigurator configurator;
        configurator.configure(&window, name, false);
        int width = 0, height = 0;
        window.get_default_size(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}
