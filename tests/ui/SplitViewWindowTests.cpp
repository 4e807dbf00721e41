// The split view in the program's window, with real pointer and keys on the
// X server: the divider's resize cursor goes when the keyboard closes the
// split under a resting pointer, and a window closes with its split open.

#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "support/ClosedPort.h"
#include "support/ConnectionReset.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/ApplicationWindowTest.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/DrawnLooks.h"
#include "uisupport/PageScriptValue.h"
#include "views/ui/TabRecoveryView.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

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
            server.serve(std::string("/") + name, std::string("<title>") + name + "</title><body>" + name +
                                                      "<p><input id=field style='width:90%'></p>");
    }

    BrowserStore& store() { return content->store(); }

    Uuid open(const std::string& path) {
        auto id = store().newTab(*Url::parse(server.url(path))).id;
        EXPECT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, id); }, 20)) << path;
        return id;
    }

    // The window with its two pages split side by side.
    void openSplitOfTwo() {
        openWindow(1200, 800);
        if (HasFatalFailure() || IsSkipped())
            return;
        const Uuid alpha = open("/Alpha");
        open("/Bravo");
        ASSERT_FALSE(HasFatalFailure());
        store().openSplitView(alpha);
    }

    // The split of two once both panes show, its tabs in pane order.
    std::vector<Uuid> openShownSplitOfTwo() {
        openSplitOfTwo();
        if (HasFatalFailure() || IsSkipped())
            return {};
        EXPECT_TRUE(named("split-pane-1", 10));
        const auto group = store().splitTabIDs();
        EXPECT_EQ(group.size(), 2u);
        runMainLoopFor(0.5);
        return group;
    }

    // The window with a page that failed to load split beside Alpha, first.
    Uuid openFailedSplit() {
        openWindow(1200, 800);
        if (HasFatalFailure() || IsSkipped())
            return {};
        const Uuid alpha = open("/Alpha");
        const Uuid failing =
            store().newTab(*Url::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/")).id;
        auto& pages = content->windowModel().pageState();
        EXPECT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(failing).has_value(); }, 20));
        store().openSplitView(alpha);
        EXPECT_TRUE(named("split-pane-1", 10));
        return failing;
    }

    // Every request for /reset is answered by a reset connection, so the page
    // fails each time; the count of those requests.
    const int& serveResets() {
        static int requests = 0;
        requests = 0;
        soup_server_add_handler(
            server.server(), "/reset",
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                ++requests;
                orvane::testing::resetConnection(message);
            },
            nullptr, nullptr);
        return requests;
    }

    // Where the sidebar ends in window coordinates; 0 without a sidebar.
    double sidebarEdge() {
        auto* sidebar = named("sidebar-view");
        double x = 0, y = 0;
        if (!sidebar || !sidebar->translate_coordinates(*window, 0, 0, x, y))
            return 0;
        return x + sidebar->get_width();
    }

    LocalHttpServer server;
};

} // namespace

// Closed just as the window changes (the sidebar hidden): the panes' hosts
// are updated after the window has gone, and ask nothing of it.
TEST_F(SplitViewWindowTest, AWindowClosesWithItsSplitOpen) {
    openSplitOfTwo();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("split-pane-1", 10));
    content->toggleSidebar();
    closeWindow();
}

// The pointer rests on the divider: the resize cursor, until the keyboard
// closes the split under it.
TEST_F(SplitViewWindowTest, TheDividersCursorGoesWhenTheKeyboardClosesTheSplit) {
    openSplitOfTwo();
    if (HasFatalFailure() || IsSkipped())
        return;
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

// A narrow first pane beside the sidebar: its pill sits over the part of the
// pane that shows, where the pointer finds it.
TEST_F(SplitViewWindowTest, TheFirstPanesPillStandsBesideTheSidebarAndUnsplitsIt) {
    openSplitOfTwo();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("split-pane-1", 10));
    const Uuid first = store().splitTabIDs().front();
    store().commitSplitPaneRatios({0.2, 0.8});
    runMainLoopFor(0.4);
    const double sidebarEnd = sidebarEdge();
    ASSERT_GT(sidebarEnd, 0);

    Gtk::Widget* unsplit = named("split-pane-unsplit-0");
    ASSERT_TRUE(unsplit);
    double x = 0, y = 0;
    ASSERT_TRUE(unsplit->translate_coordinates(*window, 0, 0, x, y));
    EXPECT_GT(x, sidebarEnd) << "the pill lies under the sidebar";
    auto* picked = window->pick(x + unsplit->get_width() / 2.0, y + unsplit->get_height() / 2.0);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked == unsplit || picked->is_ancestor(*unsplit)) << picked->get_name();

    // The pointer over the pane reveals the pill; its unsplit button takes the click.
    auto* pane = named("split-pane-0");
    ASSERT_TRUE(pane);
    const auto [px, py] = onScreen(*pane, pane->get_width() - 20.0, pane->get_height() / 2.0);
    xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(px) + " " +
            std::to_string(py));
    click(*named("split-pane-unsplit-0"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().splitGroupTabIDs().empty(); }, 5));
    EXPECT_EQ(store().activeTabID(), std::optional<Uuid>(first));
}

// A failed pane sent to another address that fails otherwise tells the new
// failure: it kept the first one's title, host and message.
TEST_F(SplitViewWindowTest, AFailedPaneShowsItsNewFailure) {
    const Uuid failing = openFailedSplit();
    if (HasFatalFailure() || IsSkipped())
        return;
    auto shownTitle = [&] {
        auto* recovery = dynamic_cast<views::TabRecoveryView*>(named("tab-recovery-view"));
        return recovery ? std::string(recovery->titleLabel().get_text()) : std::string();
    };
    ASSERT_EQ(shownTitle(), "Can't Open This Page");
    auto& pages = content->windowModel().pageState();
    store().switchTab(failing);
    store().navigateActiveTab("http://unreachable.invalid/");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return pages.loadFailure(failing) &&
                   pages.loadFailure(failing)->kind == TabLoadFailure::Kind::dnsFailure;
        },
        20));
    EXPECT_TRUE(runMainLoopUntil([&] { return shownTitle() == "Server Not Found"; }, 5)) << shownTitle();
    auto* recovery = dynamic_cast<views::TabRecoveryView*>(named("tab-recovery-view"));
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->hostLabel().get_text(), "unreachable.invalid");
}

// A failed page in the first pane shows its recovery page in the part of the
// pane beside the sidebar, not centred under it.
TEST_F(SplitViewWindowTest, AFailedPaneCentresItsRecoveryPageBesideTheSidebar) {
    const Uuid failing = openFailedSplit();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_EQ(store().splitTabIDs().front(), failing);
    store().commitSplitPaneRatios({0.5, 0.5});
    runMainLoopFor(0.4);

    const double sidebarEnd = sidebarEdge();
    ASSERT_GT(sidebarEnd, 0);
    auto* recovery = named("tab-recovery-view");
    ASSERT_TRUE(recovery);
    auto* pane = recovery->get_parent();
    ASSERT_TRUE(pane);
    double paneX = 0, paneY = 0, x = 0, y = 0;
    ASSERT_TRUE(pane->translate_coordinates(*window, 0, 0, paneX, paneY));
    ASSERT_LT(paneX, sidebarEnd) << "the first pane no longer reaches under the sidebar";
    ASSERT_TRUE(recovery->translate_coordinates(*window, 0, 0, x, y));
    EXPECT_GE(x + 1, sidebarEnd) << "the recovery page starts under the sidebar";
    EXPECT_LE(x + recovery->get_width(), paneX + pane->get_width() + 1);
    EXPECT_GT(recovery->get_width(), 0);
}

// A failed page in a pane made as narrow as a divider lets it: its recovery
// page's title and button lie inside the pane, not cut off at its edges.
TEST_F(SplitViewWindowTest, ANarrowFailedPaneShowsItsWholeRecoveryPage) {
    const Uuid failing = openFailedSplit();
    if (HasFatalFailure() || IsSkipped())
        return;
    store().moveSplitPane(0, 1);
    ASSERT_EQ(store().splitTabIDs().back(), failing);
    runMainLoopFor(0.4);
    auto* pane = named("split-pane-1");
    ASSERT_TRUE(pane);
    auto* recovery = dynamic_cast<views::TabRecoveryView*>(named("tab-recovery-view"));
    ASSERT_TRUE(recovery);
    auto* label = dynamic_cast<Gtk::Label*>(recovery->retryButton().get_child());
    ASSERT_TRUE(label);
    // In a pane of half the window, the title and the button read on one line each.
    EXPECT_EQ(recovery->titleLabel().get_layout()->get_line_count(), 1);
    EXPECT_EQ(label->get_layout()->get_line_count(), 1);
    // The divider stops a pane at 160 points.
    const double total = pane->get_width() + named("split-pane-0")->get_width() - sidebarEdge();
    store().commitSplitPaneRatios({total - 160, 160});
    runMainLoopFor(0.6);
    ASSERT_NEAR(pane->get_width(), 160, 4);

    double paneX = 0, paneY = 0;
    ASSERT_TRUE(pane->translate_coordinates(*window, 0, 0, paneX, paneY));
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{
             &recovery->titleLabel(), &recovery->retryButton(), &recovery->guidanceLabel()}) {
        SCOPED_TRACE(part->get_name() + " " + G_OBJECT_TYPE_NAME(part->gobj()));
        double x = 0, y = 0;
        ASSERT_TRUE(part->translate_coordinates(*window, 0, 0, x, y));
        EXPECT_GE(x + 1, paneX) << "cut off at the pane's start";
        EXPECT_LE(x + part->get_width(), paneX + pane->get_width() + 1) << "cut off at the pane's end";
    }
    // The button's words all show, on as many lines as they need.
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    label->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
    EXPECT_LE(minimum, label->get_width()) << "the button's title is cut";
}

// A click on the recovery page, off its button, and then Return: the page is
// asked for again, as the default button promises.
TEST_F(SplitViewWindowTest, ReturnAfterAClickOnTheRecoveryPageRetries) {
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    const int& requests = serveResets();
    const Uuid failing = store().newTab(*Url::parse(server.url("/reset"))).id;
    auto& pages = content->windowModel().pageState();
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(failing).has_value(); }, 20));
    auto* recovery = named("single-tab-recovery", 10);
    ASSERT_TRUE(recovery);
    runMainLoopFor(0.5);
    const int before = requests;
    click(*recovery, std::make_pair(40.0, 40.0));
    xdotool("key Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return requests > before; }, 5)) << "Return retried nothing";
    runMainLoopFor(0.5);
    EXPECT_EQ(requests, before + 1) << "one Return, one retry";
}

// Return on an error page that came up where a page had the keyboard, in
// place and after a switch to its tab, asks for the page again: the keys went
// on to the page hidden under it.
TEST_F(SplitViewWindowTest, ReturnRetriesAnErrorPageThatTookAPagesPlace) {
    openWindow(1200, 800);
    if (HasFatalFailure() || IsSkipped())
        return;
    const int& requests = serveResets();
    const Uuid alpha = open("/Alpha");
    ASSERT_FALSE(HasFatalFailure());
    auto* page = GTK_WIDGET(content->coordinator().existingWebView(alpha));
    ASSERT_TRUE(page);
    click(*Glib::wrap(page), std::make_pair(40.0, 200.0));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(page); }, 5));
    auto& pages = content->windowModel().pageState();
    auto returnRetries = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(named("single-tab-recovery", 10));
        runMainLoopFor(0.5);
        const int before = requests;
        xdotool("key Return");
        EXPECT_TRUE(runMainLoopUntil([&] { return requests > before; }, 5)) << "Return retried nothing";
    };
    const Uuid failing = store().newTab(*Url::parse(server.url("/reset"))).id;
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.loadFailure(failing).has_value(); }, 20));
    returnRetries("failed in place");
    store().switchTab(alpha);
    ASSERT_TRUE(runMainLoopUntil([&] { return showsLoadedTab(*content, alpha); }, 10));
    Glib::wrap(page)->grab_focus();
    store().switchTab(failing);
    returnRetries("after a switch to its tab");
}

// Each Space shows a split of its own; the Spaces change under a pointer
// resting on a pane, first on the left pane and then on the right one, so
// that whichever pane goes last is the hovered one.
TEST_F(SplitViewWindowTest, SpacesChangeUnderAPointerRestingOnAPane) {
    openSplitOfTwo();
    if (HasFatalFailure() || IsSkipped())
        return;
    const Uuid home = store().activeSpaceID();
    store().createSpace(BrowserStore::SpaceDesign{.name = "Errands", .symbolName = "leaf"});
    const Uuid errands = store().activeSpaceID();
    ASSERT_NE(errands, home);
    const Uuid charlie = open("/Alpha");
    open("/Bravo");
    ASSERT_FALSE(HasFatalFailure());
    store().openSplitView(charlie);
    ASSERT_TRUE(named("split-pane-1", 10));

    for (const std::string pane : {"split-pane-0", "split-pane-1"}) {
        SCOPED_TRACE(pane);
        for (int round = 0; round < 2; ++round) {
            runMainLoopFor(0.3);
            auto* host = named(pane, 10);
            ASSERT_TRUE(host);
            const auto [x, y] = onScreen(*host, host->get_width() / 2.0, host->get_height() / 2.0);
            xdotool("mousemove --window " + std::to_string(xid) + " " + std::to_string(x - 3) + " " +
                    std::to_string(y) + " mousemove --window " + std::to_string(xid) + " " +
                    std::to_string(x) + " " + std::to_string(y));
            const Uuid from = store().activeSpaceID();
            xdotool(from == errands ? "key shift+ctrl+Page_Up" : "key shift+ctrl+Page_Down");
            ASSERT_TRUE(runMainLoopUntil([&] { return store().activeSpaceID() != from; }, 5));
            EXPECT_TRUE(runMainLoopUntil([&] { return store().isSplitViewDisplayed(); }, 5));
        }
    }
}

// Typing in one pane, then making the other pane active from its chip in the
// sidebar: the next keys go to the pane now active, not to the one left.
TEST_F(SplitViewWindowTest, TheKeysFollowAPaneMadeActiveFromItsChip) {
    const auto group = openShownSplitOfTwo();
    if (HasFatalFailure() || IsSkipped() || group.size() != 2)
        return;
    auto view = [&](const Uuid& id) { return content->coordinator().existingWebView(id); };
    auto field = [&](const Uuid& id) {
        return pageValue(view(id), "document.getElementById('field').value").value_or("?");
    };
    auto* first = named("split-pane-0");
    ASSERT_TRUE(first);
    // The field sits below the page's one line of text, near the pane's top.
    for (double y : {40.0, 50.0, 60.0}) {
        click(*first, std::make_pair(first->get_width() / 2.0, y));
        if (pageValue(view(group[0]), "document.activeElement.id").value_or("") == "field")
            break;
    }
    ASSERT_EQ(pageValue(view(group[0]), "document.activeElement.id").value_or(""), "field");
    xdotool("type ab");
    ASSERT_TRUE(runMainLoopUntil([&] { return field(group[0]) == "ab"; }, 5)) << field(group[0]);

    const auto second = store().tab(group[1]);
    ASSERT_TRUE(second);
    clickOn("split-chip-" + std::string(second->title == "Alpha" ? "alpha" : "bravo"));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeTabID() == std::optional<Uuid>(group[1]); }, 5));
    runMainLoopFor(0.3);
    xdotool("type cd");
    runMainLoopFor(0.5);
    EXPECT_EQ(field(group[0]), "ab") << "the keys stayed in the pane left";
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gobj()));
    EXPECT_TRUE(focus && (focus == GTK_WIDGET(view(group[1])) ||
                          gtk_widget_is_ancestor(focus, GTK_WIDGET(view(group[1])))))
        << "the pane made active has not the keys";
}

// A page of a split brought full screen (a video's full-screen button) has
// the window to itself, as a page alone does; the split comes back after.
TEST_F(SplitViewWindowTest, APaneBroughtFullScreenFillsTheWindowAlone) {
    const auto group = openShownSplitOfTwo();
    if (HasFatalFailure() || IsSkipped() || group.size() != 2)
        return;
    auto* shown = content->coordinator().existingWebView(group[0]);
    auto* other = content->coordinator().existingWebView(group[1]);
    ASSERT_TRUE(shown && other);
    const int splitWidth = gtk_widget_get_width(GTK_WIDGET(shown));
    ASSERT_LT(splitWidth, window->get_width() * 3 / 4);

    pageValue(shown, "document.documentElement.requestFullscreen(); 'asked'");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageValue(shown, "String(document.fullscreenElement !== null)") == "true"; }, 10));
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return gtk_widget_get_width(GTK_WIDGET(shown)) >= window->get_width() - 1 &&
                   !gtk_widget_get_mapped(GTK_WIDGET(other));
        },
        10))
        << gtk_widget_get_width(GTK_WIDGET(shown)) << " of " << window->get_width();
    auto* pill = named("split-pane-grip-0");
    EXPECT_TRUE(!pill || !pill->is_drawable()) << "the pane's pill lies over the full-screen page";

    pageValue(shown, "document.exitFullscreen(); 'left'");
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return gtk_widget_get_mapped(GTK_WIDGET(other)) &&
                   gtk_widget_get_width(GTK_WIDGET(shown)) < window->get_width() * 3 / 4;
        },
        10))
        << gtk_widget_get_width(GTK_WIDGET(shown));
    EXPECT_EQ(store().splitTabIDs(), group);
}

// The active pane is outlined also while it shows a recovery page, which had
// covered the outline: the pane's edge differs as it becomes active.
TEST_F(SplitViewWindowTest, AnActiveFailedPaneKeepsItsOutline) {
    const Uuid failing = openFailedSplit();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(named("tab-recovery-view", 10));
    auto* recovery = named("tab-recovery-view");
    auto* pane = recovery->get_parent();
    ASSERT_TRUE(pane);
    const Uuid other = store().splitTabIDs().back();
    auto edge = [&] {
        runMainLoopFor(0.5);
        const Shot shot = drawnShot(*pane);
        std::vector<std::array<double, 3>> column;
        for (int y = shot.height / 4; y < shot.height * 3 / 4; y += 20)
            for (int x = shot.width - 4; x < shot.width; ++x)
                column.push_back(shot.rgb(x, y));
        return column;
    };
    store().focusSplitTab(other);
    const auto inactive = edge();
    store().focusSplitTab(failing);
    ASSERT_EQ(store().activeTabID(), std::optional<Uuid>(failing));
    const auto active = edge();
    ASSERT_EQ(active.size(), inactive.size());
    ASSERT_FALSE(active.empty());
    double largest = 0;
    for (std::size_t i = 0; i < active.size(); ++i)
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(active[i][c] - inactive[i][c]));
    EXPECT_GT(largest, 0.05) << "the active pane's edge looks as the inactive one's";
}

// Ctrl with the wheel zooms the page under the pointer a step a notch, also
// in the pane that is not the active one; the wheel alone zooms nothing.
TEST_F(SplitViewWindowTest, ControlWheelZoomsThePageUnderThePointer) {
    const auto group = openShownSplitOfTwo();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_EQ(group.size(), 2u);
    const Uuid active = *store().activeTabID();
    const Uuid other = group[0] == active ? group[1] : group[0];
    auto& coordinator = content->coordinator();
    Gtk::Widget* page = Glib::wrap(GTK_WIDGET(coordinator.existingWebView(other)));
    ASSERT_TRUE(page);
    const auto [x, y] = onScreen(*page, page->get_width() / 2.0, page->get_height() / 2.0);
    const std::string over =
        "mousemove --window " + std::to_string(xid) + " " + std::to_string(x) + " " + std::to_string(y) + " ";
    auto zoomIs = [&](const Uuid& tab, double zoom) {
        return runMainLoopUntil([&] { return std::abs(coordinator.pageZoom(tab) - zoom) < 1e-6; }, 5);
    };

    xdotool(over + "keydown ctrl click 4 keyup ctrl");
    EXPECT_TRUE(zoomIs(other, 1.1)) << coordinator.pageZoom(other);
    xdotool(over + "keydown ctrl click --repeat 3 --delay 80 5 keyup ctrl");
    EXPECT_TRUE(zoomIs(other, 0.8)) << coordinator.pageZoom(other);
    xdotool(over + "click --repeat 2 --delay 80 4");
    runMainLoopFor(0.5);
    EXPECT_DOUBLE_EQ(coordinator.pageZoom(other), 0.8);
    EXPECT_DOUBLE_EQ(coordinator.pageZoom(active), 1.0);
}
