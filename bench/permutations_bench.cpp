// Costs of the inner steps of permutation tests and resampled intervals:
// one uniform draw, one shuffle of a data vector, one pair sort and the
// empirical quantiles of a resampled statistic.
#include <benchmark/benchmark.h>

#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"
#include "stats/ShufflesAndResampling.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

using ClassesRandomFuns::RandomZeroToOne;
using kn::ColumnVector;

namespace {

// Fills x through its 1-based operator(), so the loop runs from 1 to n; the draws advance the
// caller's g, and a fixed seed therefore gives the same data on every run.
ColumnVector randomVector(RandomZeroToOne& g, int n) {
  ColumnVector x(n);
  for (int i = 1; i <= n; ++i) x(i) = g.getRandom();
  return x;
}

void BM_GetRandom(benchmark::State& state) {
  RandomZeroToOne g;
  g.setSeed(4357);
  for (auto _ : state) benchmark::DoNotOptimize(g.getRandom());
}
BENCHMARK(BM_GetRandom);

void BM_ShuffleCV(benchmark::State& state) {
  RandomZeroToOne g;
  g.setSeed(4357);
  ColumnVector x = randomVector(g, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The vector is not reset between passes: each shuffle starts from the order the last one
    // left, so no copy is timed.
    shuffleCV(g, x);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShuffleCV)->Arg(30)->Arg(1000);

void BM_SortCV(benchmark::State& state) {
  RandomZeroToOne g;
  g.setSeed(7160);
  const ColumnVector src = randomVector(g, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Sorting works in place, so each pass needs a fresh unsorted copy; without it, passes after
    // the first would time sorted input. The copy is part of the measured time.
    ColumnVector x = src;
    sortCV(x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SortCV)->Arg(30)->Arg(4500);

void BM_EmpiricalQuantiles(benchmark::State& state) {
  RandomZeroToOne g;
  g.setSeed(7160);
  const ColumnVector x = randomVector(g, static_cast<int>(state.range(0)));
  ColumnVector p(2);
  // The two probabilities cut 2.5% off each tail, as for a 95% interval.
  p(1) = 0.025;
  p(2) = 0.975;
  for (auto _ : state) {
    ColumnVector q = getEmpiricalQuantiles(x, p, false);
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_EmpiricalQuantiles)->Arg(1000)->Arg(4500);

}  // namespace
