// A window over a large workspace beside one over a single tab: the time
// from starting the process to the window's first frame, and the window
// process's own memory once that frame is up. Two large workspaces, each of
// 2,000 tabs: all of them in one Space's regular section, and spread over 30
// Spaces as favorites, pinned tabs, folders and regular tabs.
//
// Each window runs in a process of its own (this program started again with
// --window), so neither the heap nor the caches of one measurement reach the
// next; both sides are measured in the same iteration, so a busy machine
// slows them alike. The goal for each large workspace:
//   time_ratio    first_frame_ms / floor_first_frame_ms        at most 1.2
//   memory_ratio  (window_MiB - records_MiB) / floor_window_MiB at most 1.2
// where records_MiB is what the workspace's records take in memory once.
// cpu_ratio compares the processor time the two processes spent up to their
// first frames, a steadier figure on a loaded machine.
// Memory is the process's private memory (its pages no other process shares),
// which other programs on the machine do not move.
//
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-SidebarScaleBench
#include "common/GeneratedWorkspace.h"
#include "common/ProcessMemory.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"

#include "app/WindowContents.h"
#include "platform/Preferences.h"
#include "stores/ApplicationServices.h"
#include "views/window/ContentView.h"

#include "support/ThreadedHttpServer.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;

namespace {

std::string selfPath;

gint64 nowMicroseconds() {
    return g_get_monotonic_time();
}

double privateKiB(const std::string& smapsRollup) {
    std::ifstream in(smapsRollup);
    std::string line;
    double total = 0;
    while (std::getline(in, line))
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            total += std::stod(line.substr(line.find(':') + 1));
    return total;
}

// --- the window process ---------------------------------------------------------

// Presents the window and writes to `result` the monotonic time of its first
// frame and, once what that start queued has run, its private memory. Not on
// standard output, which the window's web processes inherit and keep open.
int runWindow(const char* result) {
    if (!gtk_init_check())
        return 2;
    Gtk::init_gtkmm_internals();
    Preferences::resetStandard();
    // Kept for the process: the child ends without tearing the window down.
    auto* services = new ApplicationServices(Preferences::standard());
    auto* window = new Gtk::Window();
    window->set_default_size(1400, 900);
    window->set_child(makeWindowContents(*services, false));
    struct Painted {
        gint64 at = 0;
        double processorSeconds = 0;
    } painted;
    window->signal_realize().connect([&] {
        g_signal_connect_swapped(gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
                                 G_CALLBACK(+[](Painted* first) {
                                     if (first->at != 0)
                                         return;
                                     first->at = g_get_monotonic_time();
                                     timespec used{};
                                     clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
                                     first->processorSeconds =
                                         double(used.tv_sec) + double(used.tv_nsec) / 1e9;
                                 }),
                                 &painted);
    });
    window->present();
    const gint64 deadline = nowMicroseconds() + 120 * G_USEC_PER_SEC;
    while (painted.at == 0 && nowMicroseconds() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    if (painted.at == 0)
        return 3;
    // What the start queued (the restored page, the favicons, a second
    // redraw) settles before the memory is read.
    const gint64 settled = nowMicroseconds() + 3 * G_USEC_PER_SEC;
    while (nowMicroseconds() < settled) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(20000);
    }
    const double kib = privateKiB("/proc/self/smaps_rollup");
    std::ofstream(result) << painted.at << ' ' << painted.processorSeconds << ' ' << kib << '\n';
    // Tearing down 2,000 rows is not what is measured.
    _exit(0);
}

// --- the benchmark's side ----------------------------------------------------------

// The pages of the windows' tabs, text page n at /text/n, answered from a
// thread of their own while the benchmark waits for each window's process.
const testing::ThreadedHttpServer& pageServer() {
    static testing::ThreadedHttpServer server(
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
            int page = 0;
            if (std::sscanf(path, "/text/%d", &page) != 1) {
                soup_server_message_set_status(message, 404, nullptr);
                return;
            }
            const std::string body = bench::PageServer::textPage(page);
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                             body.data(), body.size());
        },
        nullptr);
    return server;
}

std::string textPagesPrefix() {
    return pageServer().baseURL() + "/text/";
}

struct WindowFigures {
    double firstFrameMs = 0;
    // The processor time of the window's process up to that frame, which a
    // busy machine moves less than the time on the clock.
    double firstFrameProcessorMs = 0;
    double privateMiB = 0;
};

WindowFigures measureWindow(const bench::Profile& profile) {
    const std::string result = (profile.folder("XDG_STATE_HOME") / "window-figures").string();
    std::vector<std::string> arguments{selfPath, "--window", result};
    std::vector<std::string> environment = profile.environment();
    std::vector<char*> argv, envp;
    for (auto& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const gint64 start = nowMicroseconds();
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, nullptr, &status, &error)) {
        std::fprintf(stderr, "could not start the window: %s\n", error->message);
        std::abort();
    }
    long long paintedAt = 0;
    double processorSeconds = 0, kib = 0;
    std::ifstream figures(result);
    const bool read = bool(figures >> paintedAt >> processorSeconds >> kib);
    std::filesystem::remove(result);
    if (!g_spawn_check_wait_status(status, nullptr) || !read) {
        std::fprintf(stderr, "the window process failed (status %d)\n", status);
        std::abort();
    }
    return {double(paintedAt - start) / 1e3, processorSeconds * 1e3, kib / 1024};
}

// The workspace with its tabs at the server's pages.
std::unique_ptr<bench::Profile> profileWith(const BrowserWindowState& state) {
    auto profile = std::make_unique<bench::Profile>();
    profile->markOnboardingDone();
    profile->storeWorkspace(bench::servedWorkspace(textPagesPrefix(), state));
    return profile;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum class Workspace { oneSection, thirtySpaces };

BrowserWindowState makeWorkspace(Workspace workspace) {
    return workspace == Workspace::oneSection ? bench::oneSectionWorkspace(2000)
                                              : bench::generatedWorkspace();
}

void BM_WindowBesideOneTab(benchmark::State& state) {
    const auto workspace = Workspace(state.range(0));
    auto floorProfile = profileWith(bench::oneSectionWorkspace(1));
    auto largeProfile = profileWith(makeWorkspace(workspace));
    const double records = bench::recordsMiB(
        [&] { return bench::servedWorkspace(textPagesPrefix(), makeWorkspace(workspace)); });
    std::vector<double> floorMs, largeMs, floorCpuMs, largeCpuMs, floorMiB, largeMiB;
    for (auto _ : state) {
        const auto floor = measureWindow(*floorProfile);
        const auto large = measureWindow(*largeProfile);
        floorMs.push_back(floor.firstFrameMs);
        largeMs.push_back(large.firstFrameMs);
        floorCpuMs.push_back(floor.firstFrameProcessorMs);
        largeCpuMs.push_back(large.firstFrameProcessorMs);
        floorMiB.push_back(floor.privateMiB);
        largeMiB.push_back(large.privateMiB);
        state.SetIterationTime(large.firstFrameMs / 1e3);
    }
    state.counters["floor_first_frame_ms"] = median(floorMs);
    state.counters["first_frame_ms"] = median(largeMs);
    state.counters["time_ratio"] = median(largeMs) / median(floorMs);
    state.counters["floor_first_frame_cpu_ms"] = median(floorCpuMs);
    state.counters["first_frame_cpu_ms"] = median(largeCpuMs);
    state.counters["cpu_ratio"] = median(largeCpuMs) / median(floorCpuMs);
    state.counters["floor_window_MiB"] = median(floorMiB);
    state.counters["window_MiB"] = median(largeMiB);
    state.counters["records_MiB"] = records;
    state.counters["memory_ratio"] = (median(largeMiB) - records) / median(floorMiB);
}
BENCHMARK(BM_WindowBesideOneTab)
    ->ArgName("thirty_spaces")
    ->Arg(int(Workspace::oneSection))
    ->Arg(int(Workspace::thirtySpaces))
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argv[2]);
    selfPath = g_file_read_link("/proc/self/exe", nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
