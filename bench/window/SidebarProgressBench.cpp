// Main-loop cost of one page progress report with 2,000 tabs in 30 Spaces and
// the sidebar shown. The report reaches the store the way the web view's
// reports do (one call per report, only the progress moving), for the active
// tab and for a loading tab further down the active Space's list.
//
// Counted is the main thread's processor time (waiting for the frame clock or
// for the renderer's threads is not), in three parts:
//   store_ms   the store update with the signal handlers it runs at once;
//   queued_ms  the window's, sidebar's and other refreshes the report queued
//              ahead of the frame clock (sources up to high-idle priority),
//              less any frame the clock painted meanwhile;
//   frame_ms   what the frames painted from the report on cost beyond as many
//              frames without a report (the median of those): the layout and
//              drawing of what the report changed.
// report_cost_ms is their sum, the figure to hold under 0.5 ms.
//
// Animations are off, so a spinner shown for a loading row stands still and a
// frame without a report paints nothing of the sidebar; the active tab's
// loading pill still ticks, in the frames with and without a report alike.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-SidebarProgressBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/WindowBench.h"

#include "stores/BrowserStore.h"
#include "views/window/ContentView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

struct GeneratedProfile : bench::Profile {
    GeneratedProfile() {
        markOnboardingDone();
        storeWorkspace(bench::generatedWorkspace());
    }
};

// The generated workspace's window.
struct Window {
    GeneratedProfile profile;
    ShownWindow shown{profile};
    Gtk::Window* window = shown.window;
    ContentView* content = shown.content;
};

enum class Reporter { activeTab, listedTab };

BrowserTab reportingTab(const BrowserStore& store, Reporter reporter) {
    const auto active = *store.activeTab();
    if (reporter == Reporter::activeTab)
        return active;
    // An unpinned row of the active Space's list, below the active tab.
    BrowserTab found = active;
    for (const auto& tab : store.tabs())
        if (tab.spaceID == active.spaceID && tab.id != active.id && !tab.isFavorite && !tab.isPinned)
            found = tab;
    return found;
}

// Each iteration measures one frame without a report (the floor) and one
// report with its queued work and its frame.
void BM_ProgressReport(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Window window;
    BrowserStore& store = window.content->store();
    const auto tab = reportingTab(store, Reporter(state.range(0)));
    state.counters["tabs"] = double(store.tabs().size());
    // The load starts: its spinner and pill appear before anything is measured.
    store.updateTabFromWebView(tab.id, tab.title, tab.url, true, 0.1, false, false);
    runQueuedWork();
    waitForFrame(*window.window);
    waitForFrame(*window.window);
    FrameMeter meter(*window.window);
    std::vector<double> idle, sync, queued, frameTotals;
    std::vector<int> frameCounts;
    int step = 0;
    for (auto _ : state) {
        runQueuedWork();
        waitForFrame(*window.window);
        meter.reset();
        waitForFrame(*window.window);
        if (meter.frames > 0)
            idle.push_back(meter.seconds / meter.frames);

        const double progress = 0.1 + 0.8 * double(++step % 100) / 100.0;
        meter.reset();
        const double start = threadSeconds();
        store.updateTabFromWebView(tab.id, tab.title, tab.url, true, progress, false, false);
        const double reported = threadSeconds();
        runQueuedWork();
        const double ran = threadSeconds();
        const double framesWhileQueued = meter.seconds;
        waitForFrame(*window.window);
        const double end = threadSeconds();
        sync.push_back(reported - start);
        queued.push_back(ran - reported - framesWhileQueued);
        frameTotals.push_back(meter.seconds);
        frameCounts.push_back(meter.frames);
        state.SetIterationTime(end - start);
    }
    const double idleFrame = median(idle);
    std::vector<double> frameExtra;
    for (std::size_t i = 0; i < frameTotals.size(); ++i)
        frameExtra.push_back(frameTotals[i] - frameCounts[i] * idleFrame);
    const double frame = std::max(0.0, median(frameExtra));
    state.counters["store_ms"] = median(sync) * 1e3;
    state.counters["queued_ms"] = median(queued) * 1e3;
    state.counters["idle_frame_ms"] = idleFrame * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["report_cost_ms"] = (median(sync) + median(queued) + frame) * 1e3;
}
BENCHMARK(BM_ProgressReport)
    ->ArgName("listed_tab")
    ->Arg(int(Reporter::activeTab))
    ->Arg(int(Reporter::listedTab))
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace
