// Inner-loop numerics of the model code: the grid-search enumeration of
// trendknot placements and the AR(1) error-model matrices.

#include <benchmark/benchmark.h>

#include "core/KnMatrix.h"
#include "stats/KNRegModelPreparation.h"
#include "stats/TauIndices.h"

namespace {

// All placements of 3 trendknots on 40 grid points, at least two grid
// points apart (next(c) = c + 2, as the grid builder makes it for a minimum
// of two observations between trendknots).
void BM_EnumerateThreeTrendknotsOnFortyGridPoints(benchmark::State& state) {
  kn::ColumnVector next(40);
  for (int c = 1; c <= 40; ++c) next(c) = c + 2;
  kn::ColumnVector tau(3);
  int64_t placements = 0;
  for (auto _ : state) {
    tau = 0.0;
    bool more = getFirstTauIndices(tau, next);
    while (more) {
      ++placements;
      benchmark::DoNotOptimize(tau.data());
      more = getNextTauIndices(tau, next);
    }
  }
  state.counters["placements"] =
      benchmark::Counter(static_cast<double>(placements), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EnumerateThreeTrendknotsOnFortyGridPoints);

void BM_AutocorrelatedErrorMatricesForFiftyObservations(benchmark::State& state) {
  kn::ColumnVector v(50);
  for (int i = 1; i <= 50; ++i) v(i) = 0.5 + 0.01 * i;
  kn::Matrix sqrtW, sqrtV, W, V;
  for (auto _ : state) {
    KNRegModelPreparation::getSqrtWSqrtVW(sqrtW, sqrtV, W, V, v, 0.4, 2);
    benchmark::DoNotOptimize(V.data());
  }
}
BENCHMARK(BM_AutocorrelatedErrorMatricesForFiftyObservations);

}  // namespace
