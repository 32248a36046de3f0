// Cost of the output file per record: a run writing 10,000 small cohort
// records, and the reader fetching each of them (one seek and one parse).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

// Both the writer and the readers use this count, so the zero-based read loop below ends at the
// last record written, 9999.
constexpr int kCohorts = 10000;

// One model of 20 observations with two segments, one F test.
knCalcData SmallRecord() {
  knCalcData r;
  knTable t;
  kn::Matrix g(20, 4);
  // Indices start at 1; the values run from 1.5 at (1, 1) to 14 at (20, 4).
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 4; ++j) g(i, j) = i * 0.5 + j;
  t.SetGraphMatrix(g);
  knLineSegment s;
  s.SetRange(2000.0, 2010.0);
  t.AddLineSegment(s);
  t.AddLineSegment(s);
  t.AddTrendknot(2010.0, 2008.0, 2012.0, true);
  r.AddModel(t);
  r.AddFTest(knFTest(0, 1));
  r.SetBestFit(0);
  r.SetCohortLabel(KnVector<KnString>(1, 0, KnString("cohort")));
  return r;
}

void WriteFile(const tk_bench::ScratchOutput& scratch) {
  knSession s;
  tk_bench::UseDataFile(s, scratch.data.c_str());
  tk_bench::WriteOutputFile(s, scratch.kno, kCohorts, SmallRecord());
}

void BM_WriteOutputFile(benchmark::State& state) {
  tk_bench::ScratchOutput scratch;
  // Each pass also builds the session and the sample record, so their cost is part of the time.
  for (auto _ : state) WriteFile(scratch);
  state.SetItemsProcessed(state.iterations() * kCohorts);
}
BENCHMARK(BM_WriteOutputFile)->Unit(benchmark::kMillisecond);

void BM_OpenOutputFile(benchmark::State& state) {
  tk_bench::ScratchOutput scratch;
  // Written before the timed loop, so only opening is measured.
  WriteFile(scratch);
  for (auto _ : state) {
    // Made anew in each pass, so the time covers the handler's construction and destruction.
    knCalcHandler r(scratch.kno.c_str(), nullptr);
    benchmark::DoNotOptimize(r.GetNumCalcData());
  }
}
BENCHMARK(BM_OpenOutputFile)->Unit(benchmark::kMillisecond);

void BM_ReadEveryRecord(benchmark::State& state) {
  tk_bench::ScratchOutput scratch;
  WriteFile(scratch);
  // Opened once outside the loop, which keeps the opening cost out of the time per record.
  knCalcHandler r(scratch.kno.c_str(), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kCohorts; ++i) benchmark::DoNotOptimize(r.GetCalcData(i).GetNumModels());
  }
  // Three passes, for example, count as 30,000 records.
  state.SetItemsProcessed(state.iterations() * kCohorts);
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond);

}  // namespace
