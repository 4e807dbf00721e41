/*
 * Drives the mini player through a real BrowserStore with a recording engine, feeding it page
 * media reports and tab switches. Reports decide which tab is the media controller; leaving that
 * tab can make it float, and returning to it may wait for an engine snapshot and a closing morph.
 * The first test chains reports on one store, the second runs separate sequences on fresh stores,
 * and the last looks at the summon recorded when the controller is left. Engine calls are cleared
 * after setup so that the expected commands belong to the steps under test.
 */
#include "stores/MiniPlayerModel.h"
#include "stores/TabSwitcherModel.h"
#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

class BrowserStoreMediaTest : public EnvironmentTest {};

// Builds a report with a fixed position of 3 in a duration of 60, since no test here depends on
// those. Leaving out the frame models a page report that carries none, which must not erase a
// frame the store already has.
TabMediaState report(bool hasMedia, bool isPlaying, bool eligible, std::optional<Rect> frame = std::nullopt) {
    return TabMediaState{.hasMedia = hasMedia,
                         .isPlaying = isPlaying,
                         .isMiniPlayerEligible = eligible,
                         .currentTime = 3,
                         .duration = 60,
                         .pageVideoFrame = frame};
}

// Each step is one page report; the expectations are the store's media fields after it.
TEST_F(BrowserStoreMediaTest, ReportsKeepMediaStatesAndChooseTheController) {
    WorkspaceBuilder w;
    w.space("Home");
    w.tab("Home", "a", {.sortOrder = 0});
    w.tab("Home", "b", {.sortOrder = 1});
    w.activate("Home", "a");
    // The workspace must be complete before this, because the harness is built from its state. Tab
    // ids are then looked up by title.
    StoreHarness h(w.state);
    BrowserStore& store = *h.store;
    const Uuid a = h.idOf("a"), b = h.idOf("b");
    const Rect frame{10, 20, 640, 360};

    // The steps run in order on one store, so each starts from what the earlier ones left;
    // reordering them changes what they test. retainedBefore, when present, is written to the
    // model before the report, and detached lists the tabs whose web view that single report
    // detaches.
    struct Step {
        const char* name;
        Uuid tab;
        TabMediaState state;
        std::optional<Uuid> retainedBefore;
        std::set<Uuid> withMedia;
        std::optional<Uuid> controller;
        std::vector<Uuid> detached;
    };
    // The controller goes none, a, a, b, b, b, b, none. Tab a playing on does not take control
    // back from b, because b started later. At the end b loses its video and a still has media,
    // yet a is paused, so no tab inherits control.
    const Step steps[] = {
        {"a silent page leaves no entry", a, report(false, false, false), {}, {}, {}, {}},
        {"a playing video makes its tab the controller", a, report(true, true, true, frame), {}, {a}, a, {}},
        {"a report without a frame keeps the last one", a, report(true, true, true), {}, {a}, a, {}},
        {"another playing tab takes over; the old one leaves the mini player",
         b,
         report(true, true, true),
         {},
         {a, b},
         b,
         {a}},
        {"the old controller playing on since before leaves it with the one that started last",
         a,
         report(true, true, true),
         {},
         {a, b},
         b,
         {}},
        {"a paused other tab never touches the controller", a, report(true, false, true), {}, {a, b}, b, {}},
        {"the retained paused controller stays", b, report(true, false, true), b, {a, b}, b, {}},
        {"the controller losing its video ends it", b, report(false, false, false), {}, {a}, {}, {b}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Marks b as paused on purpose, which lets its paused report leave it in control. An empty
        // value writes nothing and does not reset the field, so the mark from the seventh step is
        // still there when the eighth begins.
        if (step.retainedBefore)
            setField(h.window->miniPlayer().retainedPausedMiniPlayerTabID, step.retainedBefore);
        // Without this, detach calls from earlier steps would be counted again in the detached
        // check.
        h.engine->clearCalls();
        h.window->miniPlayer().reportMedia(step.tab, step.state);
        // Collected into an ordered set so that the comparison does not depend on how the model
        // orders its map.
        std::set<Uuid> withMedia;
        for (const auto& [id, state] : h.window->miniPlayer().mediaStates())
            withMedia.insert(id);
        EXPECT_EQ(withMedia, step.withMedia);
        EXPECT_EQ(h.window->miniPlayer().mediaControllerTabID(), step.controller);
        std::vector<Uuid> detached;
        for (const auto& call : h.engine->callsNamed("detachMiniPlayerWebView"))
            detached.push_back(call.id);
        EXPECT_EQ(detached, step.detached);
    }
    // Only the second step gave a frame for a; the later reports for a, playing and paused, came
    // without one.
    EXPECT_EQ(h.window->miniPlayer().mediaStates().at(a).pageVideoFrame, frame)
        << "the first report's frame is kept";
    // The mark set in the seventh step must go when b's video ends, or it would name a tab that is
    // no longer the controller.
    EXPECT_EQ(h.window->miniPlayer().retainedPausedMiniPlayerTabID(), std::nullopt);

    // A closed tab's late report is dropped.
    store.closeTab(a);
    // The report claims an eligible playing video, so it would make an open tab the controller.
    // Here it must create neither a media entry nor a controller.
    h.window->miniPlayer().reportMedia(a, report(true, true, true));
    EXPECT_FALSE(h.window->miniPlayer().mediaStates().contains(a));
    EXPECT_EQ(h.window->miniPlayer().mediaControllerTabID(), std::nullopt);
}

// The media commands the store sent to the engine, as "name:tab" in order.
std::vector<std::string> mediaCalls(StoreHarness& h) {
    // Restricts the log to these commands, so other engine traffic such as requestMediaState can't
    // upset the expected lists. A command's argument is read from the call's url field and follows
    // a space, as in "seekMediaBy:a -15"; commands without one end at the tab title.
    static const std::set<std::string> names{
        "toggleMediaPlayback", "pauseMediaPlayback",      "seekMediaBy",
        "seekMediaTo",         "detachMiniPlayerWebView", "prepareMiniPlayerReturn"};
    std::vector<std::string> out;
    for (const auto& call : h.engine->calls)
        if (names.contains(call.name))
            out.push_back(call.name + ":" + h.titleOf(call.id) + (call.url.empty() ? "" : " " + call.url));
    return out;
}

// Each case starts with tab "a" active and playing an eligible video, then
// acts; the result is the tab that floats, the active tab and the commands.
TEST_F(BrowserStoreMediaTest, SequencesDecideWhichTabFloats) {
    const Rect frame{40, 60, 480, 270};
    // One sequence with its outcome. The floating field is the title of the tab that floats, or
    // "-" for none, and calls must match the filtered engine log exactly and in order.
    struct Case {
        const char* name;
        std::function<void(BrowserStore&, MiniPlayerModel&, const Uuid& a, const Uuid& b, StoreHarness&)> act;
        const char* floating;
        const char* active;
        std::vector<std::string> calls;
    };
    const TabMediaState playing = report(true, true, true, frame);
    const TabMediaState paused = report(true, false, true);
    const Case cases[] = {
        {"on screen it never floats", [](auto&, auto& m, auto&, auto&, auto&) {}, "-", "a", {}},
        {"leaving the playing tab floats it",
         [](auto& s, auto& m, auto&, auto& b, auto&) { s.switchTab(b); },
         "a",
         "b",
         {}},
        {"a pause inside the page before leaving ends the controller",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             // The paused report arrives while a is still on screen and without a toggle from the
             // mini player, so a stops being the controller. The switch afterwards then has
             // nothing to float.
             m.reportMedia(a, paused);
             s.switchTab(b);
         },
         "-",
         "b",
         {"detachMiniPlayerWebView:a"}},
        {"pausing from the mini player keeps it up",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             // The toggle has to come before the paused report. It is what separates this pause
             // from one made inside the page, which ended the controller in the case above.
             s.switchTab(b);
             m.toggleMiniPlayerPlayback();
             m.reportMedia(a, paused);
         },
         "a",
         "b",
         {"toggleMediaPlayback:a"}},
        {"a playing report already on its way when the mini player pauses does not close it",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             s.switchTab(b);
             m.toggleMiniPlayerPlayback();
             // Stands for a report the page sent before the toggle reached it. It must not cancel
             // the expected pause, or the paused report that follows would close the mini player.
             m.reportMedia(a, playing);
             m.reportMedia(a, paused);
         },
         "a",
         "b",
         {"toggleMediaPlayback:a"}},
        {"minimize hides it, the media plays on and still seeks",
         [](auto& s, auto& m, auto&, auto& b, auto&) {
             // Hiding detaches the web view but leaves a as the target of media commands, so the
             // seek still reaches it although no tab floats.
             s.switchTab(b);
             m.minimizeMiniPlayer();
             m.seekMediaBy(-15);
         },
         "-",
         "b",
         {"detachMiniPlayerWebView:a", "seekMediaBy:a -15"}},
        {"close pauses first",
         [](auto& s, auto& m, auto&, auto& b, auto&) {
             s.switchTab(b);
             m.dismissMiniPlayer();
         },
         "-",
         "b",
         {"pauseMediaPlayback:a", "detachMiniPlayerWebView:a"}},
        {"a repeated playing report keeps the dismissal",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             s.switchTab(b);
             m.minimizeMiniPlayer();
             // The tab was already playing, so this is no new start and must not bring the hidden
             // player back.
             m.reportMedia(a, playing);
         },
         "-",
         "b",
         {"detachMiniPlayerWebView:a"}},
        {"showing the dismissed tab again lifts the dismissal",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             s.switchTab(b);
             m.minimizeMiniPlayer();
             // Tab a is hidden, not floating, so this switch needs no animated return, and no
             // prepareMiniPlayerReturn is expected. Having been on screen, a may float again when
             // it is left.
             s.switchTab(a);
             s.switchTab(b);
         },
         "a",
         "b",
         {"detachMiniPlayerWebView:a"}},
        {"a split pane never floats",
         [](auto& s, auto& m, auto&, auto& b, auto&) {
             s.openSplitView(b);
             s.switchTab(b);
         },
         "-",
         "b",
         {}},
        {"seeking to a time that is not finite does nothing",
         [](auto& s, auto& m, auto&, auto& b, auto&) {
             s.switchTab(b);
             // Neither NaN nor infinity may reach the engine; only 12.5 appears in the log. The
             // mini player itself stays up throughout.
             m.seekMediaTo(std::nan(""));
             m.seekMediaTo(INFINITY);
             m.seekMediaTo(12.5);
         },
         "a",
         "b",
         {"seekMediaTo:a 12.5"}},
        {"with the tab switcher shown, choosing the floating tab switches at once",
         [](auto& s, auto&, auto& a, auto& b, auto& h) {
             s.switchTab(b);
             // With this field set, switching to the floating tab skips the snapshot, so the
             // expected calls hold no prepareMiniPlayerReturn.
             setField(h.window->tabSwitcher().isTabSwitcherPresented, true);
             s.switchTab(a);
         },
         "-",
         "a",
         {}},
        {"Back to Tab on a paused mini player switches at once",
         [&](auto& s, auto& m, auto& a, auto& b, auto&) {
             s.switchTab(b);
             m.toggleMiniPlayerPlayback();
             m.reportMedia(a, paused);
             m.focusMediaTab();
         },
         "-",
         "a",
         {"toggleMediaPlayback:a"}},
        {"Back to Tab on a playing mini player returns once the snapshot is in and the morph ends",
         [](auto& s, auto& m, auto&, auto& b, auto& h) {
             s.switchTab(b);
             m.focusMediaTab();
             EXPECT_EQ(s.activeTabID(), b) << "nothing switches before the snapshot";
             // The fake engine holds snapshot callbacks until the test runs them, which makes the
             // waiting stage observable. Exchanging the list for an empty one first means a
             // callback that queues another snapshot can't disturb this loop.
             for (auto& run : std::exchange(h.engine->pendingSnapshots, {}))
                 run();
             // Must be fatal, as the next line dereferences the value. It leaves only this lambda,
             // so the checks after the call to act still run.
             ASSERT_TRUE(m.miniPlayerReturn());
             EXPECT_EQ(m.miniPlayerReturn()->targetFrame, Rect(40, 60, 480, 270));
             m.finishMiniPlayerReturn();
             EXPECT_FALSE(m.miniPlayerReturn());
         },
         "-",
         "a",
         {"prepareMiniPlayerReturn:a"}},
        {"choosing another tab before the snapshot arrives wins; the late snapshot does nothing",
         [](auto& s, auto& m, auto& a, auto& b, auto& h) {
             s.switchTab(b);
             // Since a floats, this begins a return that waits for its snapshot. The switches that
             // follow replace that choice, so running the held callback must neither start the
             // return nor take the user away from the new tab.
             s.switchTab(a);
             s.switchTab(b, AccessTime::keep);
             s.newTab(*Url::parse("https://c.example/"));
             for (auto& run : std::exchange(h.engine->pendingSnapshots, {}))
                 run();
             EXPECT_FALSE(m.miniPlayerReturn());
         },
         "a",
         "c.example",
         {"prepareMiniPlayerReturn:a"}},
        {"choosing another tab while the return runs clears it and switches at once",
         [](auto& s, auto& m, auto& a, auto& b, auto& h) {
             s.switchTab(b);
             s.switchTab(a);
             for (auto& run : std::exchange(h.engine->pendingSnapshots, {}))
                 run();
             ASSERT_TRUE(m.miniPlayerReturn());
             // Choosing the tab already being returned to must not restart or cancel the return.
             // Only the new tab below ends it.
             s.switchTab(a);
             EXPECT_TRUE(m.miniPlayerReturn()) << "the same tab again changes nothing";
             s.newTab(*Url::parse("https://c.example/"));
             EXPECT_FALSE(m.miniPlayerReturn());
             // With the return already cleared, this must be harmless: the new tab stays active
             // instead of giving way to a.
             m.finishMiniPlayerReturn(); // the interrupted morph's late end
         },
         "a",
         "c.example",
         {"prepareMiniPlayerReturn:a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new workspace and store for each case keep dismissals, retained pauses and pending
        // returns from leaking into the next.
        WorkspaceBuilder w;
        w.space("Home");
        w.tab("Home", "a", {.sortOrder = 0});
        w.tab("Home", "b", {.sortOrder = 1});
        w.activate("Home", "a");
        StoreHarness h(w.state);
        BrowserStore& store = *h.store;
        const Uuid a = h.idOf("a"), b = h.idOf("b");
        // The shared starting point, with a playing on screen. The log is cleared right after it,
        // so the expected commands come from the case's own actions.
        h.window->miniPlayer().reportMedia(a, playing);
        h.engine->clearCalls();
        c.act(store, h.window->miniPlayer(), a, b, h);
        const auto floating = h.window->miniPlayer().floatingMiniPlayerTab();
        EXPECT_EQ(floating ? floating->title : "-", c.floating);
        EXPECT_EQ(h.titleOf(store.activeTabID()), c.active);
        EXPECT_EQ(mediaCalls(h), c.calls);
        // The floating tab and the floating state are read separately and must agree on whether a
        // mini player is shown.
        EXPECT_EQ(h.window->miniPlayer().floatingMiniPlayerState().has_value(), floating.has_value());
    }
}

TEST_F(BrowserStoreMediaTest, LeavingTheControllerRecordsTheSummonAndAsksBothPagesToReport) {
    WorkspaceBuilder w;
    w.space("Home");
    w.tab("Home", "a", {.sortOrder = 0});
    w.tab("Home", "b", {.sortOrder = 1});
    w.activate("Home", "a");
    StoreHarness h(w.state);
    BrowserStore& store = *h.store;
    const Uuid a = h.idOf("a"), b = h.idOf("b");
    const Rect frame{40, 60, 480, 270};
    h.window->miniPlayer().reportMedia(a, report(true, true, true, frame));
    h.engine->clearCalls();
    store.switchTab(b);
    ASSERT_TRUE(h.window->miniPlayer().pendingMiniPlayerSummon());
    // The summon carries the frame from the last report, so the video's position in the page is
    // still known after the page has been left.
    EXPECT_EQ(h.window->miniPlayer().pendingMiniPlayerSummon()->pageVideoFrame, frame);
    std::vector<Uuid> asked;
    for (const auto& call : h.engine->callsNamed("requestMediaState"))
        asked.push_back(call.id);
    // The order counts: the tab being left is asked first, then the one being shown.
    EXPECT_EQ(asked, (std::vector<Uuid>{a, b}));
    // The summon stays pending until it is consumed. Clearing it here also ensures that the last
    // check can't see the one from the first switch.
    h.window->miniPlayer().consumeMiniPlayerSummon();
    EXPECT_FALSE(h.window->miniPlayer().pendingMiniPlayerSummon());
    // Leaving a tab without media records no summon.
    store.switchTab(a);
    EXPECT_FALSE(h.window->miniPlayer().pendingMiniPlayerSummon());
}

} // namespace
