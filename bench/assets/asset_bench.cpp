// get_embedded_asset: one decompression of the start page into a fresh buffer, as the shell
// does for every request of its own origin.

#include <benchmark/benchmark.h>

#include "launcher/assets/embedded_assets.h"

namespace {

void get_embedded_asset(benchmark::State& state) {
  const auto table = qv::launcher::make_embedded_assets();
  for (auto _ : state) {
    auto page = table.get("/index.html");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(get_embedded_asset);

void get_embedded_asset_unknown_key(benchmark::State& state) {
  const auto table = qv::launcher::make_embedded_assets();
  for (auto _ : state) {
    auto page = table.get("/missing.html");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(get_embedded_asset_unknown_key);

void lookup_with_fallback(benchmark::State& state) {
  const auto table = qv::launcher::make_embedded_assets();
  for (auto _ : state) {
    auto page = table.lookup_with_fallback("/settings");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(lookup_with_fallback);

}  // namespace

BENCHMARK_MAIN();
