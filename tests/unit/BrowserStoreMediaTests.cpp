#include "support/PublishedFieldWriter.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

class BrowserStoreMediaTest : public EnvironmentTest {};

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
    StoreHarness h(w.state);
    BrowserStore& store = *h.store;
    const Uuid a = h.idOf("a"), b = h.idOf("b");
    const Rect frame{10, 20, 640, 360};

    struct Step {
        const char* name;
        Uuid tab;
        TabMediaState state;
        std::optional<Uuid> retainedBefore;
        std::set<Uuid> withMedia;
        std::optional<Uuid> controller;
        std::vector<Uuid> detached;
    };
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
        {"a paused other tab never touches the controller", a, report(true, false, true), {}, {a, b}, b, {}},
        {"the retained paused controller stays", b, report(true, false, true), b, {a, b}, b, {}},
        {"the controller losing its video ends it", b, report(false, false, false), {}, {a}, {}, {b}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.retainedBefore)
            setField(store.retainedPausedMiniPlayerTabID, step.retainedBefore);
        h.engine->clearCalls();
        store.updateMediaState(step.tab, step.state);
        std::set<Uuid> withMedia;
        for (const auto& [id, state] : store.mediaStates())
            withMedia.insert(id);
        EXPECT_EQ(withMedia, step.withMedia);
        EXPECT_EQ(store.mediaControllerTabID(), step.controller);
        std::vector<Uuid> detached;
        for (const auto& call : h.engine->callsNamed("detachMiniPlayerWebView"))
            detached.push_back(call.id);
        EXPECT_EQ(detached, step.detached);
    }
    EXPECT_EQ(store.mediaStates().at(a).pageVideoFrame, frame) << "the first report's frame is kept";
    EXPECT_EQ(store.retainedPausedMiniPlayerTabID(), std::nullopt);

    // A closed tab's late report is dropped.
    store.closeTab(a);
    store.updateMediaState(a, report(true, true, true));
    EXPECT_FALSE(store.mediaStates().contains(a));
    EXPECT_EQ(store.mediaControllerTabID(), std::nullopt);
}

} // namespace
