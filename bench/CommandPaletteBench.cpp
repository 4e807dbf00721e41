// The command palette's rows for one keystroke with 100,000 history visits in
// a real SQLite file and 500 open tabs, beside a plain scan of the same rows
// ("vs_bare"). Repeated runs report the median.

#include "support/RecordingWebViewCoordinator.h"

#include "repositories/CoreDataHistoryRepository.h"
#include "repositories/InMemoryWorkspaceRepository.h"
#include "services/persistence/PersistenceService.h"
#include "services/persistence/SqliteConnection.h"
#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-palette-bench-" + Uuid::random().string());
    std::unique_ptr<PersistenceService> persistence;
    std::shared_ptr<CoreDataHistoryRepository> history;
    std::unique_ptr<BrowserStore> store;
    std::unique_ptr<SqliteConnection> bare;
    std::vector<BrowserTab> tabs;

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
        tabs = state.tabs;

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
        history = std::make_shared<CoreDataHistoryRepository>(*persistence);

        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>(state);
        collaborators.webCoordinator = std::make_shared<testing::RecordingWebViewCoordinator>();
        collaborators.scheduler = std::make_shared<VirtualScheduler>();
        collaborators.historyRepository = history;
        store = std::make_unique<BrowserStore>(collaborators);
        bare = std::make_unique<SqliteConnection>(folder / "History-History.sqlite");
    }
    ~Fixture() {
        store.reset();
        bare.reset();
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

// The same rows read plainly: the newest matching visits and every tab.
std::size_t bareScan(Fixture& f, const std::string& text) {
    auto& statement =
        f.bare->statement("SELECT title, urlString, visitedAt FROM PersistedHistoryVisit"
                          " WHERE (instr(lower(title), ?1) > 0 OR instr(lower(urlString), ?1) > 0)"
                          " ORDER BY visitedAt DESC LIMIT 32");
    statement.bind(1, text);
    std::size_t rows = 0;
    while (statement.step())
        ++rows;
    statement.reset();
    for (const auto& tab : f.tabs)
        rows += tab.title.find(text) != std::string::npos;
    return rows;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void keystroke(benchmark::State& state, const std::string& text) {
    Fixture& f = fixture();
    CommandPaletteModel model(*f.store);
    f.store->openCommandPalette();
    model.reset();
    double oursTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        model.setQuery(text);
        benchmark::DoNotOptimize(model.visibleCommands());
        benchmark::DoNotOptimize(model.autocompleteSuggestion());
        auto middle = Clock::now();
        benchmark::DoNotOptimize(bareScan(f, text));
        auto end = Clock::now();
        oursTotal += seconds(middle - start);
        bareTotal += seconds(end - middle);
        state.SetIterationTime(seconds(middle - start));
        model.setQuery("");
    }
    state.counters["vs_bare"] = oursTotal / bareTotal;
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

} // namespace
