// Fifty tabs loading at once in a real window over 2,000 tabs in 30 Spaces,
// as opening a folder of bookmarks in tabs does: the pages come from a server
// of the benchmark's own on 127.0.0.1, and every fourth of them finishes only
// after about 2.5 s, its images arriving one after another. Beside it, the
// simplest code that does the same: fifty bare WebKit views in a plain GTK
// window whose list of 2,050 labels shows each view's title and a spinner
// while it loads.
//
// Figures, the median of the iterations:
//   longest_stall_ms     the longest main-loop dispatch from the moment the
//                        tabs are open until the last has loaded, on the
//                        clock: how long the window could not answer input
//                        or paint (goal: at most 16 ms);
//   longest_stall_cpu_ms the same dispatch's share of the main thread's
//                        processor time, which a loaded machine moves less;
//   open_ms              the turn that opens the fifty tabs (their web views
//                        made, their loads started), not counted above;
//   report_ms            per report of a web view (progress, title, address,
//                        loading), the main thread's time in the store's
//                        update and everything it runs at once, the sidebar's
//                        row included: the sidebar's cost per progress report
//                        is at most this (goal: at most 0.2 ms); in the bare
//                        window, the label's and the spinner's update;
//   report_max_ms        the dearest report;
//   main_cpu_per_report_ms the main thread's processor time while loading
//                        (WebKit's own work on it, frames and queued
//                        refreshes included) over the reports;
//   reports              reports per load of fifty tabs.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench/bench-LoadingTabsBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/PageServer.h"
#include "window/WindowBench.h"

#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "views/window/ContentView.h"
#include "web/BrowserStoreEngineAccess.h"
#include "web/WebViewCoordinator.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::bench;

namespace {

constexpr int loadingTabs = 50;
constexpr double loadLimitSeconds = 60;

// The main thread's time in each report the coordinator makes, through the
// window's own adapter into the store.
class TimedEngineAccess : public BrowserStoreEngineAccess {
public:
    using BrowserStoreEngineAccess::BrowserStoreEngineAccess;
    std::vector<double> reports;

    void updateTabFromWebView(const Uuid& tabID, const std::optional<std::string>& title,
                              const std::optional<Url>& url, bool isLoading, double loadingProgress,
                              bool canGoBack, bool canGoForward) override {
        const double start = threadSeconds();
        BrowserStoreEngineAccess::updateTabFromWebView(tabID, title, url, isLoading, loadingProgress,
                                                       canGoBack, canGoForward);
        reports.push_back(threadSeconds() - start);
    }
};

struct Figures {
    std::vector<double> stalls, stallsCpu, opens, reportMedians, reportMaxima, cpuPerReport, reportCounts;

    void add(const DispatchMeter& meter, double openSeconds, const std::vector<double>& reports) {
        stalls.push_back(meter.longestSeconds);
        stallsCpu.push_back(meter.longestProcessorSeconds);
        opens.push_back(openSeconds);
        reportMedians.push_back(median(reports));
        reportMaxima.push_back(reports.empty() ? 0 : *std::max_element(reports.begin(), reports.end()));
        cpuPerReport.push_back(reports.empty() ? 0 : meter.processorSeconds / double(reports.size()));
        reportCounts.push_back(double(reports.size()));
    }
    void report(benchmark::State& state) const {
        state.counters["longest_stall_ms"] = median(stalls) * 1e3;
        state.counters["longest_stall_cpu_ms"] = median(stallsCpu) * 1e3;
        state.counters["stall_goal_ms"] = 16;
        state.counters["open_ms"] = median(opens) * 1e3;
        state.counters["report_ms"] = median(reportMedians) * 1e3;
        state.counters["report_goal_ms"] = 0.2;
        state.counters["report_max_ms"] = median(reportMaxima) * 1e3;
        state.counters["main_cpu_per_report_ms"] = median(cpuPerReport) * 1e3;
        state.counters["reports"] = median(reportCounts);
    }
};

bool hasDisplay(benchmark::State& state) {
    if (displayReady())
        return true;
    state.SkipWithError("no display: run under xvfb-run");
    return false;
}

// Lets closed pages' processes go, so the next load starts from the same place.
void settle(double seconds) {
    DispatchMeter idle;
    idle.runUntil([] { return false; }, seconds);
}

// The tabs at the server's text pages: the shown one loads its page, never
// an address that goes to the resolver.
struct WorkspaceProfile : Profile {
    explicit WorkspaceProfile(const PageServer& server) {
        markOnboardingDone();
        storeWorkspace(servedWorkspace(server.textPagesPrefix(), generatedWorkspace()));
    }
};

void BM_ProgramWindow(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    PageServer server;
    WorkspaceProfile profile(server);
    // Torn down after the window, which reports into it until then.
    std::unique_ptr<TimedEngineAccess> access;
    ShownWindow shown(profile);
    BrowserStore& store = shown.content->store();
    const PageStateModel& pages = shown.content->windowModel().pageState();
    access = std::make_unique<TimedEngineAccess>(store);
    access->setPageState(&shown.content->windowModel().pageState());
    shown.content->coordinator().attach(*access);
    state.counters["tabs"] = double(store.tabs().size() + loadingTabs);
    Figures figures;
    for (auto _ : state) {
        access->reports.clear();
        const int onloads = server.onloads();
        const double start = threadSeconds();
        std::vector<Uuid> opened;
        for (int page = 0; page < loadingTabs; ++page)
            opened.push_back(store.newTab(*Url::parse(server.pageURL(page))).id);
        const double openSeconds = threadSeconds() - start;
        DispatchMeter meter;
        const bool loaded = meter.runUntil(
            [&] {
                return server.onloads() >= onloads + loadingTabs &&
                       std::none_of(store.tabs().begin(), store.tabs().end(), [&](const BrowserTab& tab) {
                           return pages.isLoading(tab.id) &&
                                  std::find(opened.begin(), opened.end(), tab.id) != opened.end();
                       });
            },
            loadLimitSeconds);
        state.SetIterationTime(openSeconds + meter.processorSeconds);
        if (!loaded) {
            state.SkipWithError("the tabs did not finish loading");
            break;
        }
        figures.add(meter, openSeconds, access->reports);
        state.PauseTiming();
        for (const auto& id : opened)
            store.closeTab(id);
        settle(3);
        state.ResumeTiming();
    }
    figures.report(state);
}
BENCHMARK(BM_ProgramWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The bare window: a list of labels beside a stack of web views.
struct BareWindow {
    Gtk::Window window;
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* stack = gtk_stack_new();
    std::vector<double> reports;

    struct Row {
        BareWindow* owner;
        GtkWidget* label;
        GtkWidget* spinner;
    };
    std::vector<std::unique_ptr<Row>> rows;

    explicit BareWindow(int rowCount) {
        window.set_default_size(1400, 900);
        GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
        GtkWidget* scroller = gtk_scrolled_window_new();
        gtk_widget_set_size_request(scroller, 280, -1);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
        gtk_paned_set_start_child(GTK_PANED(paned), scroller);
        gtk_paned_set_end_child(GTK_PANED(paned), stack);
        gtk_window_set_child(window.gobj(), paned);
        for (int i = 0; i < rowCount; ++i)
            addRow("Tab " + std::to_string(i), false);
        window.present();
        settle(2);
        waitForFrame(window);
    }

    Row* addRow(const std::string& title, bool atTop) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        auto row = std::make_unique<Row>(Row{this, gtk_label_new(title.c_str()), gtk_spinner_new()});
        gtk_label_set_xalign(GTK_LABEL(row->label), 0);
        gtk_label_set_ellipsize(GTK_LABEL(row->label), PANGO_ELLIPSIZE_END);
        gtk_widget_set_hexpand(row->label, TRUE);
        gtk_box_append(GTK_BOX(box), row->label);
        gtk_box_append(GTK_BOX(box), row->spinner);
        gtk_widget_set_visible(row->spinner, FALSE);
        if (atTop)
            gtk_box_prepend(GTK_BOX(list), box);
        else
            gtk_box_append(GTK_BOX(list), box);
        rows.push_back(std::move(row));
        return rows.back().get();
    }

    static void reported(WebKitWebView* view, GParamSpec*, Row* row) {
        const double start = threadSeconds();
        const char* title = webkit_web_view_get_title(view);
        gtk_label_set_text(GTK_LABEL(row->label), title && *title ? title : webkit_web_view_get_uri(view));
        const bool loading = webkit_web_view_is_loading(view);
        gtk_widget_set_visible(row->spinner, loading);
        gtk_spinner_set_spinning(GTK_SPINNER(row->spinner), loading);
        row->owner->reports.push_back(threadSeconds() - start);
    }
};

void BM_BareWindow(benchmark::State& state) {
    if (!hasDisplay(state))
        return;
    PageServer server;
    BareWindow bare(2000);
    Figures figures;
    for (auto _ : state) {
        bare.reports.clear();
        const int onloads = server.onloads();
        const double start = threadSeconds();
        std::vector<WebKitWebView*> views;
        std::vector<GtkWidget*> rowBoxes;
        for (int page = 0; page < loadingTabs; ++page) {
            auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
            BareWindow::Row* row = bare.addRow(server.pageURL(page), true);
            rowBoxes.push_back(gtk_widget_get_parent(row->label));
            for (const char* property :
                 {"notify::estimated-load-progress", "notify::title", "notify::uri", "notify::is-loading"})
                g_signal_connect(view, property, G_CALLBACK(&BareWindow::reported), row);
            gtk_stack_add_child(GTK_STACK(bare.stack), GTK_WIDGET(view));
            gtk_stack_set_visible_child(GTK_STACK(bare.stack), GTK_WIDGET(view));
            webkit_web_view_load_uri(view, server.pageURL(page).c_str());
            views.push_back(view);
        }
        const double openSeconds = threadSeconds() - start;
        DispatchMeter meter;
        const bool loaded = meter.runUntil(
            [&] {
                return server.onloads() >= onloads + loadingTabs &&
                       std::none_of(views.begin(), views.end(), webkit_web_view_is_loading);
            },
            loadLimitSeconds);
        state.SetIterationTime(openSeconds + meter.processorSeconds);
        if (!loaded) {
            state.SkipWithError("the views did not finish loading");
            break;
        }
        figures.add(meter, openSeconds, bare.reports);
        state.PauseTiming();
        for (auto* view : views)
            gtk_stack_remove(GTK_STACK(bare.stack), GTK_WIDGET(view));
        for (auto* box : rowBoxes)
            gtk_box_remove(GTK_BOX(bare.list), box);
        bare.rows.resize(2000);
        settle(3);
        state.ResumeTiming();
    }
    figures.report(state);
}
BENCHMARK(BM_BareWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
