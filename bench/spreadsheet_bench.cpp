// The spreadsheet input on the workbooks of bench/make_sheets.py (run by
// bench/spreadsheet.sh, which passes their folder in TK_BENCH_SHEETS):
//
// BM_XlsxConversion   rows.xlsx (200,000 rows x 8 columns) to the run's
//                     text copy (knReadExcel::CreateTextFile)
// BM_TextRead         the run's reading of the same rows from rows.txt:
//                     the whole-input verification and every cohort read
//                     (1,000 cohorts of 200 years); the conversion should
//                     take at most 5 times as long (ratio 0.2)
// BM_SparseOpen/N     reading sparse_N.xlsx: N cells spread over a used
//                     range of A1:XFD1048576 (1.7e10 cells)
// BM_SparseConversion/N  its one-call conversion (1,048,576 lines of the 8
//                     header columns); both should grow with N, not with
//                     the used range

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "core/KnTemporaryFile.h"
#include "input/knReadData.h"
#include "input/knReadExcel.h"
#include "input/knWorkbook.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

// A file of the benchmark's folder; empty (and the benchmark skipped) when
// the folder is not given.
std::string SheetFile(benchmark::State& state, const std::string& name) {
  const char* folder = std::getenv("TK_BENCH_SHEETS");
  if (folder == nullptr || *folder == '\0') {
    state.SkipWithError("TK_BENCH_SHEETS is not set: run bench/spreadsheet.sh");
    return std::string();
  }
  return std::string(folder) + "/" + name;
}

void Convert(benchmark::State& state, const std::string& workbook) {
  knSession session;
  session.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  session.SetString(knSession::SV_INPUT_FILE, workbook.c_str());
  for (auto _ : state) {
    KnTemporaryFile copy;
    knReadExcel reader(&session);
    reader.CreateTextFile(copy.GetFileName());
  }
}

void BM_XlsxConversion(benchmark::State& state) {
  const std::string workbook = SheetFile(state, "rows.xlsx");
  if (!workbook.empty()) Convert(state, workbook);
}

void BM_TextRead(benchmark::State& state) {
  const std::string input = SheetFile(state, "rows.txt");
  if (input.empty()) return;
  knSession prepared;
  tk_bench::UseSiteGroupFile(prepared, input);
  int64_t records = 0;
  for (auto _ : state) {
    int32_t cohorts = 0;
    records += tk_bench::VerifyAndReadCohorts(prepared, cohorts);
  }
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}

void BM_SparseOpen(benchmark::State& state) {
  const std::string workbook = SheetFile(state, "sparse_" + std::to_string(state.range(0)) + ".xlsx");
  if (workbook.empty()) return;
  size_t rows = 0;
  for (auto _ : state) rows = knWorkbook::Open(workbook.c_str())->GetRows().size();
  state.counters["stored_rows"] = static_cast<double>(rows);
}

void BM_SparseConversion(benchmark::State& state) {
  const std::string workbook = SheetFile(state, "sparse_" + std::to_string(state.range(0)) + ".xlsx");
  if (!workbook.empty()) Convert(state, workbook);
}

BENCHMARK(BM_XlsxConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SparseOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SparseConversion)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
