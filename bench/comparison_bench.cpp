// The comparison phase of a pairwise-comparison run (knCalculator::
// TwoGroupComp): 6 cohorts of 30 years in two blocks of 3 (6 pairs), the
// session's default permutations (4,499 for the selection tests, 4,499 for
// each comparison test), 0 to 4 trendknots, parallel comparison, no points
// between observations. Arguments: the selection method (0 permutation
// tests, 6 the default weighted BIC).
//
// Counter: seconds_per_pair, the phase's time divided by its 6 pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/KnNullProgress.h"
#include "core/KnVector.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;
constexpr int32_t kCohorts = 6;

// The temporary data file lives until this function returns, so it is still there while the
// session reads its variables from it.
std::unique_ptr<knCalcHandler> MakeHandler(int32_t method) {
  const tk_bench::TempDataFile file("/tmp/tk_comparison_benchXXXXXX");
  if (!file.ok()) return nullptr;
  knSession s;
  tk_bench::UseDataFile(s, file);
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 1);
  s.SetInt(knSession::NV_MODEL_SELECTION, method);
  s.SetInt(knSession::NV_CI_METHOD, 0);
  s.SetInt(knSession::NV_COMPARISON_TYPE, 0);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 4);
  return std::make_unique<knCalcHandler>(&s);
}

void BM_ComparisonPhase(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  std::unique_ptr<knCalcHandler> handler = MakeHandler(method);
  knCombos& combos = handler->GetCombosToUpdate();
  // No by-variables are set, so each cohort is added with an empty combination; the pairs below
  // refer to cohorts by zero-based index alone.
  combos.Reset(0);
  for (int32_t c = 0; c < kCohorts; ++c) combos.AddCombination(KnVector<int32_t>());
  // Starting b above a gives each unordered pair once and never crosses a block: (0,1), (0,2),
  // (1,2), then (3,4), (3,5), (4,5).
  for (int32_t start = 0; start < kCohorts; start += 3)
    for (int32_t a = start; a < start + 3; ++a)
      for (int32_t b = a + 1; b < start + 3; ++b) {
        KnVector<int32_t> pair;
        pair.AddElement(a);
        pair.AddElement(b);
        combos.AddComparison(pair);
      }
  const int32_t pairs = combos.GetNumComparisons();

  ClassesRandomFuns::RandomZeroToOne rng;
  // The fixed seed gives both selection methods the same data. The draws alternate between
  // response and weight, so reordering them changes every later value.
  rng.setSeed(2024);
  std::vector<kn::Matrix> X, Y, SE;
  std::vector<kn::ColumnVector> W;
  for (int32_t c = 0; c < kCohorts; ++c) {
    kn::Matrix x(kObs, 2), y(kObs, 1), se(kObs, 1);
    kn::ColumnVector w(kObs);
    for (int32_t i = 1; i <= kObs; ++i) {
      x(i, 1) = 1.0;
      x(i, 2) = 1990 + i - 1;
      // The slope is 0.05 a year up to i = 15 (2004) and 0.05 - 0.08 = -0.03 after it. Cohorts
      // differ only in level, 0.02 per index, and in noise within 0.05 either way, so their true
      // trends are parallel.
      y(i, 1) = 1.0 + 0.02 * c + 0.05 * i - 0.08 * std::max(0.0, i - 15.0) + 0.1 * (rng.getRandom() - 0.5);
      w(i) = 0.5 + rng.getRandom();
      // Keeps the weight equal to 1 / se^2, with weights from 0.5 to 1.5.
      se(i, 1) = 1.0 / std::sqrt(w(i));
    }
    X.push_back(x);
    Y.push_back(y);
    W.push_back(w);
    SE.push_back(se);
  }
  // Every cohort enters with one trendknot, matching the single join in the generated data.
  kn::ColumnVector selectedK(kCohorts);
  for (int32_t c = 1; c <= kCohorts; ++c) selectedK(c) = 1;
  KnVector<bool> valid;
  for (int32_t c = 0; c < kCohorts; ++c) valid.AddElement(true);

  double secs = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    // A new calculator for each iteration keeps results from carrying over. Its set-up falls
    // outside secs but inside the time the benchmark library reports.
    knCalculator calc(nullptr, handler.get());
    knCalculatorTwoGroup(calc).SetTwoGroupMatrices(kCohorts, kObs, X, Y, W, SE);
    // Takes each comparison's result and drops it, so no output file is written.
    calc.Pair().gfnWriteComparison = [](const knCalcData& d) { benchmark::DoNotOptimize(d.GetNumModels()); };
    KnNullProgress progress;
    const auto t0 = std::chrono::steady_clock::now();
    try {
      knCalculatorTwoGroup(calc).TwoGroupComp(KnString(), progress.GetInterface(), selectedK, valid);
    } catch (const KnException& e) {
      // Leaves before the counter is set, so a failed run reports no time per pair.
      state.SkipWithError(e.GetErrorMessage());
      return;
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  // Averages over iterations and pairs: 12 seconds in 2 runs of 6 pairs gives 1.
  state.counters["seconds_per_pair"] = secs / static_cast<double>(runs * pairs);
}

BENCHMARK(BM_ComparisonPhase)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
