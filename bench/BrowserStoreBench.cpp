// Store work for the everyday actions over a large workspace: 2,000 tabs in 30
// Spaces (favorites, pinned tabs, folders and regular tabs).
#include "common/GeneratedWorkspace.h"
#include "support/RecordingWebViewCoordinator.h"

#include "repositories/InMemoryWorkspaceRepository.h"
#include "stores/BrowserStore.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace orvane;

namespace {

// The engine is held here as well as in the store, so that trim() can empty its record. Nothing in
// this file advances the scheduler, so work that the store delays on it stays out of the timings.
struct Window {
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<testing::RecordingWebViewCoordinator> engine =
        std::make_shared<testing::RecordingWebViewCoordinator>();
    std::unique_ptr<BrowserStore> store;

    Window() {
        BrowserStore::Collaborators collaborators;
        collaborators.workspaceRepository =
            std::make_shared<InMemoryWorkspaceRepository>(bench::generatedWorkspace());
        collaborators.webCoordinator = engine;
        collaborators.scheduler = scheduler;
        store = std::make_unique<BrowserStore>(collaborators);
    }

    // The recording engine keeps every call; drop them now and then.
    void trim(std::int64_t iteration) {
        // Callers pass a counter already raised by one, so the first clearing comes at 1024. It
        // falls inside the timed loop, but its cost is spread over 1,024 iterations.
        if (iteration % 1024 == 0)
            engine->clearCalls();
    }
};

void BM_SwitchActiveTab(benchmark::State& state) {
    Window window;
    // The list is taken once, before the timing. It must not be empty, because the loop takes the
    // index modulo its size.
    const auto candidates = window.store->visibleTabsForActiveSpace();
    std::int64_t i = 0;
    for (auto _ : state) {
        window.store->switchTab(
            candidates[static_cast<std::size_t>(i % static_cast<std::int64_t>(candidates.size()))].id);
        window.trim(++i);
    }
    state.counters["tabs"] = static_cast<double>(window.store->tabs().size());
}
BENCHMARK(BM_SwitchActiveTab)->Unit(benchmark::kMicrosecond);

void BM_SwitchSpace(benchmark::State& state) {
    Window window;
    std::int64_t i = 0;
    for (auto _ : state) {
        window.store->switchToNextSpace();
        window.trim(++i);
    }
}
BENCHMARK(BM_SwitchSpace)->Unit(benchmark::kMicrosecond);

void BM_OpenAndCloseTab(benchmark::State& state) {
    Window window;
    const Url address = *Url::parse("https://opened.example/article");
    std::int64_t i = 0;
    for (auto _ : state) {
        // Both halves are timed as a pair, so open tabs do not pile up as the iterations go on.
        auto tab = window.store->newTab(address);
        window.store->closeTab(tab.id);
        window.trim(++i);
    }
    state.counters["tabs"] = static_cast<double>(window.store->tabs().size());
}
BENCHMARK(BM_OpenAndCloseTab)->Unit(benchmark::kMicrosecond);

void BM_SidebarOrder(benchmark::State& state) {
    Window window;
    // The result is not used otherwise; DoNotOptimize keeps the compiler from dropping the work
    // that makes it.
    for (auto _ : state)
        benchmark::DoNotOptimize(window.store->visibleTabs(window.store->activeSpaceID()));
}
BENCHMARK(BM_SidebarOrder)->Unit(benchmark::kMicrosecond);

} // namespace
