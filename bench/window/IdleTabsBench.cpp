// A window with 200 loaded tabs left alone for an hour, beside the simplest
// code that shows one page: a bare WebKitGTK window drawn as the window is
// (with GTK's GL off and cairo on a software GL driver). The pages come from
// a server of the benchmark's own on 127.0.0.1.
//
// The window runs in a process of its own (this program started again with
// --idle-window), as the program builds it, on a clock the benchmark moves:
// its timers run on the main loop as ever, and moving the clock an hour, a
// minute at a time, runs the hour's timers in order, the web views' idle
// scan among them, while the main loop carries the pages' answers. The
// tabs are opened 25 at a time, each batch loaded before the next; the last
// one opened stays the active tab.
//
// Figures, after the hour:
//   web_views        tabs that still hold a web view (the active one should);
//   hibernated       tabs whose page was unloaded with its state kept;
//   web_processes    WebKit web processes left;
//   memory_MiB       proportional set size of the window's process and
//                    every process it started (web, network);
//   window_process_MiB, web_processes_MiB  its shares: the window's own
//                    process and the web processes;
//   busy_memory_MiB  the same before the hour, every page loaded;
//   floor_MiB        the bare window's, one page loaded (floor_window_process_MiB
//                    and floor_web_processes_MiB its shares);
//   private_MiB, floor_private_MiB  the pages only the window's processes
//                    (the bare window's) hold, steady whatever else runs on the
//                    machine; window_private_MiB and web_private_MiB its shares;
//   pages_MiB, floor_pages_MiB  every page the window's processes (the bare
//                    window's) map, counted once: nothing else on the machine
//                    moves it (reading it takes root); pages_ratio theirs;
//   records_MiB      what the workspace's records take in memory;
//   memory_ratio     (memory_MiB - records_MiB) / floor_MiB; goal at most 1.5.
// The run with one tab is the program's own window over one page, the same
// way, for the share the other tabs add.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-IdleTabsBench
#include "common/GeneratedWorkspace.h"
#include "common/ProcessMemory.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "app/WindowContents.h"
#include "platform/Preferences.h"
#include "stores/ApplicationServices.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

std::string selfPath;
constexpr int batchSize = 25;
constexpr int idleMinutes = 60;

// The main loop's timers on a clock that can be moved forward: a timer falls
// due by the clock it was set on, so moving the clock runs what fell due
// meanwhile, in order, while the rest runs on the main loop as ever.
class MovableClockScheduler : public Scheduler {
public:
    ~MovableClockScheduler() override {
        for (auto& entry : entries_) {
            entry->state->pending = false;
            if (entry->source)
                g_source_remove(entry->source);
        }
    }

    Date now() const override {
        return std::chrono::system_clock::now() + std::chrono::duration_cast<Date::duration>(offset_);
    }

    ScheduledTask schedule(Seconds delay, std::function<void()> callback) override {
        auto entry = std::make_shared<Entry>();
        entry->owner = this;
        entry->due = now() + std::chrono::duration_cast<Date::duration>(delay);
        entry->sequence = ++sequence_;
        entry->state = std::make_shared<ScheduledTask::State>();
        entry->callback = std::move(callback);
        const auto ms = static_cast<guint>(std::max(0.0, std::ceil(delay.count() * 1000.0)));
        entry->source = g_timeout_add_full(
            G_PRIORITY_DEFAULT, ms,
            +[](gpointer data) -> gboolean {
                if (auto fired = static_cast<std::weak_ptr<Entry>*>(data)->lock()) {
                    fired->source = 0;
                    fired->owner->run(fired);
                }
                return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<Entry>(entry),
            +[](gpointer data) { delete static_cast<std::weak_ptr<Entry>*>(data); });
        std::weak_ptr<Entry> weak = entry;
        entry->state->cancelHook = [weak] {
            if (auto cancelled = weak.lock())
                cancelled->owner->drop(cancelled);
        };
        entries_.push_back(entry);
        return ScheduledTask(entry->state);
    }

    // Moves the clock and runs every timer due by then, earliest first.
    void advance(Seconds by) {
        offset_ += by;
        for (;;) {
            const Date current = now();
            auto due = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return std::tie(a->due, a->sequence) < std::tie(b->due, b->sequence);
            });
            if (due == entries_.end() || (*due)->due > current)
                return;
            run(*due);
        }
    }

private:
    struct Entry {
        MovableClockScheduler* owner = nullptr;
        Date due;
        std::uint64_t sequence = 0;
        std::shared_ptr<ScheduledTask::State> state;
        std::function<void()> callback;
        guint source = 0;
    };

    void drop(const std::shared_ptr<Entry>& entry) {
        if (entry->source) {
            g_source_remove(entry->source);
            entry->source = 0;
        }
        entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    }

    void run(std::shared_ptr<Entry> entry) {
        drop(entry);
        if (!entry->state->pending)
            return;
        entry->state->pending = false;
        entry->state->cancelHook = nullptr;
        auto callback = std::move(entry->callback);
        callback();
    }

    Seconds offset_{0};
    std::uint64_t sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

void spin(double seconds) {
    DispatchMeter loop;
    loop.runUntil([] { return false; }, seconds);
}

bool spinUntil(const std::function<bool()>& done, double seconds) {
    DispatchMeter loop;
    return loop.runUntil(done, seconds);
}

// --- the window's process -------------------------------------------------------

struct WindowFigures {
    int tabs = 0, webViews = 0, hibernated = 0, webProcesses = 0;
    double busyMiB = 0, memoryMiB = 0, ownMiB = 0, webMiB = 0, privateMiB = 0, ownPrivateMiB = 0,
           webPrivateMiB = 0, pagesMiB = -1;
    bool cairo = false;
};

// The window's size, and the bare window's, so that both draw as many pixels.
constexpr int windowWidth = 1400, windowHeight = 900;
const std::string windowSize = std::to_string(windowWidth) + "x" + std::to_string(windowHeight);

int runWindow(const char* result, int tabCount, const std::string& pagesPrefix) {
    if (!displayReady())
        return 2;
    Preferences::resetStandard();
    auto scheduler = std::make_shared<MovableClockScheduler>();
    // Kept for the process: it ends without tearing the window down.
    auto* services = new ApplicationServices(Preferences::standard());
    auto* window = new Gtk::Window();
    window->set_default_size(windowWidth, windowHeight);
    auto& content = makeWindowContents(*services, false, std::nullopt, {}, scheduler);
    window->set_child(content);
    window->present();
    BrowserStore& store = content.store();
    WebViewCoordinator& coordinator = content.coordinator();
    // Every tab has its page: loaded, under the page's own title.
    const auto allLoaded = [&] {
        const auto& pages = content.windowModel().pageState();
        return std::all_of(store.tabs().begin(), store.tabs().end(), [&](const BrowserTab& tab) {
            return !pages.isLoading(tab.id) && tab.title.rfind("Bench page", 0) == 0;
        });
    };
    if (!spinUntil(allLoaded, 60))
        return 4;
    for (int page = 1; page < tabCount; ++page) {
        store.newTab(*Url::parse(pagesPrefix + std::to_string(page)));
        if (page % batchSize == 0 || page == tabCount - 1)
            if (!spinUntil(allLoaded, 120))
                return 4;
    }
    // What the loads queued (icons, history, the session) settles first.
    spin(3);
    WindowFigures figures;
    figures.tabs = int(store.tabs().size());
    figures.busyMiB = treeMemory(getpid()).totalMiB;

    for (int minute = 0; minute < idleMinutes; ++minute) {
        scheduler->advance(Seconds(60));
        spin(0.1);
    }
    // Until the pages' answers have come and the unloaded pages' processes gone.
    std::size_t before = coordinator.loadedTabIDs().size();
    for (int quiet = 0; quiet < 4;) {
        spin(0.5);
        const std::size_t now = coordinator.loadedTabIDs().size();
        quiet = now == before ? quiet + 1 : 0;
        before = now;
    }
    spin(3);
    const TreeMemory memory = treeMemory(getpid());
    figures.memoryMiB = memory.totalMiB;
    figures.ownMiB = memory.ownMiB;
    figures.webMiB = memory.webMiB;
    figures.privateMiB = memory.privateMiB;
    figures.ownPrivateMiB = memory.ownPrivateMiB;
    figures.webPrivateMiB = memory.webPrivateMiB;
    figures.pagesMiB = memory.pagesMiB;
    figures.webProcesses = memory.webProcesses;
    figures.webViews = int(coordinator.loadedTabIDs().size());
    for (const auto& tab : store.tabs())
        figures.hibernated += coordinator.isHibernated(tab.id) ? 1 : 0;
    const char* renderer = g_getenv("GSK_RENDERER");
    figures.cairo = renderer && std::strcmp(renderer, "cairo") == 0;
    std::ofstream(result) << figures.tabs << ' ' << figures.webViews << ' ' << figures.hibernated << ' '
                          << figures.webProcesses << ' ' << figures.busyMiB << ' ' << figures.memoryMiB << ' '
                          << figures.ownMiB << ' ' << figures.webMiB << ' ' << figures.cairo << ' '
                          << figures.privateMiB << ' ' << figures.ownPrivateMiB << ' '
                          << figures.webPrivateMiB << ' ' << figures.pagesMiB << '\n';
    // Tearing the window down is not what is measured.
    _exit(0);
}

// --- the benchmark's side ----------------------------------------------------------

GPid spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> args = arguments, env = environment;
    std::vector<char*> argv, envp;
    for (auto& text : args)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (auto& text : env)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), envp.data(), GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, &error)) {
        std::fprintf(stderr, "could not start %s: %s\n", args.front().c_str(), error->message);
        std::abort();
    }
    return pid;
}

// Waits for the child, serving its pages meanwhile; its exit status, -1 on time out.
int reap(GPid pid, double seconds) {
    int status = 0;
    if (spinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds))
        return status;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The renderer the benchmark was started with, if any: the window's process
// chooses its own, as the program does, instead of inheriting the cairo
// renderer this process chose for its display, which would leave GTK's GL on
// there and the pages drawn with it.
std::optional<std::string> startedWithRenderer;

std::vector<std::string> windowEnvironment(const Profile& profile) {
    std::vector<std::string> environment;
    for (auto& variable : profile.environment())
        if (variable.rfind("GSK_RENDERER=", 0) != 0)
            environment.push_back(std::move(variable));
    if (startedWithRenderer)
        environment.push_back("GSK_RENDERER=" + *startedWithRenderer);
    return environment;
}

WindowFigures measureWindow(const Profile& profile, const PageServer& server, int tabCount) {
    const std::string result = (profile.folder("XDG_STATE_HOME") / "idle-figures").string();
    const GPid pid =
        spawn({selfPath, "--idle-window", result, std::to_string(tabCount), server.pagesPrefix()},
              windowEnvironment(profile));
    const int status = reap(pid, 1200);
    g_spawn_close_pid(pid);
    WindowFigures figures;
    std::ifstream in(result);
    const bool read =
        bool(in >> figures.tabs >> figures.webViews >> figures.hibernated >> figures.webProcesses >>
             figures.busyMiB >> figures.memoryMiB >> figures.ownMiB >> figures.webMiB >> figures.cairo >>
             figures.privateMiB >> figures.ownPrivateMiB >> figures.webPrivateMiB >> figures.pagesMiB);
    std::filesystem::remove(result);
    if (status != 0 || !read) {
        std::fprintf(stderr, "the window's process failed (status %d)\n", status);
        std::abort();
    }
    return figures;
}

// The bare window's memory once its page has loaded and settled.
TreeMemory measureBareWindow(const PageServer& server, bool cairo) {
    const Profile home;
    const int onloads = server.onloads();
    const GPid pid = spawn({cairo ? ORVANE_BENCH_BARE_WINDOW_WITHOUT_GL : ORVANE_BENCH_BARE_WINDOW,
                            server.pageURL(0), windowSize},
                           home.environment());
    if (!spinUntil([&] { return server.onloads() > onloads; }, 60)) {
        std::fprintf(stderr, "the bare window never loaded its page\n");
        std::abort();
    }
    spin(3);
    const TreeMemory memory = treeMemory(pid);
    kill(pid, SIGTERM);
    reap(pid, 15);
    g_spawn_close_pid(pid);
    return memory;
}

void BM_IdleHour(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const int tabCount = int(state.range(0));
    PageServer server;
    Profile profile;
    profile.markOnboardingDone();
    auto workspace = oneSectionWorkspace(1);
    workspace.tabs.front().url = Url::parse(server.pageURL(0));
    workspace.tabs.front().title = "Bench page 0";
    profile.storeWorkspace(workspace);
    std::vector<double> memory, busy, own, web, floor, floorOwn, floorWeb, ratios, unshared, ownUnshared,
        webUnshared, floorUnshared, pages, floorPages;
    WindowFigures last;
    const double records = recordsMiB([&] { return oneSectionWorkspace(tabCount); });
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        last = measureWindow(profile, server, tabCount);
        const TreeMemory bare = measureBareWindow(server, last.cairo);
        memory.push_back(last.memoryMiB);
        busy.push_back(last.busyMiB);
        own.push_back(last.ownMiB);
        web.push_back(last.webMiB);
        floor.push_back(bare.totalMiB);
        floorOwn.push_back(bare.ownMiB);
        floorWeb.push_back(bare.webMiB);
        unshared.push_back(last.privateMiB);
        ownUnshared.push_back(last.ownPrivateMiB);
        webUnshared.push_back(last.webPrivateMiB);
        floorUnshared.push_back(bare.privateMiB);
        pages.push_back(last.pagesMiB);
        floorPages.push_back(bare.pagesMiB);
        ratios.push_back((last.memoryMiB - records) / bare.totalMiB);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    state.counters["tabs"] = last.tabs;
    state.counters["web_views"] = last.webViews;
    state.counters["hibernated"] = last.hibernated;
    state.counters["web_processes"] = last.webProcesses;
    state.counters["memory_MiB"] = median(memory);
    state.counters["busy_memory_MiB"] = median(busy);
    state.counters["window_process_MiB"] = median(own);
    state.counters["web_processes_MiB"] = median(web);
    state.counters["floor_MiB"] = median(floor);
    state.counters["floor_window_process_MiB"] = median(floorOwn);
    state.counters["floor_web_processes_MiB"] = median(floorWeb);
    state.counters["private_MiB"] = median(unshared);
    state.counters["window_private_MiB"] = median(ownUnshared);
    state.counters["web_private_MiB"] = median(webUnshared);
    state.counters["floor_private_MiB"] = median(floorUnshared);
    if (median(floorPages) > 0) {
        state.counters["pages_MiB"] = median(pages);
        state.counters["floor_pages_MiB"] = median(floorPages);
        state.counters["pages_ratio"] = (median(pages) - records) / median(floorPages);
    }
    state.counters["records_MiB"] = records;
    state.counters["memory_ratio"] = median(ratios);
    state.counters["memory_ratio_goal"] = 1.5;
}
BENCHMARK(BM_IdleHour)
    ->ArgName("tabs")
    ->Arg(200)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::strcmp(argv[1], "--idle-window") == 0)
        return runWindow(argv[2], std::atoi(argv[3]), argv[4]);
    if (const char* renderer = g_getenv("GSK_RENDERER"))
        startedWithRenderer = renderer;
    selfPath = g_file_read_link("/proc/self/exe", nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
