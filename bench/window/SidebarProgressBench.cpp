// Main-loop cost of one change the web view or a download reports, with
// 2,000 tabs in 30 Spaces and the sidebar shown: a page's progress report, a
// page's new title and a playing page's media report (for the active tab and
// for a tab further down the active Space's list, one call per report as the
// web view makes them), the active page's new address, and one progress
// tick of a download while the downloads popover lists ten; beside them the
// sidebar's own changes: a folder renamed, a step of a swipe between Spaces
// (the pages standing, the strip's mark moving past halfway) and a switch to
// another Space and back.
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
// Beside the time, once the loop is done: hops, the turns of the main loop
// that ran before the change was on screen (0: the widget changed within the
// report), and widgets_touched, the widgets the change made, dropped or gave
// another look (the fewest of five changes, so a stray repaint elsewhere does
// not count); and widgets_constructed and widgets_finalized, the widgets the
// process made and freed meanwhile, shown or not (the median of the five).
//
// Animations are off, so a spinner shown for a loading row stands still and a
// frame without a report paints nothing of the sidebar; the active tab's
// loading pill still ticks, in the frames with and without a report alike.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-SidebarProgressBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "models/SidebarAddress.h"
#include "models/TabMediaState.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/DownloadsStore.h"
#include "stores/FolderRenameModel.h"
#include "stores/MiniPlayerModel.h"
#include "stores/PageStateModel.h"
#include "stores/WebEngineStore.h"
#include "stores/WindowPopoversModel.h"
#include "views/sidebar/SidebarView.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

// The tabs' pages, for the whole run.
PageServer& pageServer() {
    static PageServer server;
    return server;
}

struct GeneratedProfile : bench::Profile {
    GeneratedProfile() {
        markOnboardingDone();
        storeWorkspace(servedWorkspace(pageServer().textPagesPrefix(), bench::generatedWorkspace()));
    }
};

// The generated workspace's window.
struct Window {
    GeneratedProfile profile;
    ShownWindow shown{profile};
    Gtk::Window* window = shown.window;
    views::ContentView* content = shown.content;
};

enum class Reporter { activeTab, listedTab };

BrowserTab reportingTab(const BrowserStore& store, Reporter reporter) {
    const auto active = *store.activeTab();
    if (reporter == Reporter::activeTab)
        return active;
    // An unpinned row of the active Space's list that is on screen: the
    // list makes its rows as they come near the view, so a row far below
    // would change no widget at all.
    for (const auto& tab : store.tabs())
        if (tab.spaceID == active.spaceID && tab.id != active.id && !tab.isFavorite && !tab.isPinned)
            return tab;
    return active;
}

// One kind of change, made again at every step: `apply` makes the step's
// change, `shown` tells whether the window shows it.
struct Change {
    std::function<void(int step)> apply;
    std::function<bool(int step)> shown;
};

// Each iteration measures one frame without a change (the floor) and one
// change with its queued work and its frame; then hops and widgets apart.
void measure(benchmark::State& state, Gtk::Window& window, const Change& change) {
    FrameMeter meter(window);
    std::vector<double> idle, sync, queued, frameTotals;
    std::vector<int> frameCounts;
    int step = 0;
    for (auto _ : state) {
        if (const auto frame = idleFrameSeconds(window, meter))
            idle.push_back(*frame);

        ++step;
        meter.reset();
        const double start = threadSeconds();
        change.apply(step);
        const double reported = threadSeconds();
        runQueuedWork();
        const double ran = threadSeconds();
        const double framesWhileQueued = meter.seconds;
        waitForFrame(window);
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

    std::vector<double> hops, constructed, finalized;
    WidgetCensus::Touched fewest{1 << 30, 0, 0};
    for (int probe = 0; probe < 5; ++probe) {
        runQueuedWork();
        waitForFrame(window);
        waitForFrame(window);
        WidgetCensus census(window);
        const auto lives = WidgetLives::now();
        ++step;
        change.apply(step);
        hops.push_back(hopsUntil([&] { return change.shown(step); }));
        runQueuedWork();
        waitForFrame(window);
        waitForFrame(window);
        const auto touched = census.compare(window);
        if (touched.total() < fewest.total())
            fewest = touched;
        const auto lived = WidgetLives::now().since(lives);
        constructed.push_back(double(lived.constructed));
        finalized.push_back(double(lived.finalized));
    }
    // Every widget made or freed in the process, in the window or not (median).
    state.counters["widgets_constructed"] = median(constructed);
    state.counters["widgets_finalized"] = median(finalized);
    state.counters["hops"] = median(hops);
    state.counters["widgets_touched"] = fewest.total();
    state.counters["widgets_made"] = fewest.made;
    state.counters["widgets_dropped"] = fewest.dropped;
    state.counters["widgets_changed"] = fewest.changed;
}

// A widget anywhere under `root` that matches.
bool anyWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
    if (matches(root))
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child))
        if (anyWidget(child, matches))
            return true;
    return false;
}

bool showsLabel(Gtk::Window& window, const std::string& text) {
    return anyWidget(GTK_WIDGET(window.gobj()), [&](GtkWidget* widget) {
        return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
    });
}

bool showsFraction(Gtk::Window& window, double fraction) {
    return anyWidget(GTK_WIDGET(window.gobj()), [&](GtkWidget* widget) {
        return GTK_IS_PROGRESS_BAR(widget) &&
               std::abs(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget)) - fraction) < 1e-9;
    });
}

bool hasDisplay(benchmark::State& state) {
    if (displayReady())
        return true;
    state.SkipWithError("no display: run under xvfb-run");
    return false;
}

// The runs for each reporting tab, as many iterations each.
void forEachReporter(benchmark::internal::Benchmark* bench) {
    bench->ArgName("listed_tab")
        ->Arg(int(Reporter::activeTab))
        ->Arg(int(Reporter::listedTab))
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMillisecond);
}

double progressAt(int step) {
    return 0.1 + 0.8 * double(step % 100) / 100.0;
}

void BM_ProgressReport(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    WebEngineStore& engine = *window.content->coordinator().engineStore();
    const auto& pages = window.content->windowModel().pageState();
    const auto tab = reportingTab(store, Reporter(state.range(0)));
    state.counters["tabs"] = double(store.tabs().size());
    // The load starts: its spinner and pill appear before anything is measured.
    engine.updateTabFromWebView(tab.id, tab.title, tab.url, true, 0.1, false, false);
    runQueuedWork();
    waitForFrame(*window.window);
    waitForFrame(*window.window);
    // Nothing shows a page's progress but the active tab's pill: the page state has it at once.
    measure(state, *window.window,
            {[&](int step) {
                 engine.updateTabFromWebView(tab.id, tab.title, tab.url, true, progressAt(step), false,
                                             false);
             },
             [&](int step) { return pages.loadingProgress(tab.id) == progressAt(step); }});
}
BENCHMARK(BM_ProgressReport)->Apply(forEachReporter);

std::string titleAt(int step) {
    return "Bench title " + std::to_string(step);
}

void BM_TitleChange(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    WebEngineStore& engine = *window.content->coordinator().engineStore();
    const auto tab = reportingTab(store, Reporter(state.range(0)));
    engine.updateTabFromWebView(tab.id, titleAt(0), tab.url, false, 1.0, false, false);
    runQueuedWork();
    waitForFrame(*window.window);
    measure(state, *window.window,
            {[&](int step) {
                 engine.updateTabFromWebView(tab.id, titleAt(step), tab.url, false, 1.0, false, false);
             },
             [&](int step) { return showsLabel(*window.window, titleAt(step)); }});
}
BENCHMARK(BM_TitleChange)->Apply(forEachReporter);

// A playing page's media report, one a second as the page makes them: its
// time moves on and nothing else. The page's media mark is shown before
// anything is measured.
void BM_MediaReport(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    const auto tab = reportingTab(store, Reporter(state.range(0)));
    auto playingAt = [](int step) {
        TabMediaState media;
        media.hasMedia = true;
        media.isPlaying = true;
        media.currentTime = double(step);
        media.duration = 3600;
        return media;
    };
    // As the page's report arrives: through the window's engine adapter.
    WebEngineStore& engine = *window.content->coordinator().engineStore();
    const auto& reports = window.content->windowModel().miniPlayer().mediaStates;
    engine.updateMediaState(tab.id, playingAt(0));
    runQueuedWork();
    waitForFrame(*window.window);
    waitForFrame(*window.window);
    measure(state, *window.window,
            {[&](int step) { engine.updateMediaState(tab.id, playingAt(step)); },
             [&](int step) {
                 auto found = reports().find(tab.id);
                 return found != reports().end() && found->second.currentTime == double(step);
             }});
}
BENCHMARK(BM_MediaReport)->Apply(forEachReporter);

// A host of its own each step, on the loopback network: a name would go to
// the resolver for the page's icon, an address goes nowhere.
Url addressAt(int step) {
    return *Url::parse("http://127.0." + std::to_string(step / 250 % 250) + "." +
                       std::to_string(step % 250 + 1) + "/page");
}

// The active tab's page goes to another address, as a link followed reports
// it once it has loaded; the address pill shows the new host.
void BM_AddressChange(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    WebEngineStore& engine = *window.content->coordinator().engineStore();
    const auto tab = reportingTab(store, Reporter::activeTab);
    measure(
        state, *window.window,
        {[&](int step) {
             engine.updateTabFromWebView(tab.id, tab.title, addressAt(step), false, 1.0, true, false);
         },
         [&](int step) { return showsLabel(*window.window, SidebarAddress::text(addressAt(step), false)); }});
}
BENCHMARK(BM_AddressChange)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// A running download the benchmark moves by hand.
struct BenchDownload : DownloadsStore::Download {
    std::optional<double> fraction = 0.05;
    sigc::signal<void()> progressChanged;
    std::optional<double> fractionCompleted() const override { return fraction; }
    sigc::signal<void()>& signalProgressChanged() override { return progressChanged; }
    void cancel() override {}
};

void BM_DownloadProgressTick(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    std::vector<std::shared_ptr<BenchDownload>> downloads;
    for (int i = 0; i < 10; ++i) {
        downloads.push_back(std::make_shared<BenchDownload>());
        store.downloadsStore().begin(
            downloads.back(), Url::fileURL("/tmp/orvane-bench-download-" + std::to_string(i) + ".bin"));
    }
    window.content->windowModel().popovers().setDownloadsPopoverPresented(true);
    for (int i = 0; i < 10; ++i) {
        runQueuedWork();
        waitForFrame(*window.window);
    }
    auto& ticking = *downloads.front();
    measure(state, *window.window,
            {[&](int step) {
                 ticking.fraction = progressAt(step);
                 ticking.progressChanged.emit();
             },
             [&](int step) { return showsFraction(*window.window, progressAt(step)); }});
    window.content->windowModel().popovers().setDownloadsPopoverPresented(false);
    for (auto& download : downloads)
        store.downloadsStore().finish(download);
    store.downloadsStore().clearSettledItems();
}
BENCHMARK(BM_DownloadProgressTick)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

std::string folderNameAt(int step) {
    return "Bench folder " + std::to_string(step);
}

// A folder of the active Space renamed, as Return in its name field does.
void BM_FolderRename(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    auto& renaming = window.content->windowModel().folderRename();
    auto folders = store.rootFolders(store.activeSpaceID());
    const Uuid folder =
        folders.empty() ? store.createFolder(folderNameAt(0), std::nullopt).id : folders.front().id;
    renaming.cancelRenamingFolder();
    runQueuedWork();
    waitForFrame(*window.window);
    measure(state, *window.window,
            {[&](int step) {
                 renaming.beginRenamingFolder(folder);
                 renaming.finishRenamingFolder(folder, folderNameAt(step));
             },
             [&](int step) { return showsLabel(*window.window, folderNameAt(step)); }});
}
BENCHMARK(BM_FolderRename)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

views::SidebarView* sidebarOf(Gtk::Window& window) {
    views::SidebarView* found = nullptr;
    anyWidget(GTK_WIDGET(window.gobj()), [&](GtkWidget* widget) {
        found = dynamic_cast<views::SidebarView*>(Glib::wrap(widget));
        return found != nullptr;
    });
    return found;
}

// One step of a swipe towards the next Space, the pages following the fingers.
void BM_SwipeStep(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    auto* sidebar = sidebarOf(*window.window);
    if (!sidebar) {
        state.SkipWithError("no sidebar");
        return;
    }
    // The neighbour pages are made when the gesture begins, before anything is measured.
    sidebar->swipeTracker().onGestureBegan(1);
    runQueuedWork();
    waitForFrame(*window.window);
    measure(state, *window.window,
            {[&](int step) { sidebar->swipeTracker().onSwipeProgress(-progressAt(step)); },
             [](int) { return true; }});
    sidebar->swipeController().completeSpaceSwipe(0);
    runQueuedWork();
}
BENCHMARK(BM_SwipeStep)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// A switch to the next Space, and back at the following step.
void BM_SpaceSwitch(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    Window window;
    BrowserStore& store = window.content->store();
    const auto spaces = store.spaces();
    const auto home = std::find_if(spaces.begin(), spaces.end(),
                                   [&](const BrowserSpace& s) { return s.id == store.activeSpaceID(); });
    const BrowserSpace first = *home;
    const BrowserSpace second = spaces[std::size_t(home - spaces.begin() + 1) % spaces.size()];
    auto target = [&](int step) { return step % 2 == 1 ? second : first; };
    measure(state, *window.window,
            {[&](int step) { store.switchSpace(target(step).id); },
             [&](int step) { return showsLabel(*window.window, target(step).name); }});
}
BENCHMARK(BM_SpaceSwitch)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
