// One 30-year cohort (log rates with two joins and given standard errors,
// k = 0..4, two observations off each end and between trendknots,
// parametric intervals) with the permutation test of Hudson's path
// (knCalculator::SelModESR, 4,499 permutations), its permuted data sets
// fitted in blocks against one data set per grid search (the reference,
// SetBatchPermutations(false)):
//   BM_PermutationCohort/2/w  every permutation used (the session default);
//   BM_PermutationCohort/0/w  early stopping by the B-value rule;
// w = 1: on the calling thread; w = 8: the cohort as the one task of a pool
// of 8 workers, as in a threaded run of one cohort (the idle workers take
// pieces of the blocks' searches and refinements).
// Each iteration runs both forms in turn; the counters are the fastest time
// of each (ms per cohort) and their ratio, and the last iteration prints
//   permutation cohort, batched vs one by one: ratio X (target 5)
// for the pool (the line ends in "on one thread" for w = 1).
// The two forms give the same results bit for bit (checked here too).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnMatrix.h"
#include "core/KnAssistBoard.h"
#include "engine/calculator/knCalculator.h"
#include "input/WorkerThreadPool.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;

std::unique_ptr<knCalcHandler> MakeHandler(int32_t pvalueMethod) {
  const tk_bench::TempDataFile file("/tmp/tk_permutation_benchXXXXXX");
  if (!file.ok()) std::abort();
  knSession s;
  tk_bench::UseDataFile(s, file);
  tk_bench::UsePermutationSelection(s, pvalueMethod, 12345);
  s.SetBool(knSession::NV_VARYING_OBS, false);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  s.AddCohortNumObservations(kObs);
  return std::make_unique<knCalcHandler>(&s);
}

// The cohort of cohort_bench: log rate with joins at 9 and 20 years.
void LoadCohort(knCalculator& c) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(20240601);
  std::vector<double> x, y, se;
  for (int32_t i = 1; i <= kObs; ++i) {
    const double t = i - 1;
    const double s = 0.02 + 0.02 * rng.getRandom();
    const double mu = 3.0 + 0.04 * t - 0.08 * std::max(t - 9.0, 0.0) + 0.07 * std::max(t - 20.0, 0.0);
    double z = -6.0;
    for (int j = 0; j < 12; ++j) z += rng.getRandom();
    x.push_back(1990.0 + t);
    y.push_back(mu + s * z);
    se.push_back(s);
  }
  tk_bench::LoadCohort(c, x, y, se);
}

struct Run {
  double seconds = 0.0;
  std::vector<double> results;  // p-values, statistics and counts of every test, the best fit
};

Run RunCohort(knCalcHandler& handler, bool blocked) {
  knCalculator c(nullptr, &handler);
  LoadCohort(c);
  c.LoadCalcMembers(handler.GetSession(), 0);
  c.SetBatchPermutations(blocked);
  knCalcDataHandler holder(0);
  auto* data = new knCalcData();
  const auto t0 = std::chrono::steady_clock::now();
  c.SelModESR(data, nullptr, 0, 0, &holder);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (int i = 0; i < data->GetNumFTests(); ++i) {
    const knFTest& f = data->GetFTest(i);
    r.results.insert(r.results.end(), {f.GetPermPVal(), f.GetFStat(), static_cast<double>(f.GetNumPerm())});
  }
  r.results.push_back(data->GetBestFit());
  return r;
}

using tk_bench::RunOn;

void BM_PermutationCohort(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  const int16_t workers = static_cast<int16_t>(state.range(1));
  auto handler = MakeHandler(method);
  double blocked = 1e300, single = 1e300;
  double dataSets = 0.0;
  bool same = true;
  for (auto _ : state) {
    Run a, b;
    RunOn(workers, [&] { a = RunCohort(*handler, true); });
    RunOn(workers, [&] { b = RunCohort(*handler, false); });
    blocked = std::min(blocked, a.seconds);
    single = std::min(single, b.seconds);
    same = same && a.results == b.results;
    dataSets = 0.0;
    for (size_t i = 2; i + 1 < a.results.size(); i += 3) dataSets += a.results[i];
  }
  if (!same) state.SkipWithError("the blocked test differs from the one-by-one test");
  state.counters["batched_ms"] = 1e3 * blocked;
  state.counters["one_by_one_ms"] = 1e3 * single;
  state.counters["ratio"] = single / blocked;
  state.counters["data_sets"] = dataSets;
  state.SetLabel(method == 2 ? "every permutation" : "early stopping");
  std::printf("permutation cohort%s, batched vs one by one%s: ratio %.2f (target 5)\n",
              method == 2 ? "" : " with early stopping", workers <= 1 ? " on one thread" : "", single / blocked);
}

}  // namespace

BENCHMARK(BM_PermutationCohort)
    ->ArgsProduct({{2, 0}, {1, 8}})
    ->ArgNames({"method", "workers"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
