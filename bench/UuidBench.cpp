/*
 * Measures turning one random Uuid into text and parsing that text back, per iteration.
 */
#include "models/Uuid.h"

#include <benchmark/benchmark.h>

static void BM_UuidRoundTrip(benchmark::State& state) {
    auto id = orvane::Uuid::random();
    for (auto _ : state) {
        auto text = id.string();
        benchmark::DoNotOptimize(orvane::Uuid::parse(text));
    }
}
BENCHMARK(BM_UuidRoundTrip);
