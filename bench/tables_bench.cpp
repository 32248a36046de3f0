// Cost of the result tables per cohort: the Trends and Data tabs of an
// output with 200 and with 2,000 cohorts, filled cohort after cohort by one
// display manager without controls (the report's way), AAPCs recomputed
// for the session's ranges. The time per cohort should not grow with the
// number of cohorts: the line printed at the end gives the ratio of the
// time per cohort at 200 to that at 2,000 (1 means no growth).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "display/knOutputDisplayManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {


// Seconds per cohort for filling both tabs of every cohort in turn.
double SecondsPerCohort(int cohorts) {
  tk_bench::ScratchOutput scratch;
  tk_bench::WriteThreeModelFile(scratch, cohorts);
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  knOutputDisplayManager manager;
  manager.SetCalcHandler(&handler);
  manager.SetErrorDisplay([](const KnException& e) { std::fprintf(stderr, "%s\n", e.GetErrorMessage()); });
  const int slots[6] = {-1, -1, -1, -1, -1, -1};
  const auto t0 = std::chrono::steady_clock::now();
  for (int c = 0; c < cohorts; ++c) {
    bool apcMissing = false, aapcMissing = false;
    manager.RefreshTrendsTab(false, c, -1, 0, -1, slots, "cohort", "", 800, -1, apcMissing, aapcMissing);
    manager.RefreshDataTab(false, c, -1, 0, -1, slots, "cohort", "");
    benchmark::DoNotOptimize(manager.GetNumGridRows(knOutputDisplayManager::dgvTrdAAPCGrid));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / cohorts;
}

void BM_TablesPerCohort(benchmark::State& state) {
  registerTableIntervalEngine();
  const int cohorts = static_cast<int>(state.range(0));
  double perCohort = 0.0;
  for (auto _ : state) perCohort = SecondsPerCohort(cohorts);
  state.counters["us_per_cohort"] = perCohort * 1e6;
}
BENCHMARK(BM_TablesPerCohort)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figure asked for: best of three at each size.
void BM_TablesPerCohortRatio(benchmark::State& state) {
  registerTableIntervalEngine();
  for (auto _ : state) {
    double small = 1e300, large = 1e300;
    for (int i = 0; i < 3; ++i) {
      small = std::min(small, SecondsPerCohort(200));
      large = std::min(large, SecondsPerCohort(2000));
    }
    std::printf("tables per cohort, 200 vs 2000 cohorts: ratio %.2f (target 0.77)\n", small / large);
    state.counters["ratio"] = small / large;
  }
}
BENCHMARK(BM_TablesPerCohortRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
