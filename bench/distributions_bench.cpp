// Time of the distribution wrappers the model code calls most: the F
// quantile (one search) and the t lower tail (one evaluation).
#include "stats/DistributionWrappers.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetFQuantile(benchmark::State& state) {
  const int df1 = static_cast<int>(state.range(0));
  const int df2 = static_cast<int>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(getFQuantile(0.95, df1, df2));
  }
}
BENCHMARK(BM_GetFQuantile)->Args({1, 10})->Args({2, 20})->Args({5, 200})->Args({10, 10000});

void BM_GetTCDF(benchmark::State& state) {
  const double df = static_cast<double>(state.range(0));
  double t = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(getTCDF(t, df));
    t = t < 4.0 ? t + 0.25 : 0.5;
  }
}
BENCHMARK(BM_GetTCDF)->Arg(3)->Arg(30)->Arg(1000)->Arg(100000);

void BM_GetFUpperTailProb(benchmark::State& state) {
  double f = 0.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(getFUpperTailProb(f, 3, 57));
    f = f < 6.0 ? f + 0.25 : 0.5;
  }
}
BENCHMARK(BM_GetFUpperTailProb);

}  // namespace
