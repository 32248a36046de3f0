// The calculator's grid search (knCalculator::GridSearch, cross products of
// the responses included), run for the observed data and every permuted data
// set: n = 30 observations, 2 from each end, 2 between trendknots, no points
// between observations (G = 26), k = 1..4, m = 1 and m = 4,500 response
// columns, uncorrelated (err 0) and first-order autocorrelated (err 2,
// phi 0.4) errors.
//
// Counters (the definition of search_bench):
//   placements_per_s  placements examined per second;
//   naive_flops       sum over placements of 2 p^2 m (p = k + 2) over the time;
//   gemm_flops        rate of a dense (p x p)(p x m) product in the same run;
//   ratio             naive_flops / gemm_flops;
//   oracle_rel_diff   largest relative difference of the minimum SSEs to the
//                     one-solve-per-placement enumeration (GridSearchReference).
//
// BM_CalculatorGridSearchPool runs the same search (err 0) as the one task of
// a worker pool of 1, 2, 4 or 8 workers, whose idle workers take the
// search's response chunks (wall time, the pool's start included).
//
// BM_CalculatorGridSearchOneColumnPool runs the search of the observed data
// alone (m = 1, k = 3..5) 50 times in a row, 20 times, as the one task of a pool of 1,
// 2, 4 or 8 workers once the other workers wait on its assist board, as a
// run of one cohort does: the time is per search (the pool's start not
// included), the idle workers taking pieces of placements.

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnAssistBoard.h"
#include "core/KnMatrix.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knGridSearchKernel.h"
#include "input/WorkerThreadPool.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;

// A run's output handler needs a session on a data file.
std::unique_ptr<knCalcHandler> MakeHandler(int32_t errorModel) {
  const tk_bench::TempDataFile file("/tmp/tk_gridsearch_benchXXXXXX");
  if (!file.ok()) return nullptr;
  knSession s;
  tk_bench::UseDataFile(s, file);
  s.SetInt(knSession::NV_AUTOCORRELATION, errorModel);
  s.SetInt(knSession::NV_GRID_POINTS_BETWEEN, 0);
  s.AddCohortNumObservations(kObs);
  return std::make_unique<knCalcHandler>(&s);
}

struct Setup {
  std::unique_ptr<knCalcHandler> handler;
  std::unique_ptr<knCalculator> calc;
  int16_t G = 0;
};

// One cohort with a trendknot in the middle and seeded noise; columns 2..m
// are permutations of the observed response.
Setup MakeSetup(int32_t m, int32_t errorModel) {
  Setup s;
  s.handler = MakeHandler(errorModel);
  s.calc = std::make_unique<knCalculator>(nullptr, s.handler.get());
  knCalculator& c = *s.calc;
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(2024);
  c.gpmX = std::make_unique<kn::Matrix>(kObs, 2);
  c.gpmY = std::make_unique<kn::Matrix>(kObs, m);
  c.gpcvWgt = std::make_unique<kn::ColumnVector>(kObs);
  c.gpmSE = std::make_unique<kn::Matrix>(kObs, 1);
  std::vector<double> y(kObs);
  for (int32_t i = 0; i < kObs; ++i) {
    (*c.gpmX)(i + 1, 1) = 1.0;
    (*c.gpmX)(i + 1, 2) = i;
    y[i] = 1.0 + 0.05 * i - 0.08 * std::max(0.0, i - 15.0) + 0.1 * (rng.getRandom() - 0.5);
    (*c.gpcvWgt)(i + 1) = 0.5 + rng.getRandom();
  }
  for (int32_t j = 0; j < m; ++j) {
    std::vector<double> p = y;
    if (j > 0)
      for (int32_t i = kObs - 1; i > 0; --i) std::swap(p[i], p[static_cast<int32_t>(rng.getRandom() * (i + 1))]);
    for (int32_t i = 0; i < kObs; ++i) (*c.gpmY)(i + 1, j + 1) = p[i];
  }
  c.SetMatrices(kObs);
  c.LoadCalcMembers(nullptr, 0);
  kn::Matrix S, T;
  c.WLSWgt(S, T, errorModel == 0 ? 0.0 : 0.4);
  c.gmSqrtW = S;
  s.G = c.FindGridPoints(2, 2, 0);
  c.PreCalcXWX();
  return s;
}

// Placements of k trendknots on the setup's grid.
int64_t Placements(const Setup& s, int16_t k) {
  std::vector<int32_t> next(s.G);
  for (int32_t g = 0; g < s.G; ++g) next[g] = static_cast<int32_t>(s.calc->gpcvNextGrid->element(g));
  return knGridSearchKernel::CountPlacements(next.data(), s.G, k);
}

void BM_CalculatorGridSearch(benchmark::State& state) {
  const int16_t k = static_cast<int16_t>(state.range(0));
  const int32_t m = static_cast<int32_t>(state.range(1));
  const int32_t err = static_cast<int32_t>(state.range(2));
  Setup s = MakeSetup(m, err);
  knCalculator& c = *s.calc;
  const int64_t placements = Placements(s, k);
  kn::ColumnVector knots, param, ssMin(m);
  kn::Matrix ssGrd;
  double secs = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    c.GridSearch(m, k, knots, param, ssMin, s.G, ssGrd, nullptr);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(ssMin.data());
  }
  const int32_t p = k + 2;
  const double iters = static_cast<double>(state.iterations());
  const double naive = 2.0 * p * p * static_cast<double>(m) * static_cast<double>(placements) * iters / secs;
  const double gemm = tk_bench::DenseProductRate(p, m);
  state.counters["placements_per_s"] = static_cast<double>(placements) * iters / secs;
  state.counters["naive_flops"] = naive;
  state.counters["gemm_flops"] = gemm;
  state.counters["ratio"] = naive / gemm;
  kn::ColumnVector k2, p2, ref(m);
  kn::Matrix g2;
  c.GridSearchReference(m, k, k2, p2, ref, s.G, g2, nullptr);
  double worst = 0.0;
  for (int32_t j = 1; j <= m; ++j)
    worst = std::max(worst, std::fabs(ssMin(j) - ref(j)) / std::max(std::fabs(ref(j)), 1e-300));
  state.counters["oracle_rel_diff"] = worst;
}

BENCHMARK(BM_CalculatorGridSearch)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 4500}, {0, 2}})
    ->ArgNames({"k", "m", "err"})
    ->Unit(benchmark::kMillisecond);

void BM_CalculatorGridSearchPool(benchmark::State& state) {
  const int16_t k = static_cast<int16_t>(state.range(0));
  const int32_t m = static_cast<int32_t>(state.range(1));
  const int16_t workers = static_cast<int16_t>(state.range(2));
  Setup s = MakeSetup(m, 0);
  knCalculator& c = *s.calc;
  const int64_t placements = Placements(s, k);
  kn::ColumnVector knots, param, ssMin(m);
  kn::Matrix ssGrd;
  int32_t started = 0;
  for (auto _ : state) {
    WorkerThreadPool pool;
    pool.AddTask([&] { c.GridSearch(m, k, knots, param, ssMin, s.G, ssGrd, nullptr); });
    pool.Start(workers);
    started = pool.GetNumStartedThreads();
    benchmark::DoNotOptimize(ssMin.data());
  }
  state.counters["placements_per_s"] =
      benchmark::Counter(static_cast<double>(placements), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["started"] = started;
}

BENCHMARK(BM_CalculatorGridSearchPool)
    ->ArgsProduct({{2, 3, 4}, {4500}, {1, 2, 4, 8}})
    ->ArgNames({"k", "m", "workers"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CalculatorGridSearchOneColumnPool(benchmark::State& state) {
  const int16_t k = static_cast<int16_t>(state.range(0));
  const int16_t workers = static_cast<int16_t>(state.range(1));
  constexpr int32_t kSearches = 50;
  Setup s = MakeSetup(1, 0);
  knCalculator& c = *s.calc;
  const int64_t placements = Placements(s, k);
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  const int32_t threads = WorkerThreadPool::ThreadCount(workers, std::thread::hardware_concurrency());
  for (auto _ : state) {
    double secs = 0.0;
    WorkerThreadPool pool;
    pool.AddTask([&] {
      KnAssistBoard* board = KnAssistBoard::Current();
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (board->IdleHelpers() < threads - 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
      const auto t0 = std::chrono::steady_clock::now();
      for (int32_t i = 0; i < kSearches; ++i) c.GridSearch(1, k, knots, param, ssMin, s.G, ssGrd, nullptr);
      secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    pool.Start(workers);
    benchmark::DoNotOptimize(ssMin.data());
    state.SetIterationTime(secs / kSearches);
  }
  state.counters["placements"] = static_cast<double>(placements);
}

BENCHMARK(BM_CalculatorGridSearchOneColumnPool)
    ->ArgsProduct({{3, 4, 5}, {1, 2, 4, 8}})
    ->ArgNames({"k", "workers"})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
