// Model selection with Hudson's method and early stopping
// (knCalculator::SelModESR) for one cohort: 40 years, 2 observations from
// each end, 2 between trendknots (0 in the third and fourth runs), k = 0..4, the sequential permutation test
// with the B-value early-stopping rule, 4,499 permutations, alpha 0.05.
// Two cohorts: a clear two-join trend (the tests stop early) and pure noise
// around a line (the null holds).
//
// Counters:
//   configurations  cut configurations and directly fitted placements Hudson's
//                   method examined in full (per cohort);
//   data_sets       permuted and observed data sets fitted over all tests (per cohort);
//   tests           permutation tests run;
//   peak_rss_mb     peak resident memory of the process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnMatrix.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 40;

std::unique_ptr<knCalcHandler> MakeHandler(int32_t nBetween) {
  const tk_bench::TempDataFile file("/tmp/tk_hudson_benchXXXXXX");
  if (!file.ok()) return nullptr;
  knSession s;
  tk_bench::UseDataFile(s, file);
  tk_bench::UsePermutationSelection(s, 0, 0);
  s.SetInt(knSession::NV_CI_METHOD, 0);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, nBetween);
  s.AddCohortNumObservations(kObs);
  return std::make_unique<knCalcHandler>(&s);
}

// log rate: 2 joins (1988.5, 2003.2) with noise, or noise around a line.
void LoadCohort(knCalculator& c, bool trend) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(trend ? 2024u : 77u);
  std::vector<double> x, y, se;
  for (int32_t i = 1; i <= kObs; ++i) {
    const double year = 1974.0 + i;
    const double t = year - 1975.0;
    double v = 4.0 + 0.01 * t;
    if (trend) v += 0.025 * std::max(0.0, year - 1988.5) - 0.045 * std::max(0.0, year - 2003.2);
    v += 0.02 * (rng.getRandom() - 0.5);
    x.push_back(year);
    y.push_back(v);
    se.push_back(0.01);
  }
  tk_bench::LoadCohort(c, x, y, se);
}

void BM_SelModESR(benchmark::State& state) {
  const bool trend = state.range(0) == 1;
  const int32_t nBetween = static_cast<int32_t>(state.range(1));
  auto handler = MakeHandler(nBetween);
  if (!handler) {
    state.SkipWithError("no session");
    return;
  }
  int64_t configurations = 0, dataSets = 0, tests = 0;
  int16_t best = -1;
  for (auto _ : state) {
    knCalculator c(nullptr, handler.get());
    LoadCohort(c, trend);
    c.LoadCalcMembers(handler->GetSession(), 0);
    knCalcDataHandler holder(0);
    auto* data = new knCalcData();
    c.SelModESR(data, nullptr, 0, 0, &holder);
    configurations = c.GetHudsonConfigurations();
    tests = data->GetNumFTests();
    dataSets = 0;
    for (int i = 0; i < data->GetNumFTests(); ++i) dataSets += data->GetFTest(i).GetNumPerm();
    best = data->GetBestFit();
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["configurations"] = static_cast<double>(configurations);
  state.counters["data_sets"] = static_cast<double>(dataSets);
  state.counters["tests"] = static_cast<double>(tests);
  state.counters["best_fit"] = best;
  state.counters["peak_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.SetLabel(std::string(trend ? "two-join trend" : "noise around a line") +
                 (nBetween == 0 ? ", none between" : ""));
}

BENCHMARK(BM_SelModESR)
    ->Args({1, 2})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
