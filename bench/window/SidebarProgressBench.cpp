// Main-loop cost of one page progress report with 2,000 tabs in 30 Spaces and
// the sidebar shown: the report reaches the store the way the web view's
// reports do, then the main loop runs what the report queued and the window
// draws a frame. Counted is the main thread's processor time, so waiting for
// the frame clock is not. report_ms is the report and the work it queued;
// report_cost_ms adds what its frame costs beyond a frame of the same loading
// window without a report. Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench-SidebarProgressBench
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

// What the report queued (the window's and the sidebar's idle refreshes run
// ahead of the frame clock). Bounded: while a page loads its spinner keeps the
// frame clock busy, and every turn could draw a frame.
void drain() {
    for (int i = 0; i < 20 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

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
        drain();
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each iteration measures one frame of the loading window without a report
// (the floor) and one with a report, so both see the same spinner and load.
void BM_ProgressReport(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Window window;
    BrowserStore& store = window.content->store();
    const auto tab = *store.activeTab();
    state.counters["tabs"] = double(store.tabs().size());
    store.updateTabFromWebView(tab.id, tab.title, tab.url, true, 0.1, false, false);
    drain();
    waitForFrame(*window.window);
    std::vector<double> idle, work, frame;
    int step = 0;
    for (auto _ : state) {
        waitForFrame(*window.window);
        double start = threadSeconds();
        drain();
        waitForFrame(*window.window);
        idle.push_back(threadSeconds() - start);

        const double progress = 0.1 + 0.8 * double(++step % 100) / 100.0;
        start = threadSeconds();
        store.updateTabFromWebView(tab.id, tab.title, tab.url, true, progress, false, false);
        drain();
        const double queued = threadSeconds();
        waitForFrame(*window.window);
        const double end = threadSeconds();
        work.push_back(queued - start);
        frame.push_back(end - queued);
        state.SetIterationTime(end - start);
    }
    // The report's own work, and what its frame costs beyond a frame without it.
    state.counters["report_ms"] = median(work) * 1e3;
    state.counters["idle_frame_ms"] = median(idle) * 1e3;
    state.counters["report_frame_ms"] = median(frame) * 1e3;
    state.counters["report_cost_ms"] = (median(work) + std::max(0.0, median(frame) - median(idle))) * 1e3;
}
BENCHMARK(BM_ProgressReport)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
