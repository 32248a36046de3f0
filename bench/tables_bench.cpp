// Cost of the result tables per cohort: the Trends and Data tabs of an
// output with 200 and with 2,000 cohorts, filled cohort after cohort by one
// display manager without controls (the report's way), AAPCs recomputed
// for the session's ranges. The time per cohort should not grow with the
// number of cohorts: the line printed at the end gives the ratio of the
// time per cohort at 200 to that at 2,000 (1 means no growth).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "display/knOutputDisplayManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcHandler.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace {

struct Scratch {
  std::string data, kno;
  Scratch() {
    KnString name;
    KnIO_GetTemporaryFileName(name);
    data = name.GetCString();
    KnIO_GetTemporaryFileName(name);
    kno = name.GetCString();
    FILE* f = std::fopen(data.c_str(), "w");
    std::fputs("Year,Rate\n2000,1\n", f);
    std::fclose(f);
  }
  ~Scratch() {
    std::remove(data.c_str());
    std::remove(kno.c_str());
  }
};

// Three models (0 to 2 trendknots) of 33 yearly observations.
knCalcData Record() {
  knCalcData r;
  for (int k = 0; k <= 2; ++k) {
    knTable t;
    t.SetUDF(30.0 - 2 * k);
    kn::Matrix g(33, 4);
    for (int i = 1; i <= 33; ++i) {
      g(i, 1) = 1989 + i;
      g(i, 2) = 50.0 + std::sin(i);
      g(i, 3) = 50.0 + 0.1 * i;
      g(i, 4) = 1.0;
    }
    t.SetGraphMatrix(g);
    kn::Matrix cov(2 * (k + 1), 2 * (k + 1));
    for (int i = 1; i <= cov.Nrows(); ++i) cov(i, i) = 1e-6 * i;
    t.SetCovarMatrix(cov);
    double start = 1990;
    for (int s = 0; s <= k; ++s) {
      const double end = s == k ? 2022 : 2000 + 10 * s;
      if (s < k) t.AddTrendknot(end, end - 2, end + 2, true);
      knLineSegment seg;
      seg.SetRange(start, end);
      seg.SetIntercept(3.9, 0.1, 39, 0.0, true);
      seg.SetSlope(0.01 * (s + 1), 0.001, 10, 0.0, true);
      seg.SetAPC(1.0 * (s + 1), 0.5, 1.5, true, 10, 0.0);
      t.AddLineSegment(seg);
      if (s > 0) t.AddSlopeDiff(0.01, 0.001, 10, 0.0, true);
      start = end;
    }
    r.AddModel(t);
  }
  r.SetBestFit(1);
  r.SetCohortLabel(KnVector<KnString>(1, 0, KnString("cohort")));
  return r;
}

void WriteFile(const Scratch& scratch, int cohorts) {
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, scratch.data.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  ranges.SetLastObsVector(KnVector<int32_t>(1, 0, 10));
  s.SetAAPCRanges(ranges);
  knCalcHandler w(&s);
  knCombos combos(1);
  for (int i = 0; i < cohorts; ++i) combos.AddCombination(KnVector<int32_t>(1, 0, i));
  w.SetValidCohorts(KnVector<bool>(static_cast<uint32_t>(cohorts), 0, true),
                    KnVector<KnString>(static_cast<uint32_t>(cohorts), 0, KnString("c")));
  w.BuildCohortIndex(1, &combos, true);
  w.SetCombos(combos);
  w.SetOutFile(scratch.kno.c_str());
  w.WriteSession();
  w.WriteCombos();
  w.GetCurrentCalcData() = Record();
  for (int i = 0; i < cohorts; ++i) w.WriteCohortCalcData();
  w.WriteOffsets();
  w.WriteNumericData();
  w.CloseOutFile();
}

// Seconds per cohort for filling both tabs of every cohort in turn.
double SecondsPerCohort(int cohorts) {
  Scratch scratch;
  WriteFile(scratch, cohorts);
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
