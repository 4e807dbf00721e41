// The command palette's model for one keystroke with 100,000 history visits in
// a real SQLite file and 500 open tabs. Timed is the main thread's processor
// time: the key (the new text, with the rows, the completion and the header's
// provider read as the view reads them) and the same reads again when the
// history read on the worker arrives. "read_ms" is the wall time of the
// worker's read, which the main thread does not wait for. Repeated runs
// report the median. bench/window/CommandPaletteKeystrokeBench measures the
// same keystroke in a real window, drawing included.

#include "support/RecordingWebViewCoordinator.h"

#include "repositories/InMemoryWorkspaceRepository.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/persistence/PersistenceService.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-palette-bench-" + Uuid::random().string());
    std::unique_ptr<PersistenceService> persistence;
    std::shared_ptr<SqliteHistoryRepository> history;
    std::unique_ptr<BrowserWindowModel> window;
    BrowserStore* store = nullptr;

    Fixture() {
        std::filesystem::create_directories(folder);
        persistence = std::make_unique<PersistenceService>(folder / "History.sqlite",
                                                           PersistenceSyncConfiguration::localOnly());
        BrowserWindowState state;
        state.spaces.emplace_back(BrowserSpace::Fields{});
        const Uuid space = state.spaces.front().id;
        const Date base = dateFromReferenceSeconds(790000000);
        for (int t = 0; t < 500; ++t) {
            BrowserTab::Fields fields;
            fields.spaceID = space;
            fields.title = "Open tab " + std::to_string(t);
            fields.url = Url::parse("https://tab" + std::to_string(t) + ".example/");
            fields.sortOrder = t;
            fields.lastAccessedAt = base + std::chrono::seconds(t);
            state.tabs.emplace_back(fields);
        }
        state.activeSpaceID = space;
        state.activeTabID = state.tabs.front().id;

        std::mt19937 random(7);
        const char* words[] = {"News", "Recipes", "Weather", "Café reviews", "Maps", "Docs", "Mail", "Video"};
        for (int i = 0; i < 100000; ++i) {
            std::string title = std::string(words[random() % 8]) + " page " + std::to_string(i);
            auto url = *Url::parse("https://site" + std::to_string(random() % 500) + ".example/" +
                                   std::to_string(i));
            persistence->recordVisit(title, url, state.tabs.front().id, space,
                                     base + std::chrono::seconds(i));
        }
        persistence->waitForPendingWrites();
        history = std::make_shared<SqliteHistoryRepository>(*persistence);

        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>(state);
        collaborators.webCoordinator = std::make_shared<testing::RecordingWebViewCoordinator>();
        collaborators.scheduler = std::make_shared<VirtualScheduler>();
        collaborators.historyRepository = history;
        window = std::make_unique<BrowserWindowModel>(collaborators);
        store = &window->store();
    }
    ~Fixture() {
        window.reset();
        history.reset();
        persistence.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What the palette view reads to draw the palette.
void readAsTheViewDoes(const CommandPaletteModel& model) {
    const auto suggestion = model.autocompleteSuggestion();
    const auto rows = model.visibleCommands();
    benchmark::DoNotOptimize(model.headerSearchProvider(suggestion, rows));
}

// The main thread's processor time: what it waits for, and what other
// programs of a busy machine take from it, is not counted.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the main loop until the worker's history for the text is in.
void awaitHistory(const CommandPaletteModel& model) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!model.isHistoryAnswered() && Clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
}

// The field held the text less its last character, with that text's history
// in; the key adds the last character.
void keystroke(benchmark::State& state, const std::string& text) {
    Fixture& f = fixture();
    CommandPaletteModel& model = f.window->palette();
    model.openCommandPalette();
    model.reset();
    const std::string before = text.substr(0, text.size() - 1);
    double mainThread = 0, reading = 0;
    for (auto _ : state) {
        model.setQuery(before);
        awaitHistory(model);
        const double start = threadSeconds();
        model.setQuery(text);
        readAsTheViewDoes(model);
        const double typed = threadSeconds();
        const auto asked = Clock::now();
        awaitHistory(model);
        reading += seconds(Clock::now() - asked);
        const double answered = threadSeconds();
        readAsTheViewDoes(model);
        const double cost = (typed - start) + (threadSeconds() - answered);
        mainThread += cost;
        state.SetIterationTime(cost);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["read_ms"] = reading * 1000 / iterations;
    state.counters["keystroke_ms"] = mainThread * 1000 / iterations;
    model.dismissCommandPalette();
}

void BM_PaletteKeystrokeMatching(benchmark::State& state) {
    keystroke(state, "recipes");
}
BENCHMARK(BM_PaletteKeystrokeMatching)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_PaletteKeystrokeNoMatch(benchmark::State& state) {
    keystroke(state, "zqx");
}
BENCHMARK(BM_PaletteKeystrokeNoMatch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// A text of 10, 1,000 or 10,000 characters, the longer ones as a paste leaves
// them: a keystroke costs the main thread about the same whatever its length.
void BM_PaletteKeystrokeLongText(benchmark::State& state) {
    const std::string words = "Recipes page 1 for a slow weekend with friends and a long walk after it, ";
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += words;
    text.resize(static_cast<std::size_t>(state.range(0)));
    keystroke(state, text);
}
BENCHMARK(BM_PaletteKeystrokeLongText)
    ->ArgName("chars")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
