// History search at 100,000 visits: the History view's pages, and the
// repository's recentVisits() for one query (through the search index when
// the text has three characters or more) beside a plain scan of the same rows for the same matches. The
// reported time is ours; "scan_ms" is the plain scan's and "vs_scan" the ratio.

#include "models/TextFolding.h"
#include "repositories/SqliteHistoryRepository.h"
#include "services/persistence/SqliteConnection.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

using namespace orvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int visitCount = 100000;
constexpr int limit = 20;

struct History {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-bench-" + Uuid::random().string());
    std::unique_ptr<PersistenceService> service;
    std::unique_ptr<SqliteHistoryRepository> repository;

    History() {
        std::filesystem::create_directories(folder);
        service = std::make_unique<PersistenceService>(folder / "Search.sqlite",
                                                       PersistenceSyncConfiguration::localOnly());
        repository = std::make_unique<SqliteHistoryRepository>(*service);
        std::mt19937 random(11);
        const char* words[] = {"News", "Recipes", "Weather", "Café reviews", "Maps",           "Docs",
                               "Mail", "Video",   "Forum",   "Shop",         "Search results", "Überblick"};
        const Uuid tab = Uuid::random(), space = Uuid::random();
        Date base = dateFromReferenceSeconds(790000000);
        for (int i = 0; i < visitCount; ++i) {
            std::string title =
                std::string(words[random() % 12]) + " – item " + std::to_string(random() % 20000);
            auto url = *Url::parse("https://site" + std::to_string(random() % 2000) + ".example/path/" +
                                   std::to_string(i));
            service->recordVisit(title, url, tab, space, base + std::chrono::seconds(i));
        }
        service->waitForPendingWrites();
    }
    ~History() {
        repository.reset();
        service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

History& history() {
    static History instance;
    return instance;
}

// The same rows by the plain scan: every visit, newest first, until the
// window of four times the limit is full.
std::size_t scan(SqliteConnection& db, const std::string& folded) {
    auto& select = db.statement("SELECT id, title, urlString, tabID, spaceID, visitedAt"
                                " FROM PersistedHistoryVisit"
                                " WHERE (instr(titleFolded, ?1) > 0 OR instr(urlFolded, ?1) > 0)"
                                " ORDER BY visitedAt DESC, rowid DESC LIMIT ?2");
    select.bind(1, folded).bind(2, limit * 4);
    std::size_t rows = 0;
    while (select.step())
        ++rows;
    select.reset();
    return rows;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_RecentVisits(benchmark::State& state, const char* query) {
    History& h = history();
    SqliteConnection bare(h.folder / "Search-History.sqlite", SqliteConnection::OpenMode::readOnly);
    const std::string folded = foldedForSearch(query);
    double oursTotal = 0, scanTotal = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        found = h.repository->recentVisits(query, std::nullopt, limit).size();
        auto middle = Clock::now();
        benchmark::DoNotOptimize(scan(bare, folded));
        auto end = Clock::now();
        oursTotal += seconds(middle - start);
        scanTotal += seconds(end - middle);
        state.SetIterationTime(seconds(middle - start));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["found"] = static_cast<double>(found);
    state.counters["scan_ms"] = scanTotal * 1000 / iterations;
    state.counters["vs_scan"] = oursTotal / scanTotal;
}

// Nothing matches; a rare match; a common word; an accented one; two characters.
BENCHMARK_CAPTURE(BM_RecentVisits, no_match, "zqxj")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_RecentVisits, rare, "item 12345")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_RecentVisits, common, "recipes")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_RecentVisits, accented, "UBERBLICK")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_RecentVisits, everywhere, "example")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_RecentVisits, two_characters, "qz")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// The History view's page of 200 for a keystroke's text: the first page
// when opened (empty text), then searches; the goal is a median of 5 ms.
void BM_HistoryPage(benchmark::State& state, const char* query) {
    History& h = history();
    std::size_t found = 0;
    for (auto _ : state) {
        auto page = h.repository->visits(query, std::nullopt, 200, 0);
        found = page ? page->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

BENCHMARK_CAPTURE(BM_HistoryPage, first_page, "")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_HistoryPage, rare, "item 12345")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_HistoryPage, common, "recipes")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_HistoryPage, no_match, "zqxj")->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
