// Start-up and memory of the program beside a bare WebKitGTK window, each
// loading one page from a local server; the time runs from the process's
// start to the page's onload reaching that server. The floor is the bare
// window drawn as the program draws here: with GTK's GL off and cairo once
// the program has found a software GL driver (it keeps that finding in the
// profile's cache), with GL otherwise; the other bare window is reported
// beside it. Where the program draws without GL, the same bare window made
// through gtkmm is reported too (`gtkmm_floor_`): what the toolkit's C++
// layer costs any program written with it. Run by hand, under a display and
// a session bus of its own:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-StartupBench
// ORVANE_BENCH_EARLIER_BROWSER names another build of the program (a copy of
// build/orvane-test) to measure beside this one in the same rounds
// (`earlier_`), so a change's before and after share the machine's load.
// Every benchmark measures all sides in the same run and reports their
// medians and the ratio, so a busy machine slows them alike. Memory is the
// proportional set size, which divides the libraries' pages among every
// process on the machine that maps them, so it moves with what else runs;
// `private_` figures count the pages only the tree holds, which move when
// other programs map the same libraries, and `pages_` every page the tree
// maps counted once, which nothing else moves (it takes root to read).
#include "common/GeneratedWorkspace.h"
#include "common/ProcessMemory.h"
#include "common/TemporaryProfile.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;
using orvane::bench::Profile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The page each launch loads, whose onload ends the time, and the pages of
// the stored workspaces' tabs, which fetch nothing.
class PageServer {
public:
    PageServer() {
        server_.serve("/page", "<!doctype html><title>Bench</title>"
                               "<body onload=\"fetch('/onload')\"><h1>Start-up</h1></body>");
        server_.serve("/tab", "<!doctype html><title>Tab</title><body><h1>A stored tab</h1></body>");
        server_.route("/onload", [this](const testing::LocalHttpServer::Request&) {
            onloadAt_ = Clock::now();
            return testing::LocalHttpServer::Response{200, "text/plain", "ok", {}};
        });
    }
    std::string pageURL() const { return server_.url("/page"); }
    std::string tabPagesPrefix() const { return server_.url("/tab?n="); }
    void reset() { onloadAt_.reset(); }
    const std::optional<Clock::time_point>& onloadAt() const { return onloadAt_; }

private:
    testing::LocalHttpServer server_;
    std::optional<Clock::time_point> onloadAt_;
};

// Spins the main context (the server lives there) until `done` or the deadline.
template <typename Condition> bool spinUntil(Condition done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(500);
    }
    return true;
}

double pssOf(int pid) {
    double total = 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0)
            total += std::stod(line.substr(4));
    return total;
}

// Proportional set size of a process and all it started, in KiB, in all and
// for the program's own process, WebKit's web processes and its network
// process; the pages no process outside the tree maps, and every page it
// maps counted once.
struct Memory {
    double total = 0, ui = 0, web = 0, network = 0, unshared = 0, pages = 0;
};

Memory treePss(int root) {
    Memory memory;
    const bench::TreeMemory tree = bench::treeMemory(root);
    memory.unshared = tree.privateMiB * 1024;
    memory.pages = tree.pagesMiB * 1024;
    for (int pid : bench::processTree(root)) {
        const double pss = pssOf(pid);
        std::error_code error;
        const std::string binary =
            fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename();
        memory.total += pss;
        if (pid == root)
            memory.ui += pss;
        else if (binary == "WebKitWebProcess")
            memory.web += pss;
        else if (binary == "WebKitNetworkProcess")
            memory.network += pss;
    }
    return memory;
}

// Processor time, in ms, that a process tree has used: the program's own
// process (and its main thread), WebKit's web and network processes, and
// the rest (the sandbox's helpers). A process that has ended by then is not
// counted.
struct ProcessorTime {
    double total = 0, ui = 0, uiMain = 0, web = 0, network = 0;
};

double threadProcessorMs(const fs::path& task) {
    std::ifstream in(task / "schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e6;
}

ProcessorTime treeProcessorTime(int root) {
    ProcessorTime time;
    for (int pid : bench::processTree(root)) {
        const fs::path process = "/proc/" + std::to_string(pid);
        double own = 0;
        std::error_code error;
        for (const auto& task : fs::directory_iterator(process / "task", error))
            own += threadProcessorMs(task.path());
        const std::string binary = fs::read_symlink(process / "exe", error).filename();
        time.total += own;
        if (pid == root) {
            time.ui += own;
            time.uiMain = threadProcessorMs(process / "task" / std::to_string(pid));
        } else if (binary == "WebKitWebProcess")
            time.web += own;
        else if (binary == "WebKitNetworkProcess")
            time.network += own;
    }
    return time;
}

struct Launch {
    double seconds = 0;
    ProcessorTime processor;
    Memory memory;
};

enum class Program { bareWithGL, bareWithoutGL, bareGtkmm, orvane, earlier };

const char* earlierBrowser() {
    const char* path = std::getenv("ORVANE_BENCH_EARLIER_BROWSER");
    return path && *path ? path : nullptr;
}

bool isBrowser(Program program) {
    return program == Program::orvane || program == Program::earlier;
}

// Whether the program, started on this profile, draws with GTK's GL off: it
// keeps a software driver's finding in the cache for the next start.
bool drawsWithoutGL(const Profile& profile) {
    for (const auto& variable : profile.environment())
        if (variable.rfind("XDG_CACHE_HOME=", 0) == 0)
            return fs::exists(fs::path(variable.substr(15)) / "Orvane" / "software-gl");
    return false;
}

Launch launch(Program program, const Profile& profile, PageServer& server, bool measureMemory) {
    const std::string binary = program == Program::bareWithGL      ? ORVANE_BENCH_BARE_WINDOW
                               : program == Program::bareWithoutGL ? ORVANE_BENCH_BARE_WINDOW_WITHOUT_GL
                               : program == Program::bareGtkmm     ? ORVANE_BENCH_BARE_GTKMM_WINDOW
                               : program == Program::earlier       ? earlierBrowser()
                                                                   : ORVANE_BENCH_BROWSER;
    std::vector<std::string> arguments{binary, server.pageURL()};
    std::vector<std::string> environment = profile.environment();
    std::vector<char*> argv, envp;
    for (auto& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    server.reset();
    GPid pid = 0;
    GError* error = nullptr;
    const auto start = Clock::now();
    if (!g_spawn_async(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                       &error)) {
        std::fprintf(stderr, "could not start %s: %s\n", binary.c_str(), error->message);
        std::abort();
    }
    Launch result;
    if (!spinUntil([&] { return server.onloadAt().has_value(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "%s never loaded the page\n", binary.c_str());
        std::abort();
    }
    result.seconds = std::chrono::duration<double>(*server.onloadAt() - start).count();
    result.processor = treeProcessorTime(pid);
    if (measureMemory) {
        // Let both sides finish what follows the first load before counting.
        spinUntil([] { return false; }, std::chrono::seconds(3));
        result.memory = treePss(pid);
    }
    // The web and network processes outlive the window for a moment: the
    // next launch starts once they have gone, or it would share the
    // processors with them (a first start with GL leaves its web process
    // busy for a while).
    const std::vector<int> tree = bench::processTree(pid);
    kill(pid, SIGTERM);
    int status = 0;
    if (!spinUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(15))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    g_spawn_close_pid(pid);
    const auto treeRunning = [&] { return std::any_of(tree.begin(), tree.end(), bench::isRunning); };
    if (!spinUntil([&] { return !treeRunning(); }, std::chrono::seconds(15)))
        for (int child : tree)
            kill(child, SIGKILL);
    return result;
}

// Runs the launches of one round, each round starting with the next one, so
// that no side always follows the same other side.
void inTurns(std::size_t round, const std::vector<std::function<void()>>& launches) {
    for (std::size_t i = 0; i < launches.size(); ++i)
        launches[(round + i) % launches.size()]();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times (or memory figures) of the sides, reported as medians and their
// ratios to the floor; `other` is the bare window drawn the other way, for
// reference, `gtkmm` the bare window made through gtkmm and `earlier` the
// other build, where they were measured.
struct SideBySide {
    std::vector<double> floor, measured, other, gtkmm, earlier;
    void report(benchmark::State& state, const std::string& unit, const std::string& prefix = "") const {
        const double f = median(floor), m = median(measured);
        state.counters[prefix + "floor_" + unit] = f;
        state.counters[prefix + "orvane_" + unit] = m;
        state.counters[prefix + "ratio"] = m / f;
        if (!other.empty())
            state.counters[prefix + "other_floor_" + unit] = median(other);
        if (!gtkmm.empty()) {
            state.counters[prefix + "gtkmm_floor_" + unit] = median(gtkmm);
            state.counters[prefix + "gtkmm_floor_ratio"] = median(gtkmm) / f;
        }
        if (!earlier.empty()) {
            state.counters[prefix + "earlier_" + unit] = median(earlier);
            state.counters[prefix + "earlier_ratio"] = median(earlier) / f;
        }
    }
};

// The processor time of each side's launches, reported as medians beside
// the times: where a side's start differs in work rather than in waiting.
struct ProcessorTimes {
    std::vector<ProcessorTime> floor, measured, gtkmm, earlier;
    // The extra sides', as sideOf.
    std::vector<ProcessorTime>& of(Program program) {
        return program == Program::bareGtkmm ? gtkmm : earlier;
    }
    void report(benchmark::State& state) const {
        const std::pair<const char*, double ProcessorTime::*> parts[] = {
            {"cpu", &ProcessorTime::total},
            {"ui_cpu", &ProcessorTime::ui},
            {"main_cpu", &ProcessorTime::uiMain},
            {"web_cpu", &ProcessorTime::web},
            {"network_cpu", &ProcessorTime::network}};
        const std::pair<const char*, const std::vector<ProcessorTime>*> sides[] = {
            {"floor_", &floor}, {"orvane_", &measured}, {"gtkmm_floor_", &gtkmm}, {"earlier_", &earlier}};
        for (const auto& [side, runs] : sides) {
            if (runs->empty())
                continue;
            for (const auto& [name, part] : parts) {
                std::vector<double> values;
                for (const auto& run : *runs)
                    values.push_back(run.*part);
                state.counters[std::string(side) + name + "_ms"] = median(values);
            }
        }
    }
};

PageServer& pageServer() {
    static PageServer server;
    return server;
}

// Launches a side once and keeps its time and its processor time.
void timeLaunch(Program program, const Profile& profile, std::vector<double>& seconds,
                std::vector<ProcessorTime>& processor) {
    const Launch run = launch(program, profile, pageServer(), false);
    seconds.push_back(run.seconds);
    processor.push_back(run.processor);
}

// A profile that has been started once and finished onboarding. Its
// workspace has a named Space at least: without one the program starts with
// the Space setup again, and the page never shows. Its tabs are at the
// server's pages, so no launch asks the resolver for a host.
std::unique_ptr<Profile> returningProfile(Program program, std::optional<BrowserWindowState> workspace = {}) {
    auto profile = std::make_unique<Profile>();
    if (isBrowser(program)) {
        profile->markOnboardingDone();
        profile->storeWorkspace(bench::servedWorkspace(
            pageServer().tabPagesPrefix(), workspace ? *workspace : bench::generatedWorkspace(1, 0, 0)));
    }
    launch(program, *profile, pageServer(), false);
    return profile;
}

// The bare window drawn as the program draws on this machine, and the other.
struct Floors {
    Program same, other;
};

const Floors& floors() {
    static const Floors found = [] {
        auto probe = returningProfile(Program::orvane);
        return drawsWithoutGL(*probe) ? Floors{Program::bareWithoutGL, Program::bareWithGL}
                                      : Floors{Program::bareWithGL, Program::bareWithoutGL};
    }();
    return found;
}

// The sides besides the floor and this build that a round measures: the
// bare gtkmm window where it draws as the program does, the earlier build
// where one is named.
std::vector<Program> extraSides() {
    std::vector<Program> sides;
    if (floors().same == Program::bareWithoutGL)
        sides.push_back(Program::bareGtkmm);
    if (earlierBrowser())
        sides.push_back(Program::earlier);
    return sides;
}

std::vector<double>& sideOf(SideBySide& figures, Program program) {
    return program == Program::bareGtkmm ? figures.gtkmm : figures.earlier;
}

void BM_FirstStart(benchmark::State& state) {
    SideBySide times;
    ProcessorTimes processor;
    std::size_t round = 0;
    for (auto _ : state) {
        Profile bare, other, orvane;
        std::vector<std::function<void()>> launches{
            [&] { timeLaunch(floors().same, bare, times.floor, processor.floor); },
            [&] { times.other.push_back(launch(floors().other, other, pageServer(), false).seconds); },
            [&] { timeLaunch(Program::orvane, orvane, times.measured, processor.measured); },
        };
        for (Program side : extraSides())
            launches.push_back([&times, &processor, side] {
                Profile fresh;
                timeLaunch(side, fresh, sideOf(times, side), processor.of(side));
            });
        inTurns(round++, launches);
        state.SetIterationTime(times.measured.back());
    }
    times.report(state, "s");
    processor.report(state);
}
BENCHMARK(BM_FirstStart)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

// A returning profile for each extra side, in the order of extraSides().
std::vector<std::unique_ptr<Profile>> extraProfiles() {
    std::vector<std::unique_ptr<Profile>> profiles;
    for (Program side : extraSides())
        profiles.push_back(returningProfile(side));
    return profiles;
}

void BM_ReturningStart(benchmark::State& state) {
    auto bare = returningProfile(floors().same);
    auto other = returningProfile(floors().other);
    auto orvane = returningProfile(Program::orvane);
    const auto sides = extraSides();
    const auto profiles = extraProfiles();
    SideBySide times;
    ProcessorTimes processor;
    std::size_t round = 0;
    for (auto _ : state) {
        std::vector<std::function<void()>> launches{
            [&] { timeLaunch(floors().same, *bare, times.floor, processor.floor); },
            [&] { times.other.push_back(launch(floors().other, *other, pageServer(), false).seconds); },
            [&] { timeLaunch(Program::orvane, *orvane, times.measured, processor.measured); },
        };
        for (std::size_t i = 0; i < sides.size(); ++i)
            launches.push_back([&, i] {
                timeLaunch(sides[i], *profiles[i], sideOf(times, sides[i]), processor.of(sides[i]));
            });
        inTurns(round++, launches);
        state.SetIterationTime(times.measured.back());
    }
    times.report(state, "s");
    processor.report(state);
}
BENCHMARK(BM_ReturningStart)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

// Beside the totals, each process's share: the program's own (or the bare
// window's), the web processes' and the network process's, for the earlier
// build too where one is named.
void BM_MemoryAfterOnePage(benchmark::State& state) {
    auto bare = returningProfile(floors().same);
    auto other = returningProfile(floors().other);
    auto orvane = returningProfile(Program::orvane);
    const auto sides = extraSides();
    const auto profiles = extraProfiles();
    SideBySide memory, unshared, pages;
    std::vector<Memory> floorRuns, measuredRuns, earlierRuns;
    std::size_t round = 0;
    for (auto _ : state) {
        std::vector<std::function<void()>> launches{
            [&] { floorRuns.push_back(launch(floors().same, *bare, pageServer(), true).memory); },
            [&] { memory.other.push_back(launch(floors().other, *other, pageServer(), true).memory.total); },
            [&] { measuredRuns.push_back(launch(Program::orvane, *orvane, pageServer(), true).memory); },
        };
        for (std::size_t i = 0; i < sides.size(); ++i)
            launches.push_back([&, i] {
                const Memory measured = launch(sides[i], *profiles[i], pageServer(), true).memory;
                if (sides[i] == Program::earlier)
                    earlierRuns.push_back(measured);
                sideOf(memory, sides[i]).push_back(measured.total);
                sideOf(unshared, sides[i]).push_back(measured.unshared);
                sideOf(pages, sides[i]).push_back(measured.pages);
            });
        inTurns(round++, launches);
        memory.floor.push_back(floorRuns.back().total);
        memory.measured.push_back(measuredRuns.back().total);
        unshared.floor.push_back(floorRuns.back().unshared);
        unshared.measured.push_back(measuredRuns.back().unshared);
        pages.floor.push_back(floorRuns.back().pages);
        pages.measured.push_back(measuredRuns.back().pages);
    }
    memory.report(state, "KiB");
    unshared.report(state, "KiB", "private_");
    if (median(pages.floor) > 0)
        pages.report(state, "KiB", "pages_");
    const std::pair<const char*, double Memory::*> shares[] = {
        {"ui", &Memory::ui}, {"web", &Memory::web}, {"network", &Memory::network}};
    for (const auto& [name, share] : shares) {
        const std::pair<const char*, const std::vector<Memory>*> runs[] = {
            {"floor_", &floorRuns}, {"orvane_", &measuredRuns}, {"earlier_", &earlierRuns}};
        for (const auto& [side, sideRuns] : runs) {
            std::vector<double> sideShare;
            for (const auto& run : *sideRuns)
                sideShare.push_back(run.*share);
            if (!sideShare.empty())
                state.counters[std::string(side) + name + "_KiB"] = median(sideShare);
        }
    }
}
BENCHMARK(BM_MemoryAfterOnePage)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor here is the program itself on one page: idle tabs cost no web view.
void BM_MemoryOfFiftyTabSession(benchmark::State& state) {
    auto onePage = returningProfile(Program::orvane);
    auto fiftyTabs = returningProfile(Program::orvane, bench::generatedWorkspace(1, 50, 0));
    SideBySide memory;
    for (auto _ : state) {
        memory.floor.push_back(launch(Program::orvane, *onePage, pageServer(), true).memory.total);
        memory.measured.push_back(launch(Program::orvane, *fiftyTabs, pageServer(), true).memory.total);
    }
    memory.report(state, "KiB");
}
BENCHMARK(BM_MemoryOfFiftyTabSession)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor is the program's own start on an empty returning profile.
void BM_StartWithTwoThousandTabs(benchmark::State& state) {
    auto empty = returningProfile(Program::orvane);
    auto large = returningProfile(Program::orvane, bench::generatedWorkspace());
    SideBySide times;
    for (auto _ : state) {
        times.floor.push_back(launch(Program::orvane, *empty, pageServer(), false).seconds);
        const double seconds = launch(Program::orvane, *large, pageServer(), false).seconds;
        times.measured.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    times.report(state, "s");
}
BENCHMARK(BM_StartWithTwoThousandTabs)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
