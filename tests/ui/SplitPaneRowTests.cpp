// Two real pages split side by side: the divider's drag stores the new
// proportions, and the find bar finds text in the active pane's page.

#include "models/LocalDevelopment.h"
#include "platform/Preferences.h"
#include "repositories/InMemoryWorkspaceRepository.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/FindBarModel.h"
#include "stores/PageStateModel.h"
#include "stores/TabDragModel.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/TestEnvironment.h"
#include "views/window/overlays/DeveloperToolbar.h"
#include "views/window/overlays/FindBarView.h"
#include "views/window/overlays/SplitDropSurface.h"
#include "views/window/split/SplitPaneRow.h"
#include "views/window/split/SplitPaneView.h"
#include "web/WebViewCoordinator.h"

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A new web view is not loading either, so the address is checked as well: without it, a view that
// has yet to start its first load would pass as loaded. A tab that has no web view counts as not
// loaded.
bool loaded(WebViewCoordinator& coordinator, const Uuid& id) {
    auto* view = coordinator.existingWebView(id);
    return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
}

// Two served pages in one store, split side by side.
struct TwoPageSplit {
    // The engine is handed over with std::move, so its raw pointer is taken first. From then on
    // the pointer is only borrowed and must not be used once the model and its store are gone.
    // Both paths are served before a tab asks for them.
    TwoPageSplit(const std::string& leftBody, const std::string& rightBody) {
        server.serve("/left", leftBody);
        server.serve("/right", rightBody);
        auto engine = std::make_shared<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                           Preferences::standard());
        coordinator = engine.get();
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>();
        collaborators.webCoordinator = std::move(engine);
        model = std::make_unique<BrowserWindowModel>(collaborators);
        store = &model->store();
        left = store->newTab(*Url::parse(server.url("/left")));
        right = store->newTab(*Url::parse(server.url("/right")));
        // The right tab was opened last and is the active one, so the left tab joins it. The group
        // then lists the right tab first, which is why tests look panes up by id or check the
        // order before they index.
        store->openSplitView(left.id);
    }

    // Members are destroyed in reverse order, so the server, declared first, outlives the model
    // whose pages load from it.
    LocalHttpServer server;
    WebViewCoordinator* coordinator = nullptr;
    std::unique_ptr<BrowserWindowModel> model;
    BrowserStore* store = nullptr;
    // Both tabs are copies taken when they were opened. Their ids stay good for lookups, but a
    // later title or load state has to be read from the store.
    BrowserTab left;
    BrowserTab right;
};

// The row has the window's width and both pages have loaded.
bool laidOutAndLoaded(views::SplitPaneRow& row, TwoPageSplit& split, int width) {
    // The width has to be settled before pane frames can be compared with exact numbers, and a
    // page may finish loading before or after that. One condition therefore waits for all three,
    // and false means the limit ran out.
    return runMainLoopUntil(
        [&] {
            return row.get_width() == width && loaded(*split.coordinator, split.left.id) &&
                   loaded(*split.coordinator, split.right.id);
        },
        20);
}

// Searches the row's direct children from the last one back and gives null when no divider stands
// there, as with a single pane. The row keeps ownership of the result.
Gtk::Widget* firstDivider(views::SplitPaneRow& row) {
    Gtk::Widget* divider = row.get_last_child();
    while (divider && divider->get_name() != "split-divider-0")
        divider = divider->get_prev_sibling();
    return divider;
}

} // namespace

TEST(SplitPaneRowInWindow, DividerDragStoresRatiosAndFindHighlightsAMatch) {
    TestEnvironment env;
    TwoPageSplit split("<p>left page</p>", "<p>the right page holds a needle</p>");
    WebViewCoordinator& coordinator = *split.coordinator;
    BrowserStore& store = *split.store;
    const BrowserTab& left = split.left;
    const BrowserTab& right = split.right;
    ASSERT_EQ(store.displayedSplitTabs().size(), 2u);

    // The window is declared before the overlay and the row, so it is destroyed after the widgets
    // it holds.
    Gtk::Window window;
    window.set_default_size(808, 600);
    Gtk::Overlay overlay;
    views::SplitPaneRow row(store, split.model->pageState(), coordinator);
    overlay.set_child(row);
    window.set_child(overlay);
    window.present();
    ASSERT_TRUE(laidOutAndLoaded(row, split, 808));
    // Both pages live in the row, one per pane.
    EXPECT_TRUE(
        gtk_widget_is_ancestor(GTK_WIDGET(coordinator.existingWebView(left.id)), GTK_WIDGET(row.gobj())));
    EXPECT_TRUE(
        gtk_widget_is_ancestor(GTK_WIDGET(coordinator.existingWebView(right.id)), GTK_WIDGET(row.gobj())));
    auto frames = row.paneFrames();
    ASSERT_EQ(frames.size(), 2u);
    // The 808 of width are two panes of 400 and a gap of 8 between them, so the second pane starts
    // at 408.
    EXPECT_EQ(frames[0].width, 400);
    EXPECT_EQ(frames[1].x, 408);

    // While dragged only the divider moves, and only as far as the minimum allows.
    auto* divider = firstDivider(row);
    ASSERT_NE(divider, nullptr);
    row.dividerDragChanged(0, 300);
    runMainLoopFor(0.05);
    // At rest the divider's left edge is at 397: the first pane's 400, plus 4 to the middle of the
    // gap, less 7. Of the 300 asked for only 240 are granted, since the second pane must keep 160
    // of its 400. The divider therefore stands at 637.
    EXPECT_EQ(divider->get_allocation().get_x(), 400 + 4 - 7 + 240);
    EXPECT_EQ(row.paneFrames()[0].width, 400);
    // Nothing may be stored during the drag. The store either has no ratios yet or still holds the
    // even split.
    EXPECT_TRUE(store.splitPaneRatios().empty() || store.splitPaneRatios()[0] == 0.5);
    row.dividerDragEnded(0, 300);
    ASSERT_EQ(store.splitPaneRatios().size(), 2u);
    // The same limit applies at the end of the drag: 400 + 240 = 640 of the 800 shared by the
    // panes is 0.8, and the remaining 160 is 0.2.
    EXPECT_NEAR(store.splitPaneRatios()[0], 0.8, 1e-9);
    EXPECT_NEAR(store.splitPaneRatios()[1], 0.2, 1e-9);
    ASSERT_TRUE(runMainLoopUntil([&] { return row.paneFrames()[0].width == 640; }, 5));

    // Typing the query searches the active pane's page.
    store.focusSplitTab(right.id);
    auto& findBar = split.model->findBar();
    views::FindBarView bar(findBar);
    overlay.add_overlay(bar);
    setField(findBar.isFindBarPresented, true);
    bool found = false;
    auto* finder = webkit_web_view_get_find_controller(coordinator.existingWebView(right.id));
    // Connected before the query is set, so that an early match is not missed. The handler writes
    // to a local variable through its data pointer and has to be disconnected before that variable
    // goes out of scope. The plus sign turns the lambda into a plain function pointer, which
    // G_CALLBACK can cast.
    gulong handler = g_signal_connect(
        finder, "found-text",
        G_CALLBACK(+[](WebKitFindController*, guint, gpointer data) { *static_cast<bool*>(data) = true; }),
        &found);
    setField(findBar.findQuery, "needle");
    EXPECT_TRUE(runMainLoopUntil([&] { return found; }, 10));
    EXPECT_STREQ(webkit_find_controller_get_search_text(finder), "needle");
    g_signal_handler_disconnect(finder, handler);
    window.hide();
}

// The cast passes over the dividers and keeps the panes in child order. The pointers are not
// owned. Comparing two such lists shows whether a pane was replaced, because a rebuilt one would
// be another object.
std::vector<views::SplitPaneView*> panesOf(views::SplitPaneRow& row) {
    std::vector<views::SplitPaneView*> panes;
    for (auto* child = row.get_first_child(); child; child = child->get_next_sibling())
        if (auto* pane = dynamic_cast<views::SplitPaneView*>(child))
            panes.push_back(pane);
    return panes;
}

// A pane follows its own tab where it stands: its loading pill and recovery
// page at once, new proportions with the next layout; a new title or the
// other tab's load rebuilds nothing.
TEST(SplitPaneRowInWindow, APaneFollowsItsTabInPlace) {
    TestEnvironment env;
    TwoPageSplit split("<p>left</p>", "<p>right</p>");
    BrowserStore& store = *split.store;
    const Uuid left = split.left.id;
    const Uuid right = split.right.id;
    Gtk::Window window;
    window.set_default_size(808, 600);
    views::SplitPaneRow row(store, split.model->pageState(), *split.coordinator);
    window.set_child(row);
    window.present();
    ASSERT_TRUE(laidOutAndLoaded(row, split, 808));
    runMainLoopFor(0.1);
    // Panes stand in the group's order, the active tab's first.
    const auto panes = panesOf(row);
    ASSERT_EQ(panes.size(), 2u);
    ASSERT_EQ(row.paneFrames()[0].width, 400);
    ASSERT_EQ(store.displayedSplitTabs()[0].id, right);
    views::SplitPaneView& rightPane = *panes[0];
    views::SplitPaneView& leftPane = *panes[1];

    // As the pages report, through the window's engine adapter.
    WebEngineStore& engine = *split.coordinator->engineStore();
    // No main loop runs between the change and the checks here, so the pill has to follow within
    // the call itself, and only in the pane whose tab is named.
    engine.setLoading(true, left);
    EXPECT_TRUE(leftPane.loadingPill().isLoading());
    EXPECT_FALSE(rightPane.loadingPill().isLoading());
    engine.setLoading(false, left);
    EXPECT_FALSE(leftPane.loadingPill().isLoading());
    // The rename has no check of its own. Its effect, like that of the load and the failure above
    // and below, is judged by the pane list compared at the end.
    engine.updateTabFromWebView(right, "Renamed", split.right.url, false, 1.0, false, false);

    split.model->pageState().reportWebContentTermination(right);
    EXPECT_TRUE(rightPane.showsRecovery());
    EXPECT_FALSE(leftPane.showsRecovery());
    split.model->pageState().clearLoadFailure(right);
    EXPECT_FALSE(rightPane.showsRecovery());

    store.commitSplitPaneRatios({0.25, 0.75});
    // A quarter of the 800 left beside the gap is 200. The right tab's pane comes first in the
    // group, so it takes the first ratio.
    EXPECT_TRUE(runMainLoopUntil([&] { return rightPane.get_width() == 200; }, 5));
    EXPECT_EQ(panesOf(row), panes);
    window.hide();
}

// GTK reports a drag's offsets in the dragged widget's coordinates. The
// divider moves with the pointer, so the offsets it is given shrink by how far
// it has moved already; the pane must still follow the pointer 1:1.
TEST(SplitPaneRowInWindow, DividerFollowsThePointerWhileItMoves) {
    TestEnvironment env;
    TwoPageSplit split("<p>left</p>", "<p>right</p>");
    WebViewCoordinator& coordinator = *split.coordinator;
    BrowserStore& store = *split.store;

    Gtk::Window window;
    window.set_default_size(808, 600);
    views::SplitPaneRow row(store, split.model->pageState(), coordinator);
    window.set_child(row);
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return row.get_width() == 808; }, 10));
    Gtk::Widget* divider = firstDivider(row);
    ASSERT_NE(divider, nullptr);
    GtkGesture* drag = nullptr;
    // The list of controllers is a new reference, and so is each item read from it, hence the two
    // kinds of unref. The gesture itself is kept without a reference and stays valid as long as
    // the divider holds it.
    GListModel* controllers = gtk_widget_observe_controllers(divider->gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !drag; ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_DRAG(controller))
            drag = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(drag, nullptr);

    auto dividerX = [&] { return divider->get_allocation().get_x(); };
    const int restingX = dividerX();
    ASSERT_EQ(restingX, 400 + 4 - 7);
    const double startX = 7, startY = 300;         // in the divider
    const double pointerStart = restingX + startX; // in the row
    // What GTK reports for the pointer at a row x: from the start point, in
    // the divider's coordinates as it lies now.
    auto moveTo = [&](double pointerX, const char* signal) {
        // With the pointer 40 on, at 444, the divider still lies at 397 and the offset is 40. At
        // 100 the divider has moved to 437, so the offset is 504 - 437 - 7 = 60, although the
        // pointer has gone 100 from its start.
        g_signal_emit_by_name(drag, signal, pointerX - dividerX() - startX, 0.0);
    };
    g_signal_emit_by_name(drag, "drag-begin", startX, startY);
    // The distances stay below the 240 at which the second pane reaches its minimum, so the limit
    // plays no part. The position is read straight after the signal, without running the main
    // loop.
    for (double distance : {40.0, 100.0, 160.0, 233.0}) {
        moveTo(pointerStart + distance, "drag-update");
        EXPECT_EQ(dividerX(), restingX + static_cast<int>(distance)) << distance;
    }
    // The divider has already caught up with the pointer, so this last offset is 0. The stored
    // ratio must still come from the whole way of 233: 633 / 800 = 0.79125.
    moveTo(pointerStart + 233, "drag-end");
    ASSERT_EQ(store.splitPaneRatios().size(), 2u);
    EXPECT_NEAR(store.splitPaneRatios()[0], (400.0 + 233) / 800, 1e-9);
    ASSERT_TRUE(runMainLoopUntil([&] { return row.paneFrames()[0].width == 633; }, 5));
    window.hide();
}

TEST(SplitDropSurfaceInWindow, SideDropsSplitAndADropThatChangesNothingIsRefused) {
    TestEnvironment env;
    BrowserStore::Collaborators collaborators;
    collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>();
    collaborators.webCoordinator =
        std::make_shared<WebViewCoordinator>(WebViewCoordinator::Privacy::normal, Preferences::standard());
    BrowserWindowModel model(collaborators);
    BrowserStore& store = model.store();
    TabDragModel& drag = model.tabDrag();
    // The test never waits for these pages to load, as only the tabs' ids and the state of the
    // split matter.
    BrowserTab a = store.newTab(*Url::parse("http://127.0.0.1:1/a"));
    BrowserTab b = store.newTab(*Url::parse("http://127.0.0.1:1/b"));
    store.createSpace({});
    BrowserTab elsewhere = store.newTab(*Url::parse("http://127.0.0.1:1/x"));
    store.switchToSpace(1);
    store.focusSplitTab(a.id);
    ASSERT_EQ(store.activeTabID(), a.id);

    Gtk::Window window;
    window.set_default_size(800, 600);
    views::SplitDropSurface surface(drag);
    window.set_child(surface);
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return surface.get_width() == 800; }, 10));

    // A tab of another Space finds a target, but splitting it changes nothing.
    drag.beginTabDrag(elsewhere.id);
    // Checked first so that the refusal below is known to come from a split that changes nothing,
    // and not from a missing target.
    ASSERT_EQ(store.splitDropTargetTabID(SplitTabDropSide::leading, elsewhere.id), a.id);
    EXPECT_FALSE(surface.performDrop(20, 300));
    EXPECT_FALSE(store.isSplitViewDisplayed());
    EXPECT_FALSE(drag.splitDropPreview().has_value());

    // The centre is no side; the trailing band splits the active tab.
    drag.beginTabDrag(b.id);
    // In a surface 800 wide, 400 is the middle and belongs to neither side, while 780 lies 20 from
    // the right edge, inside the trailing band.
    surface.updatePreview(400, 300);
    EXPECT_FALSE(drag.splitDropPreview().has_value());
    EXPECT_FALSE(surface.performDrop(400, 300));
    surface.updatePreview(780, 300);
    ASSERT_TRUE(drag.splitDropPreview().has_value());
    EXPECT_EQ(drag.splitDropPreview()->side, SplitTabDropSide::trailing);
    EXPECT_TRUE(surface.performDrop(780, 300));
    EXPECT_TRUE(store.isSplitViewDisplayed());
    // A drop on the trailing side puts the dragged tab after the active one.
    EXPECT_EQ(store.splitTabIDs(), (std::vector<Uuid>{a.id, b.id}));
    window.hide();
}

TEST(DeveloperToolbarInWindow, MenuChoicesAreStoredAndFollowedByTheBar) {
    TestEnvironment env;
    auto url = *Url::parse("http://localhost:5173/");
    bool developerMode = true;
    Gtk::Window window; // outlives the bar it holds
    views::DeveloperToolbar::Callbacks callbacks;
    callbacks.onSetDeveloperMode = [&](bool on) { developerMode = on; };
    views::DeveloperToolbar bar(Preferences::standard(), url, localDevelopmentDisplayText(url), false,
                                callbacks);
    window.set_child(bar);
    window.present();
    // Counts afresh on each call, looking exactly two levels down: the children of the bar's own
    // children whose name begins with the prefix. A control nested deeper would not be counted.
    auto buttons = [&] {
        int count = 0;
        for (auto* child = bar.get_first_child(); child; child = child->get_next_sibling())
            for (auto* control = child->get_first_child(); control; control = control->get_next_sibling())
                count += control->get_name().find("developer-control-") == 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(buttons(), 4);
    using K = DeveloperToolbarControlKind;
    // All four controls start out shown, so one toggle each hides them all. The empty choice is
    // stored as the word "none", not as an empty string.
    for (K kind : {K::copyURL, K::capturePage, K::siteInfo, K::splitView})
        bar.toggleControl(kind);
    EXPECT_EQ(Preferences::standard().string(DeveloperToolbarControlKinds::preferenceKey), "none");
    EXPECT_EQ(buttons(), 0);
    bar.resetControls();
    // A reset writes the full list out in order rather than leaving the preference unset.
    EXPECT_EQ(Preferences::standard().string(DeveloperToolbarControlKinds::preferenceKey),
              "copyURL,capturePage,siteInfo,splitView");
    EXPECT_EQ(buttons(), 4);
    bar.perform(K::siteInfo); // the popover opens over a live bar
    // The main loop has to run while the bar and its window still exist, so that the popover gets
    // its turn to open. Opening it must not call back to switch developer mode off.
    runMainLoopFor(0.05);
    EXPECT_TRUE(developerMode);
    window.hide();
}
