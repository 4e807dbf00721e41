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

#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "views/window/ContentView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

using namespace orvane;

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Dispatches what is ready at up to high-idle priority, which is where the
// window and the sidebar queue their refreshes, and stops there: the frame
// clock paints at a lower priority and is left for waitForFrame. A marker
// just below high-idle runs once nothing above it is ready; GLib would
// otherwise dispatch the frame clock whenever nothing else was ready, and a
// ticking loading pill keeps it ready. Bounded, in case something keeps
// requeueing itself.
void runQueuedWork() {
    bool drained = false;
    GSource* marker = g_idle_source_new();
    g_source_set_priority(marker, G_PRIORITY_HIGH_IDLE + 1);
    g_source_set_callback(
        marker,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &drained, nullptr);
    g_source_attach(marker, nullptr);
    for (int turn = 0; turn < 1000 && !drained; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    g_source_destroy(marker);
    g_source_unref(marker);
}

// Processor time spent in the window's frames, wherever the loop ran them.
struct FrameMeter {
    GdkFrameClock* clock;
    gulong began = 0, ended = 0;
    double startedAt = 0, seconds = 0;
    int frames = 0;

    explicit FrameMeter(Gtk::Window& window) : clock(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
        began = g_signal_connect_swapped(
            clock, "before-paint", G_CALLBACK(+[](FrameMeter* meter) { meter->startedAt = threadSeconds(); }),
            this);
        ended = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](FrameMeter* meter) {
                                          meter->seconds += threadSeconds() - meter->startedAt;
                                          ++meter->frames;
                                      }),
                                      this, nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
    }
    ~FrameMeter() {
        g_signal_handler_disconnect(clock, began);
        g_signal_handler_disconnect(clock, ended);
    }
    void reset() {
        seconds = 0;
        frames = 0;
    }
};

// Runs the loop until the window has painted once more.
void waitForFrame(Gtk::Window& window) {
    bool painted = false;
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    // A frame whether or not anything changed; an unchanged window paints nothing.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    // Wakes the blocking loop now and then, so the deadline is looked at.
    const guint wake = g_timeout_add(
        50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!painted && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    g_signal_handler_disconnect(clock, handler);
}

bool displayReady() {
    static const bool ready = [] {
        if (!gtk_init_check())
            return false;
        Gtk::init_gtkmm_internals();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        return true;
    }();
    return ready;
}

struct Window {
    bench::Profile profile;
    Gtk::Window* window = nullptr;
    ContentView* content = nullptr;

    Window() {
        profile.markOnboardingDone();
        profile.storeWorkspace(bench::generatedWorkspace());
        profile.asCurrent([&] {
            Preferences::resetStandard();
            window = new Gtk::Window();
            window->set_default_size(1400, 900);
            content = Gtk::make_managed<ContentView>(false);
            window->set_child(*content);
            window->present();
        });
        // Until the restored tab's first load has settled, bounded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        waitForFrame(*window);
    }
    ~Window() {
        window->destroy();
        delete window;
        for (int i = 0; i < 20 && g_main_context_pending(nullptr); ++i)
            g_main_context_iteration(nullptr, FALSE);
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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
