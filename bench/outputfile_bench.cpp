// Cost of the output file per record: a run writing 10,000 small cohort
// records, and the reader fetching each of them (one seek and one parse).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "results/knCalcHandler.h"
#include "session/knCombos.h"
#include "session/knSession.h"

namespace {

constexpr int kCohorts = 10000;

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

knSession MakeSession(const std::string& data) {
  knSession s;
  s.SetString(knSession::SV_INPUT_FILE, data.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
  return s;
}

// One model of 20 observations with two segments, one F test.
knCalcData SmallRecord() {
  knCalcData r;
  knTable t;
  kn::Matrix g(20, 4);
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

void WriteFile(const Scratch& scratch) {
  knSession s = MakeSession(scratch.data);
  knCalcHandler w(&s);
  knCombos combos(1);
  for (int i = 0; i < kCohorts; ++i) combos.AddCombination(KnVector<int32_t>(1, 0, i));
  w.SetValidCohorts(KnVector<bool>(kCohorts, 0, true), KnVector<KnString>(kCohorts, 0, KnString("c")));
  w.BuildCohortIndex(1, &combos, true);
  w.SetCombos(combos);
  w.SetOutFile(scratch.kno.c_str());
  w.WriteSession();
  w.WriteCombos();
  w.GetCurrentCalcData() = SmallRecord();
  for (int i = 0; i < kCohorts; ++i) w.WriteCohortCalcData();
  w.WriteOffsets();
  w.WriteNumericData();
  w.CloseOutFile();
}

void BM_WriteOutputFile(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) WriteFile(scratch);
  state.SetItemsProcessed(state.iterations() * kCohorts);
}
BENCHMARK(BM_WriteOutputFile)->Unit(benchmark::kMillisecond);

void BM_OpenOutputFile(benchmark::State& state) {
  Scratch scratch;
  WriteFile(scratch);
  for (auto _ : state) {
    knCalcHandler r(scratch.kno.c_str(), nullptr);
    benchmark::DoNotOptimize(r.GetNumCalcData());
  }
}
BENCHMARK(BM_OpenOutputFile)->Unit(benchmark::kMillisecond);

void BM_ReadEveryRecord(benchmark::State& state) {
  Scratch scratch;
  WriteFile(scratch);
  knCalcHandler r(scratch.kno.c_str(), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kCohorts; ++i) benchmark::DoNotOptimize(r.GetCalcData(i).GetNumModels());
  }
  state.SetItemsProcessed(state.iterations() * kCohorts);
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond);

}  // namespace
