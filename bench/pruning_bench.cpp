// The pruned trendknot search against the exhaustive one (Problem::bPrune
// false) on one thread, in one run, the two alternating (the faster of
// three each): a log-rate cohort of n years with standard errors (2
// points kept at each end, 2 between trendknots), two changes of trend, and
// 5001 responses (the data and 5000 resampled data sets, as the
// empirical-quantile intervals search them).
//
// BM_DefaultCohort: n = 30, k = 0..5 (the default cohort of
// bench/kernel_speed.sh). BM_Model: one model (n, k) with the responses
// given, pruned with the exact bound however small the search (per_cell:
// its placements per K nGrid^2, the size of a response's programme).
// BM_LongCohort: n = 60, k = 0..5, one run each. The pruned searches get
// response 0's best placement (found before the timing) as the observed
// fit's. Counters: pruned_ms, exhaustive_ms, ratio (exhaustive / pruned),
// visited (the share of the (response, placement) pairs of responses
// 1..G-1 that the pruned sweep visits).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bench/ResamplingProblem.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/TrendknotSearchKernel.h"
#include "tests/engine/regmodel/RegModelTestData.h"

namespace {

struct Cohort {
  BaseKNRegModel_FittingData fd;
  std::vector<double> y;  // the responses side by side
  int32_t n = 0, G = 0;
  std::vector<std::vector<int32_t>> observed;  // response 0's best placement by k
};

// The search of k trendknots of the first G responses.
TrendknotSearchKernel::Problem ProblemOf(const Cohort& c, int32_t K, int32_t G) {
  return tk_bench::ResamplingProblem(c.fd, K, G);
}

void MakeCohort(Cohort& c, int32_t n, int32_t G) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(20261228u + static_cast<uint32_t>(n));
  regtest::Values x, y, w, se;
  for (int32_t i = 0; i < n; ++i) {
    const double s = 0.02 + 0.02 * gen.getRandom();
    x.push_back(i);
    se.push_back(s);
    w.push_back(1.0 / (s * s));
  }
  const regtest::Values e0 = regtest::normals(gen, static_cast<size_t>(n), 1.0);
  const double j1 = 0.35 * n, j2 = 0.7 * n;
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[static_cast<size_t>(i)];
    y.push_back(4.0 + 0.02 * xi - 0.035 * std::max(xi - j1, 0.0) + 0.03 * std::max(xi - j2, 0.0) +
                se[static_cast<size_t>(i)] * e0[static_cast<size_t>(i)]);
  }
  std::vector<regtest::Values> ys{y};
  for (int32_t g = 1; g < G; ++g) {
    const regtest::Values e = regtest::normals(gen, static_cast<size_t>(n), 1.0);
    regtest::Values yg;
    for (int32_t i = 0; i < n; ++i) yg.push_back(y[static_cast<size_t>(i)] + se[static_cast<size_t>(i)] * e[static_cast<size_t>(i)]);
    ys.push_back(yg);
  }
  regtest::setDiagonalWeights(c.fd, w);
  regtest::prepare(c.fd, x, y, ys, 2, 2, 0);
  c.n = n;
  c.G = G;
  c.y.clear();
  for (const regtest::Values& v : ys) c.y.insert(c.y.end(), v.begin(), v.end());
  c.observed.assign(6, {});
  for (int32_t K = 1; K < 6 && K <= c.fd.cvGridIndex.Nrows(); ++K) {
    TrendknotSearchKernel k;
    k.Run(ProblemOf(c, K, 1));
    if (k.bImproved) c.observed[static_cast<size_t>(K)] = k.bestIdx;
  }
}

struct Timing {
  double pruned = 1e30, exhaustive = 1e30;
  int64_t pairs = 0, pairsAll = 0;
};

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One search of k trendknots; its pairs added to pairs. force: the exact
// bound however small the search.
void Search(const Cohort& c, int32_t K, bool prune, bool force, int64_t& pairs) {
  TrendknotSearchKernel::Problem p = ProblemOf(c, K, c.G);
  p.bPrune = prune;
  // The bound's tables are made inside the timing, as the searches make them.
  const TrendknotSearchKernel::LineBound bound(c.fd.mX0, c.fd.lMBETA, c.fd.mW, c.fd.cvGrid, c.fd.cvGridIndex, K, false,
                                               false, c.y.data(), c.n, 1);
  p.exact = &bound;
  if (force) p.prunePlacementsPerCell = 0.0;
  // The observed fit's placement (response 0's, as the intervals have it),
  // found before the timing.
  const std::vector<int32_t>& observed = c.observed[static_cast<size_t>(K)];
  if (!observed.empty()) p.startIdx = observed.data();
  TrendknotSearchKernel k;
  k.Run(p);
  benchmark::DoNotOptimize(k.sumSq.data());
  pairs += k.lPairs;
}

Timing Compare(const Cohort& c, int32_t kFrom, int32_t kTo, int32_t reps, bool force) {
  Timing t;
  for (int32_t r = 0; r < reps; ++r) {
    int64_t pa = 0, pe = 0;
    t.pruned = std::min(t.pruned, Seconds([&] {
                          for (int32_t K = kFrom; K <= kTo; ++K) Search(c, K, true, force, pa);
                        }));
    t.exhaustive = std::min(t.exhaustive, Seconds([&] {
                              for (int32_t K = kFrom; K <= kTo; ++K) Search(c, K, false, force, pe);
                            }));
    t.pairs = pa;
    t.pairsAll = pe;
  }
  return t;
}

void Report(benchmark::State& state, const Timing& t) {
  state.counters["pruned_ms"] = 1e3 * t.pruned;
  state.counters["exhaustive_ms"] = 1e3 * t.exhaustive;
  state.counters["ratio"] = t.exhaustive / t.pruned;
  state.counters["visited"] = static_cast<double>(t.pairs) / static_cast<double>(std::max<int64_t>(1, t.pairsAll));
}

// A cohort's six searches (k = 0..5) of 5001 responses, the faster of reps
// runs.
void CohortSearches(benchmark::State& state, int32_t years, int32_t reps) {
  Cohort c;
  MakeCohort(c, years, 5001);
  Timing t;
  for (auto _ : state) t = Compare(c, 0, 5, reps, false);
  Report(state, t);
}

void BM_DefaultCohort(benchmark::State& state) { CohortSearches(state, 30, 3); }

BENCHMARK(BM_DefaultCohort)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 60-year cohort, one run of each.
void BM_LongCohort(benchmark::State& state) { CohortSearches(state, 60, 1); }

BENCHMARK(BM_LongCohort)->Iterations(1)->Unit(benchmark::kMillisecond);

// Args: years, trendknots, responses.
void BM_Model(benchmark::State& state) {
  Cohort c;
  MakeCohort(c, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(2)));
  const int32_t K = static_cast<int32_t>(state.range(1));
  Timing t;
  for (auto _ : state) t = Compare(c, K, K, 2, true);
  Report(state, t);
  // Placements per step of the bound's programmes (K nGrid^2 per response).
  const double nGrid = c.fd.cvGridIndex.Nrows();
  state.counters["per_cell"] = static_cast<double>(t.pairsAll) / (c.G - 1) / (K * nGrid * nGrid);
}

BENCHMARK(BM_Model)
    ->Args({20, 3, 5001})
    ->Args({30, 3, 5001})
    ->Args({30, 5, 5001})
    ->Args({40, 3, 5001})
    ->Args({40, 5, 1001})
    ->Args({54, 3, 5001})
    ->Args({54, 4, 1001})
    ->Args({60, 3, 5001})
    ->Args({60, 4, 1001})
    ->Args({60, 5, 1001})
    ->Args({60, 6, 257})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
