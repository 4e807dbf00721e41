// Start-up repair of a workspace's folder tree, as deep as a crafted import
// made it: one chain costs about as much as as many folders side by side, not
// the depth times the count (a 10,000-deep chain once spun for minutes at every
// start).

#include "models/SessionRepair.h"
#include "models/SidebarOrder.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

const Date now = dateFromReferenceSeconds(900000000.0);

// One Space holding `count` folders: one chain when deep, side by side otherwise.
BrowserWindowState folderTree(std::size_t count, bool deep) {
    BrowserWindowState state;
    state.spaces.push_back(BrowserSpace::makeDefault(now));
    const Uuid spaceID = state.spaces.front().id;
    state.activeSpaceID = spaceID;
    for (std::size_t i = 0; i < count; ++i) {
        BrowserFolder folder;
        folder.name = "F";
        folder.spaceID = spaceID;
        if (deep && i > 0)
            folder.parentFolderID = state.folders.back().id;
        state.folders.push_back(folder);
    }
    return state;
}

void BM_RepairFolderChain(benchmark::State& state) {
    const auto stored = folderTree(std::size_t(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionRepair::repaired(stored, now));
}
BENCHMARK(BM_RepairFolderChain)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)

    ->Unit(benchmark::kMillisecond);

void BM_RepairFlatFolders(benchmark::State& state) {
    const auto stored = folderTree(std::size_t(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionRepair::repaired(stored, now));
}
BENCHMARK(BM_RepairFlatFolders)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)

    ->Unit(benchmark::kMillisecond);

void BM_NormalizeSortOrdersOfAChain(benchmark::State& state) {
    auto stored = folderTree(std::size_t(state.range(0)), true);
    for (auto _ : state)
        SidebarOrder::normalizeSortOrders(stored.spaces, stored.folders, stored.tabs);
}
BENCHMARK(BM_NormalizeSortOrdersOfAChain)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)

    ->Unit(benchmark::kMillisecond);

} // namespace
