// The assistant's page context of two large pages in the real window (its
// store, coordinator and web view), served on 127.0.0.1: a 1 MB article and
// a page of 5,000 links. Counted per page, after one context not counted:
//   main_ms          the median of the main thread's processor time from the
//                    call to the context (waiting is not counted, and neither
//                    is the text recognition, which runs on a worker): the
//                    figure to hold under 50 ms; main_worst_ms, the largest;
//   longest_turn_ms  the most processor time one turn of the main loop took
//                    meanwhile;
//   wall_ms          the median time from the call to the context, the page's
//                    settle wait (0.3 s at least) and the recognition included;
//   text_chars       the length of the context's text (bytes).
// Then, for the article's capture (the web view sized 1440 by 900):
//   ocr_ms           the recogniser on the capture, its model already loaded;
//   cli_ms           tesseract's own command line on the same image saved as
//                    PNG (its start and model load included), at the same
//                    resolution, as installed (once);
//   cli_one_thread_ms  the same with OpenMP held to one thread;
//   ocr_chars, cli_chars  how much text each read.
// Needs a display and tesseract's command line:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/bench/bench-PageContextBench
#include "common/GeneratedWorkspace.h"
#include "common/TemporaryProfile.h"
#include "window/WindowBench.h"

#include "services/assistant/context/ImageTextRecognizer.h"
#include "stores/BrowserStore.h"
#include "views/window/ContentView.h"
#include "web/WebViewCoordinator.h"

#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::bench;
using orvane::testing::LocalHttpServer;
using Clock = std::chrono::steady_clock;

namespace {

std::string articlePage() {
    std::string page = "<html><head><title>A long article</title>"
                       "<meta name='description' content='One megabyte of prose'></head>"
                       "<body style='font-family: DejaVu Sans; margin: 24px; max-width: 900px'>";
    for (int section = 0; page.size() < 1'000'000; ++section) {
        page += "<h2>Section " + std::to_string(section) + " on harbours and lighthouses</h2>";
        for (int p = 0; p < 6; ++p)
            page += "<p>Paragraph " + std::to_string(p) + " of section " + std::to_string(section) +
                    ": the keepers logged the weather every four hours, trimmed the wicks, polished the lens "
                    "and wrote down each ship that passed, its flag, its heading and the time it rounded the "
                    "point, so that the harbour master could tell the owners when to expect their cargo. "
                    "<a href='/note/" +
                    std::to_string(section * 6 + p) + "'>Note " + std::to_string(section * 6 + p) +
                    "</a></p>";
    }
    return page + "</body></html>";
}

std::string linksPage() {
    std::string page = "<html><head><title>Five thousand links</title></head><body><ul>";
    for (int i = 0; i < 5000; ++i)
        page += "<li><a href='/item/" + std::to_string(i) + "'>Item number " + std::to_string(i) +
                " from starting at $" + std::to_string(10 + i % 90) + ".00</a></li>";
    return page + "</ul></body></html>";
}

// One window for the whole run, its web view 1440 by 900.
struct Bench {
    Profile profile;
    LocalHttpServer server;
    std::unique_ptr<ShownWindow> shown;

    Bench() {
        profile.markOnboardingDone();
        server.serve("/article", articlePage());
        server.serve("/links", linksPage());
        server.serve("/start", "<!doctype html><title>Start</title><p>The window's first page.</p>");
        auto workspace = oneSectionWorkspace(1);
        workspace.tabs.front().url = Url::parse(server.url("/start"));
        profile.storeWorkspace(workspace);
        shown = std::make_unique<ShownWindow>(profile);
    }

    BrowserStore& store() { return shown->content->store(); }
    WebViewCoordinator& coordinator() { return shown->content->coordinator(); }

    bool runUntil(const std::function<bool()>& done, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && Clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return done();
    }

    std::optional<Uuid> open(const std::string& path) {
        const BrowserTab tab = store().newTab(*Url::parse(server.url(path)));
        const std::string address = server.url(path);
        // Shown on screen at its address, done loading.
        auto loaded = [&] {
            WebKitWebView* view = coordinator().existingWebView(tab.id);
            const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
            return view && gtk_widget_get_mapped(GTK_WIDGET(view)) && uri && std::string(uri) == address &&
                   !webkit_web_view_is_loading(view);
        };
        if (!runUntil(loaded, 30))
            return std::nullopt;
        fitWebView(tab.id);
        return tab.id;
    }

    // Grows the window until the page's own area is 1440 by 900.
    void fitWebView(const Uuid& id) {
        auto* view = GTK_WIDGET(coordinator().existingWebView(id));
        for (int attempt = 0; attempt < 5 && view; ++attempt) {
            const int width = gtk_widget_get_width(view), height = gtk_widget_get_height(view);
            if (width == 1440 && height == 900)
                break;
            int windowWidth = 0, windowHeight = 0;
            shown->window->get_default_size(windowWidth, windowHeight);
            shown->window->set_default_size(windowWidth + 1440 - width, windowHeight + 900 - height);
            waitForFrame(*shown->window);
            runUntil([] { return false; }, 0.3);
        }
    }
};

// Made on first use, taken down before the program exits.
std::unique_ptr<Bench> made;
Bench& bench() {
    if (!made)
        made = std::make_unique<Bench>();
    return *made;
}

void measureContext(benchmark::State& state, const std::string& path) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    auto id = bench().open(path);
    if (!id) {
        state.SkipWithError("the page did not load");
        return;
    }
    // One context first, so that the page scripts are compiled and the
    // recognition model is loaded before anything is counted.
    std::vector<double> mainSeconds, wallSeconds;
    double longestTurn = 0;
    std::size_t textLength = 0;
    bool warm = false;
    for (auto _ : state) {
        for (;;) {
            std::optional<AIPageContext> context;
            const auto started = Clock::now();
            const double cpuStart = threadSeconds();
            bench().store().aiPageContext(*id, [&](AIPageContext result) { context = std::move(result); });
            double longest = 0;
            while (!context && Clock::now() - started < std::chrono::seconds(60)) {
                const double turnStart = threadSeconds();
                g_main_context_iteration(nullptr, TRUE);
                longest = std::max(longest, threadSeconds() - turnStart);
            }
            const double cpu = threadSeconds() - cpuStart;
            if (!context) {
                state.SkipWithError("no page context in 60 s");
                return;
            }
            if (!warm) {
                warm = true;
                continue;
            }
            state.SetIterationTime(cpu);
            mainSeconds.push_back(cpu);
            wallSeconds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
            longestTurn = std::max(longestTurn, longest);
            textLength = context->text ? context->text->size() : 0;
            break;
        }
    }
    state.counters["main_ms"] = median(mainSeconds) * 1e3;
    state.counters["main_worst_ms"] = *std::max_element(mainSeconds.begin(), mainSeconds.end()) * 1e3;
    state.counters["longest_turn_ms"] = longestTurn * 1e3;
    state.counters["wall_ms"] = median(wallSeconds) * 1e3;
    state.counters["text_chars"] = static_cast<double>(textLength);
}

void BM_ArticleContext(benchmark::State& state) {
    measureContext(state, "/article");
}
BENCHMARK(BM_ArticleContext)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LinksContext(benchmark::State& state) {
    measureContext(state, "/links");
}
BENCHMARK(BM_LinksContext)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RecognitionBesideTesseractCommandLine(benchmark::State& state) {
    if (!displayReady()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) {
        state.SkipWithError("tesseract's command line is not installed");
        return;
    }
    auto id = bench().open("/article");
    Image capture;
    bool captured = false;
    if (id)
        bench().coordinator().captureVisiblePage(*id, [&](Image image) {
            capture = std::move(image);
            captured = true;
        });
    bench().runUntil([&] { return captured; }, 10);
    if (!capture) {
        state.SkipWithError("no capture of the page");
        return;
    }
    const auto folder = bench().profile.folder("TMPDIR");
    std::filesystem::create_directories(folder);
    const auto png = folder / "capture.png";
    if (!gdk_pixbuf_save(capture.get(), png.c_str(), "png", nullptr, nullptr)) {
        state.SkipWithError("could not save the capture");
        return;
    }
    ImageTextRecognizer::recognizedText(capture); // loads the model
    std::size_t ocrLength = 0, cliLength = 0;
    const std::string command = "tesseract '" + png.string() + "' '" + (folder / "cli").string() +
                                "' --dpi 96 -l eng >/dev/null 2>&1";
    // As installed, tesseract runs an OpenMP team as large as the machine,
    // whose waits spin: timed once, it is slow on a busy machine.
    auto started = Clock::now();
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("tesseract's command line failed");
        return;
    }
    const double shippedCli = std::chrono::duration<double>(Clock::now() - started).count();
    double ocrSeconds = 0, cliSeconds = 0;
    const std::string singleThreaded = "OMP_THREAD_LIMIT=1 " + command;
    for (auto _ : state) {
        started = Clock::now();
        auto text = ImageTextRecognizer::recognizedText(capture);
        const double ocr = std::chrono::duration<double>(Clock::now() - started).count();
        started = Clock::now();
        const int status = std::system(singleThreaded.c_str());
        const double cli = std::chrono::duration<double>(Clock::now() - started).count();
        if (status != 0) {
            state.SkipWithError("tesseract's command line failed");
            return;
        }
        state.SetIterationTime(ocr);
        ocrSeconds += ocr;
        cliSeconds += cli;
        ocrLength = text ? text->size() : 0;
        std::ifstream in(folder / "cli.txt");
        cliLength = std::string(std::istreambuf_iterator<char>(in), {}).size();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["width"] = gdk_pixbuf_get_width(capture.get());
    state.counters["height"] = gdk_pixbuf_get_height(capture.get());
    state.counters["ocr_ms"] = ocrSeconds / runs * 1e3;
    state.counters["cli_ms"] = shippedCli * 1e3;
    state.counters["cli_one_thread_ms"] = cliSeconds / runs * 1e3;
    state.counters["ocr_chars"] = static_cast<double>(ocrLength);
    state.counters["cli_chars"] = static_cast<double>(cliLength);
}
BENCHMARK(BM_RecognitionBesideTesseractCommandLine)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    made.reset();
    benchmark::Shutdown();
    return 0;
}
