// Typing in the command palette and switching Spaces in a real window over
// 2,000 tabs in 30 Spaces, each beside the simplest code that does the same
// in a plain GTK window: a text field whose every change looks through the
// 2,000 titles and addresses for the first eight that hold the text and
// shows them in eight labels; a list of labels rebuilt with the tabs of the
// Space switched to; and that list beside a web view for each Space, of which
// the switch shows the Space's own. The last is the floor of a switch that
// shows another page. Its figure keeps to one of two levels for a whole run
// (about 10 and about 35 ms on an 8-core machine under Xvfb with cairo):
// glibc's allocator either reuses the memory of the pages' images or maps
// it afresh at each switch, as the faults counter shows, and the program's
// window run before it tips it to the dearer one. Run with
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728
// it keeps to the lower.
//
// Beside the bare page switch, whose views are all made and loaded before it
// measures, the same switch with each Space's view made in a network session
// of its own and loaded at the Space's first show, as the program's first
// visit to a Space does (BM_BareFirstPageSwitch, and after a rest as
// BM_SpaceSwitchAfterRest has: ...AfterRest).
//
// The switch is measured a second time over tabs whose addresses are refused
// (a port on 127.0.0.1 nothing listens on): each Space shows its tab's error
// page in place of the page.
//
// A keystroke reaches the palette's field as typing does, as a change of its
// text, typing "tab 19" after a "t" and taking it back again, a character at
// a time. A switch is the store's operation, to the next Space in turn, and
// lasts until the sidebar shows the Space's tabs and has painted them.
//
// BM_SpaceSwitchAfterRest leaves the window at rest for a while before each
// switch, as a user reading the page does, so that what the window does in
// idle time between switches is done; rest_longest_ms is the longest single
// dispatch in those rests.
//
// Counted is the main thread's processor time (waiting for the history read
// on its worker, or for the frame clock, is not):
//   step_ms     the keystroke or the switch with everything that runs at once;
//   after_ms    what the loop ran after it until it was on screen: queued
//               refreshes, rows arriving, the frames, less as many frames of
//               an idle window (the median of those);
//   total_ms    their sum: goal at most one frame, 16 ms;
//   longest_ms  the longest single dispatch in that time, on the clock: a
//               freeze the user would see;
//   worst_total_ms the dearest step of the run;
//   frames      the frames drawn from the step until it was on screen (median);
//   faults      the pages the main thread touched for the first time in that
//               time (median): memory new to the process, each page a trip
//               through the kernel;
//   widgets_constructed, widgets_finalized the widgets made and freed in that
//               time (median), counted through GtkWidget's own class;
//   first_total_ms, back_total_ms for a switch, total_ms of the switches to a
//               Space not shown before in the run, and of those back to one
//               shown before (the steps go round the 30 Spaces twice).
// ORVANE_BENCH_STEP_TRACE=1 prints each step to stderr: its start and end on
// the monotonic clock (to cut apart a profile recorded with
// `perf record -k CLOCK_MONOTONIC`), whether it went to a Space not shown
// before, its processor time, and that of each frame it drew.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-BusyWorkspaceBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "views/palette/CommandPaletteView.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <glib/gunicode.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/text.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

constexpr const char* typedWord = "ab 19"; // after the field's "t"

// The tabs' pages, for the whole run: each Space's tab is loaded when the
// Space is first shown.
PageServer& pageServer() {
    static PageServer server;
    return server;
}

// The generated workspace with every tab at a text page of the local
// server: a Space shows a page, as the bare page switch does, and not the
// error page of an address that cannot be looked up.
BrowserWindowState servedWorkspace() {
    return bench::servedWorkspace(pageServer().textPagesPrefix(), generatedWorkspace());
}

// A port on 127.0.0.1 that nothing listens on: bound once, then released.
int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The generated workspace with every tab at a refused address.
BrowserWindowState refusedWorkspace() {
    auto workspace = generatedWorkspace();
    const std::string origin = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    for (std::size_t i = 0; i < workspace.tabs.size(); ++i)
        workspace.tabs[i].url = Url::parse(origin + std::to_string(i));
    return workspace;
}

struct WorkspaceProfile : Profile {
    explicit WorkspaceProfile(const BrowserWindowState& workspace = servedWorkspace()) {
        markOnboardingDone();
        storeWorkspace(workspace);
    }
};

bool hasDisplay(benchmark::State& state) {
    if (displayReady())
        return true;
    state.SkipWithError("no display: run under xvfb-run");
    return false;
}

long threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// One step (a keystroke, a switch) at a time: `apply` makes step n, `shown`
// tells whether the window shows it yet; `first`, when given, tells before the
// step whether it goes where the run has not been yet.
struct Step {
    std::function<void(int step)> apply;
    std::function<bool(int step)> shown;
    std::function<bool(int step)> first{};
    // The window left to itself before each step.
    double restSeconds = 0;
};

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Each step's frames one by one, printed when ORVANE_BENCH_STEP_TRACE is set.
struct StepTrace {
    const bool on = std::getenv("ORVANE_BENCH_STEP_TRACE") != nullptr;
    GdkFrameClock* clock;
    gulong began = 0, ended = 0;
    double frameStart = 0, stepStart = 0;
    std::string frames;

    explicit StepTrace(Gtk::Window& window) : clock(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
        if (!on)
            return;
        began = g_signal_connect_swapped(
            clock, "before-paint", G_CALLBACK(+[](StepTrace* trace) { trace->frameStart = threadSeconds(); }),
            this);
        ended = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](StepTrace* trace) {
                                          char text[32];
                                          std::snprintf(text, sizeof text, " %.2f",
                                                        (threadSeconds() - trace->frameStart) * 1e3);
                                          trace->frames += text;
                                      }),
                                      this, nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
    }
    ~StepTrace() {
        if (began)
            g_signal_handler_disconnect(clock, began);
        if (ended)
            g_signal_handler_disconnect(clock, ended);
    }
    StepTrace(const StepTrace&) = delete;
    StepTrace& operator=(const StepTrace&) = delete;

    void start() {
        frames.clear();
        stepStart = monotonicSeconds();
    }
    void end(int step, bool first, double processorSeconds) const {
        if (on)
            std::fprintf(stderr, "step %d first=%d start=%.6f end=%.6f cpu_ms=%.2f frame_ms:%s\n", step,
                         int(first), stepStart, monotonicSeconds(), processorSeconds * 1e3, frames.c_str());
    }
};

void measure(benchmark::State& state, Gtk::Window& window, const Step& step) {
    FrameMeter meter(window);
    StepTrace trace(window);
    std::vector<double> idle, steps, after, longest, totals;
    std::vector<int> frames;
    std::vector<double> faults, constructed, finalized;
    std::vector<bool> firsts;
    double restLongest = 0;
    int n = 0;
    for (auto _ : state) {
        if (step.restSeconds > 0) {
            DispatchMeter rest;
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(step.restSeconds);
            rest.runUntil([&] { return std::chrono::steady_clock::now() >= until; }, step.restSeconds + 1);
            restLongest = std::max(restLongest, rest.longestSeconds);
        }
        if (const auto frame = idleFrameSeconds(window, meter))
            idle.push_back(*frame);

        ++n;
        firsts.push_back(step.first && step.first(n));
        meter.reset();
        const auto lives = WidgetLives::now();
        const long faultsBefore = threadMinorFaults();
        const double start = threadSeconds();
        trace.start();
        step.apply(n);
        const double applied = threadSeconds();
        DispatchMeter loop;
        loop.runUntil([&] { return step.shown(n); }, 30);
        // What the change queued, and the frame that shows it.
        loop.runUntil([] { return !g_main_context_pending(nullptr); }, 2);
        const int framesBefore = meter.frames;
        waitForFrame(window);
        if (meter.frames == framesBefore)
            loop.iterate(0);
        const double end = threadSeconds();
        trace.end(n, firsts.back(), end - start);
        faults.push_back(double(threadMinorFaults() - faultsBefore));
        const auto lived = WidgetLives::now().since(lives);
        constructed.push_back(double(lived.constructed));
        finalized.push_back(double(lived.finalized));
        steps.push_back(applied - start);
        after.push_back(end - applied);
        frames.push_back(meter.frames);
        longest.push_back(std::max(loop.longestSeconds, applied - start));
        state.SetIterationTime(end - start);
    }
    const double idleFrame = median(idle);
    std::vector<double> afterWork, firstTotals, backTotals;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double work = std::max(0.0, after[i] - frames[i] * idleFrame);
        afterWork.push_back(work);
        totals.push_back(steps[i] + work);
        (firsts[i] ? firstTotals : backTotals).push_back(totals.back());
    }
    if (step.first) {
        state.counters["first_total_ms"] = median(firstTotals) * 1e3;
        state.counters["back_total_ms"] = median(backTotals) * 1e3;
    }
    if (step.restSeconds > 0)
        state.counters["rest_longest_ms"] = restLongest * 1e3;
    state.counters["frames"] = median(std::vector<double>(frames.begin(), frames.end()));
    state.counters["faults"] = median(faults);
    state.counters["widgets_constructed"] = median(constructed);
    state.counters["widgets_finalized"] = median(finalized);
    state.counters["step_ms"] = median(steps) * 1e3;
    state.counters["after_ms"] = median(afterWork) * 1e3;
    state.counters["total_ms"] = median(totals) * 1e3;
    state.counters["worst_total_ms"] =
        totals.empty() ? 0 : *std::max_element(totals.begin(), totals.end()) * 1e3;
    state.counters["longest_ms"] = median(longest) * 1e3;
    state.counters["idle_frame_ms"] = idleFrame * 1e3;
    state.counters["goal_ms"] = 16;
}

// The field's text after keystroke n: "t" plus the word typed up to its end,
// then taken back again.
std::string textAt(int step) {
    const int length = int(std::char_traits<char>::length(typedWord));
    const int place = step % (2 * length);
    const int typed = place <= length ? place : 2 * length - place;
    return "t" + std::string(typedWord, std::size_t(typed));
}

void type(Gtk::Text& field, int step) {
    const std::string before = textAt(step - 1), after = textAt(step);
    if (after.size() > before.size()) {
        int position = field.get_text_length();
        field.insert_text(after.substr(before.size()), -1, position);
    } else {
        field.delete_text(int(after.size()), -1);
    }
}

void BM_PaletteKeystroke(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    WorkspaceProfile profile;
    ShownWindow shown(profile);
    const auto [palette, field] = openPalette(shown);
    if (!palette) {
        state.SkipWithError("the palette did not open");
        return;
    }
    field->set_text(textAt(0));
    state.counters["tabs"] = double(shown.content->store().tabs().size());
    measure(state, *shown.window,
            {[&](int step) { type(*field, step); },
             [&](int step) {
                 return std::string(field->get_text()) == textAt(step) &&
                        palette->model().isHistoryAnswered();
             }});
    shown.content->windowModel().palette().dismissCommandPalette();
}
BENCHMARK(BM_PaletteKeystroke)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// A widget anywhere under `root` that matches, on screen. Nothing under an
// unmapped widget is on screen: the walk leaves out what the window keeps
// hidden, which keeps it cheap enough to ask at every turn.
bool showsWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
    if (!gtk_widget_get_mapped(root))
        return false;
    if (matches(root))
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child))
        if (showsWidget(child, matches))
            return true;
    return false;
}

bool showsLabel(GtkWidget* root, const std::string& text) {
    return showsWidget(root, [&](GtkWidget* widget) {
        return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
    });
}

// Switches round the Spaces until each shows in the sidebar and, when given,
// `pageShown` holds for the window.
void switchSpaces(benchmark::State& state, WorkspaceProfile& profile,
                  const std::function<bool(views::ContentView&)>& pageShown = {}, double restSeconds = 0) {
    ShownWindow shown(profile);
    BrowserStore& store = shown.content->store();
    const auto spaceAt = [&](int step) {
        return store.spaces()[std::size_t(step) % store.spaces().size()].id;
    };
    // The Space's name heads its own list only. A tab's row would not do: rows
    // far below the view are made once scrolled near, so a tab low in the list
    // may have no row to show.
    const auto spaceName = [&](const Uuid& spaceID) {
        for (const auto& space : store.spaces())
            if (space.id == spaceID)
                return space.name;
        return std::string();
    };
    state.counters["tabs"] = double(store.tabs().size());
    std::unordered_set<Uuid> visited{store.activeSpaceID()};
    measure(state, *shown.window,
            {[&](int step) { store.switchSpace(spaceAt(step)); },
             [&](int step) {
                 return store.activeSpaceID() == spaceAt(step) &&
                        showsLabel(GTK_WIDGET(shown.window->gobj()), spaceName(spaceAt(step))) &&
                        (!pageShown || pageShown(*shown.content));
             },
             [&](int step) { return visited.insert(spaceAt(step)).second; }, restSeconds});
}

void BM_SpaceSwitch(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    WorkspaceProfile profile;
    switchSpaces(state, profile);
}
BENCHMARK(BM_SpaceSwitch)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_SpaceSwitchAfterRest(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    WorkspaceProfile profile;
    switchSpaces(state, profile, {}, 0.6);
}
BENCHMARK(BM_SpaceSwitchAfterRest)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The active tab's error page, on screen over its own web view.
bool showsErrorPage(views::ContentView& content) {
    const auto hosted = content.coordinator().hostedActiveTabID();
    return hosted && hosted == content.store().activeTabID() &&
           showsWidget(GTK_WIDGET(content.gobj()), [](GtkWidget* widget) {
               return std::strcmp(gtk_widget_get_name(widget), "single-tab-recovery") == 0;
           });
}

void BM_SpaceSwitchToErrorPages(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    WorkspaceProfile profile(refusedWorkspace());
    switchSpaces(state, profile, showsErrorPage);
}
BENCHMARK(BM_SpaceSwitchToErrorPages)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// --- the bare window -----------------------------------------------------------------

struct Record {
    std::string title, address;
    int space = 0;
};

std::vector<Record> records() {
    const auto workspace = servedWorkspace();
    std::vector<Record> list;
    for (const auto& tab : workspace.tabs) {
        int space = 0;
        while (workspace.spaces[std::size_t(space)].id != tab.spaceID)
            ++space;
        list.push_back({tab.title, tab.url ? tab.url->absoluteString() : std::string(), space});
    }
    return list;
}

std::string folded(const std::string& text) {
    gchar* lower = g_utf8_casefold(text.c_str(), -1);
    std::string result(lower);
    g_free(lower);
    return result;
}

// A plain window of one column.
struct BareWindow {
    Gtk::Window window;
    Gtk::Box column{Gtk::Orientation::VERTICAL};
    BareWindow() {
        window.set_default_size(1400, 900);
        window.set_child(column);
    }
    void show() {
        window.present();
        waitForFrame(window);
    }
};

void BM_BarePaletteKeystroke(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    const auto list = records();
    BareWindow bare;
    Gtk::Window& window = bare.window;
    Gtk::Box& column = bare.column;
    Gtk::Text field;
    column.append(field);
    std::vector<Gtk::Label> rows(8);
    for (auto& row : rows)
        column.append(row);
    field.signal_changed().connect([&] {
        const std::string query = folded(field.get_text());
        std::size_t shown = 0;
        for (const auto& record : list) {
            if (shown == rows.size())
                break;
            if (folded(record.title).find(query) != std::string::npos ||
                folded(record.address).find(query) != std::string::npos)
                rows[shown++].set_text(record.title);
        }
        for (; shown < rows.size(); ++shown)
            rows[shown].set_text("");
    });
    bare.show();
    field.set_text(textAt(0));
    waitForFrame(window);
    measure(state, window,
            {[&](int step) { type(field, step); },
             [&](int step) { return std::string(field.get_text()) == textAt(step); }});
}
BENCHMARK(BM_BarePaletteKeystroke)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// The column rebuilt with the titles of that Space's tabs.
void listSpace(Gtk::Box& column, const std::vector<Record>& list, int space) {
    while (auto* child = column.get_first_child())
        column.remove(*child);
    for (const auto& record : list)
        if (record.space == space)
            column.append(*Gtk::make_managed<Gtk::Label>(record.title));
}

void BM_BareSpaceSwitch(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    const auto list = records();
    BareWindow bare;
    Gtk::Box& column = bare.column;
    bare.show();
    measure(state, bare.window,
            {[&](int step) { listSpace(column, list, step % 30); }, [](int) { return true; }});
}
BENCHMARK(BM_BareSpaceSwitch)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The bare list, and beside it the pages, one over another, of which the
// switch shows the Space's own.
struct BarePages {
    BareWindow bare;
    Gtk::Box row{Gtk::Orientation::HORIZONTAL};
    Gtk::Box column{Gtk::Orientation::VERTICAL};
    GtkWidget* pages = gtk_overlay_new();
    std::vector<GtkWidget*> views = std::vector<GtkWidget*>(30, nullptr);

    BarePages() {
        column.set_size_request(260, -1);
        gtk_widget_set_hexpand(pages, TRUE);
        row.append(column);
        gtk_box_append(row.gobj(), pages);
        bare.column.append(row);
        row.set_vexpand(true);
    }
    void add(int space, GtkWidget* view) {
        views[std::size_t(space)] = view;
        if (space == 0)
            gtk_overlay_set_child(GTK_OVERLAY(pages), view);
        else
            gtk_overlay_add_overlay(GTK_OVERLAY(pages), view);
    }
    void hide(int space) { gtk_widget_set_visible(views[std::size_t(space % 30)], FALSE); }
    void show(int space) { gtk_widget_set_visible(views[std::size_t(space % 30)], TRUE); }
};

// The same list, and beside it one web view a Space, each loaded before the
// run, of which the switch shows the Space's own: what showing another page
// costs at the least, here as in the program.
void BM_BarePageSwitch(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    const auto list = records();
    BarePages bare;
    for (int space = 0; space < 30; ++space) {
        GtkWidget* view = webkit_web_view_new();
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PageServer::textPage(space).c_str(),
                                  "http://127.0.0.1/");
        gtk_widget_set_visible(view, space == 0);
        bare.add(space, view);
    }
    bare.bare.show();
    // Every page loaded and drawn once, as the program's Spaces were shown
    // before they are come back to.
    for (int space = 1; space <= 30; ++space) {
        bare.hide(space - 1);
        bare.show(space);
        runFor(std::chrono::milliseconds(300));
    }
    measure(state, bare.bare.window,
            {[&](int step) {
                 listSpace(bare.column, list, step % 30);
                 bare.hide(step + 29);
                 bare.show(step);
             },
             [](int) { return true; }});
}
BENCHMARK(BM_BarePageSwitch)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The same list and pages as a first visit finds them: each Space's view is
// made at its first show, in a network session of its own with its folders
// in a temporary profile, and loads its page from the server then, which
// starts the page's web process (and with the first session the network
// process). The first Space's view is made and loaded before the run, as
// the window starts on it; the second lap shows the views again, as the bare
// page switch does.
void barePagesMadeAtFirstShow(benchmark::State& state, double restSeconds) {
    if (!hasDisplay(state))
        return;
    const auto list = records();
    Profile profile;
    BarePages bare;
    std::vector<WebKitNetworkSession*> sessions;
    const auto show = [&](int space) {
        if (!bare.views[std::size_t(space)]) {
            const std::string name = "session-" + std::to_string(space);
            const std::string data = (profile.folder("XDG_DATA_HOME") / name).string();
            const std::string cache = (profile.folder("XDG_CACHE_HOME") / name).string();
            sessions.push_back(webkit_network_session_new(data.c_str(), cache.c_str()));
            GtkWidget* view =
                GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", sessions.back(), nullptr));
            bare.add(space, view);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pageServer().textPageURL(space).c_str());
        }
        bare.show(space);
    };
    show(0);
    bare.bare.show();
    runFor(std::chrono::milliseconds(300));
    measure(state, bare.bare.window,
            {[&](int step) {
                 listSpace(bare.column, list, step % 30);
                 bare.hide(step + 29);
                 show(step % 30);
             },
             [](int) { return true; }, [&](int step) { return !bare.views[std::size_t(step % 30)]; },
             restSeconds});
    // Each view holds its own session.
    for (auto* session : sessions)
        g_object_unref(session);
}

void BM_BareFirstPageSwitch(benchmark::State& state) {
    barePagesMadeAtFirstShow(state, 0);
}
BENCHMARK(BM_BareFirstPageSwitch)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_BareFirstPageSwitchAfterRest(benchmark::State& state) {
    barePagesMadeAtFirstShow(state, 0.6);
}
BENCHMARK(BM_BareFirstPageSwitchAfterRest)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
