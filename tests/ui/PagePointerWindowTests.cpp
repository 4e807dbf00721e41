// Clicks on a page in the program's window, with real pointer input on the X
// server: a link under the pointer shows its address in the window's pill,
// and a click on it reaches the page whole, also after the page printed.

#include "stores/BrowserStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/PageScriptValue.h"
#include "uisupport/PrintDialog.h"
#include "uisupport/WidgetSearch.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr unsigned buttonMasks = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;

class PagePointerWindowTest : public ApplicationWindowTest {
protected:
    void SetUp() override {
        if (!hasXdotool())
            GTEST_SKIP() << "xdotool clicks the page";
        skipFirstRun(env);
        env.setVariable("ORVANE_UI_TESTING_FIXTURE", "split-view");
        // The link covers the page; each whole click counts, and so does each press.
        server.serve("/links",
                     "<title>Links</title><body style='margin:0'>"
                     "<a href='#' style='position:fixed;inset:0;display:block' "
                     "onclick='window.clicks=(window.clicks||0)+1;return false'>Go</a>"
                     "<script>addEventListener('mousedown',()=>window.presses=(window.presses||0)+1,"
                     "true)</script>");
        openWindow();
    }

    void TearDown() override {
        if (madeUp)
            gdk_event_unref(madeUp);
        ApplicationWindowTest::TearDown();
    }

    BrowserStore& store() { return content->store(); }

    std::string pageNumber(WebKitWebView* view, const std::string& name) {
        return pageValue(view, "String(window." + name + "||0)").value_or("none");
    }

    // The page of links in a new tab, loaded and settled; null when it never loads.
    WebKitWebView* openLinks() {
        const auto id = store().newTab(*Url::parse(server.url("/links"))).id;
        if (!runMainLoopUntil([&] { return showsLoadedTab(*content, id); }, 20))
            return nullptr;
        runMainLoopFor(0.5);
        return content->coordinator().existingWebView(id);
    }

    // The xdotool words that put the pointer in the middle of the page.
    std::string overThePage(WebKitWebView* view) {
        auto& page = *Glib::wrap(GTK_WIDGET(view));
        const auto [x, y] = onScreen(page, page.get_width() / 2.0, page.get_height() / 2.0);
        return "mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " +
               std::to_string(y);
    }

    bool pillShown() {
        auto* pill = findNamed(*content, "link-hover-pill");
        return pill && pill->get_mapped();
    }

    // Keeps the last motion GDK made up with no button down, and on each
    // press puts it in the queue again when `replay` is set: what GDK makes up
    // when its query of the pointer comes after the button was let go.
    void watchEvents() {
        auto* events = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
        static auto seen =
            +[](GtkEventControllerLegacy*, GdkEvent* event, PagePointerWindowTest* test) -> gboolean {
            const auto type = gdk_event_get_event_type(event);
            if (type == GDK_MOTION_NOTIFY && gdk_event_get_time(event) == GDK_CURRENT_TIME &&
                !(gdk_event_get_modifier_state(event) & buttonMasks) && event != test->madeUp) {
                if (test->madeUp)
                    gdk_event_unref(test->madeUp);
                test->madeUp = gdk_event_ref(event);
            }
            if (type == GDK_BUTTON_PRESS && test->replay && test->madeUp) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                gdk_display_put_event(gdk_event_get_display(event), test->madeUp);
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
            return false;
        };
        g_signal_connect(events, "event", G_CALLBACK(seen), this);
        gtk_widget_add_controller(GTK_WIDGET(window->gobj()), events);
    }

    LocalHttpServer server;
    GdkEvent* madeUp = nullptr;
    bool replay = false;
};

} // namespace

// The button is let go while the window still handles the press: the motion
// GDK makes up meanwhile says no button is down. The page still gets the
// click whole, and a plain click after it too.
TEST_F(PagePointerWindowTest, AClickOnAHoveredLinkReachesThePageWholeWhenGdkThinksTheButtonIsUp) {
    if (HasFatalFailure() || IsSkipped())
        return;
    watchEvents();
    auto* view = openLinks();
    ASSERT_TRUE(view);

    xdotool(overThePage(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return pillShown(); }, 5)) << "the link's address is not shown";
    // GDK makes up a motion after a click, with the button up by then: the
    // one that will come between the next press and its release.
    xdotool("click 1");
    ASSERT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "clicks") == "1"; }, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return madeUp != nullptr; }, 5)) << "GDK made up no motion";

    replay = true;
    xdotool("mousedown 1");
    ASSERT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "presses") == "2"; }, 5));
    replay = false;
    xdotool("mouseup 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "clicks") == "2"; }, 3))
        << "the press reached the page without its release";

    xdotool("click 1");
    EXPECT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "clicks") == "3"; }, 3));
}

// A page that printed through its own print() takes clicks and draws as
// before: the click after the print reaches it.
TEST_F(PagePointerWindowTest, APagePrintedThroughItsOwnPrintCallTakesTheNextClick) {
    if (HasFatalFailure() || IsSkipped())
        return;
    auto* view = openLinks();
    ASSERT_TRUE(view);
    const std::string click = overThePage(view) + " click 1";
    xdotool(click);
    ASSERT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "clicks") == "1"; }, 5));

    const auto printed = env.root() / "links.pdf";
    EXPECT_EQ(pageValue(view, "print(); 'asked'"), "asked");
    ASSERT_TRUE(runMainLoopUntil([] { return openPrintDialog() != nullptr; }, 15));
    ASSERT_TRUE(printToFile(openPrintDialog(), printed));
    ASSERT_TRUE(runMainLoopUntil([&] { return startsAsPDF(printed) && !openPrintDialog(); }, 30));
    runMainLoopFor(0.5);

    xdotool(click);
    EXPECT_TRUE(runMainLoopUntil([&] { return pageNumber(view, "clicks") == "2"; }, 5))
        << "the page took no click after it printed";
}
