// Main-loop cost of one page progress report with 2,000 tabs in 30 Spaces and
// the sidebar shown: the report reaches the store the way the web view's
// reports do, then the main loop runs until it has nothing left to do and the
// window has drawn a frame. Counted is the main thread's processor time, so
// waiting for the frame clock is not. Needs a display:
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

#include <chrono>
#include <ctime>
#include <memory>

using namespace orvane;

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What is ready now, bounded: a page that keeps loading keeps sources ready.
void drain() {
    for (int i = 0; i < 200 && g_main_context_pending(nullptr); ++i)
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        drain();
    }
    ~Window() {
        window->destroy();
        delete window;
        drain();
    }
};

void BM_ProgressReport(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Window window;
    BrowserStore& store = window.content->store();
    const auto tab = *store.activeTab();
    state.counters["tabs"] = double(store.tabs().size());
    int step = 0;
    for (auto _ : state) {
        const double progress = 0.1 + 0.8 * double(step++ % 100) / 100.0;
        waitForFrame(*window.window);
        drain();
        const double start = threadSeconds();
        store.updateTabFromWebView(tab.id, tab.title, tab.url, true, progress, false, false);
        drain();
        waitForFrame(*window.window);
        state.SetIterationTime(threadSeconds() - start);
    }
}
BENCHMARK(BM_ProgressReport)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The floor: one frame of the same window with no report.
void BM_IdleFrame(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Window window;
    for (auto _ : state) {
        waitForFrame(*window.window);
        drain();
        const double start = threadSeconds();
        drain();
        waitForFrame(*window.window);
        state.SetIterationTime(threadSeconds() - start);
    }
}
BENCHMARK(BM_IdleFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
