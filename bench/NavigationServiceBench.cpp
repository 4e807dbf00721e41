/*
 * Measures three NavigationService calls on their own: finding the destination for typed text,
 * reading the search text back out of a results address, and matching a search provider to the
 * letters "te". Each benchmark builds its service before the loop, so only the call is timed.
 */
#include "services/pages/NavigationService.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// What people type: addresses, hosts, keywords and searches.
constexpr std::array<const char*, 10> inputs = {
    "https://example.com/path?q=1",
    "example.com",
    "localhost:3000/app",
    "127.0.0.1:8080/status",
    "youtube",
    "brave search",
    "cats and dogs",
    "c++ templates",
    "münchen.de",
    "what is 3.14",
};

void BM_DestinationURL(benchmark::State& state) {
    const orvane::NavigationService navigation;
    const char* text = inputs[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(navigation.destinationURL(text, std::string("duckduckgo")));
}
// DenseRange includes both ends, so the ten inputs run as 0 to 9; one more would index past the
// array.
BENCHMARK(BM_DestinationURL)->DenseRange(0, inputs.size() - 1)->Unit(benchmark::kMicrosecond);

void BM_SearchQueryFromURL(benchmark::State& state) {
    const orvane::NavigationService navigation;
    // Dereferenced unchecked, so this address must stay one that parses.
    auto url = *orvane::Url::parse("https://en.wikipedia.org/w/index.php?search=mountain%20lakes");
    for (auto _ : state)
        benchmark::DoNotOptimize(navigation.searchQuery(url));
}
BENCHMARK(BM_SearchQueryFromURL)->Unit(benchmark::kMicrosecond);

void BM_ProviderMatching(benchmark::State& state) {
    const orvane::NavigationService navigation;
    for (auto _ : state)
        benchmark::DoNotOptimize(navigation.searchProviderMatching("te"));
}
BENCHMARK(BM_ProviderMatching)->Unit(benchmark::kMicrosecond);

} // namespace
