// Throughput of the text exports: every text file of an output with 2,000
// cohorts (data, model estimates, APC, AAPC, model selection, final model,
// run summary) against a plain buffered write of the same bytes in the same
// run. The line printed at the end gives the ratio of the export's
// throughput to the plain write's (1 means as fast as writing the bytes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "export/knExportRun.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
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

struct Timing {
  double exportSeconds = 0, plainSeconds = 0;
  size_t bytes = 0;
};

Timing Measure(int cohorts) {
  Scratch scratch;
  WriteFile(scratch, cohorts);
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  const DataExportOptions options(DataExportOptions::ALL_MODELS, DataExportOptions::LINE_CRLF,
                                  DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_TAB,
                                  DataExportOptions::BYVAR_NUMBERS, 0, 1, false, false, false, true, false, true, 1024,
                                  1024, true, true);
  const std::string base = scratch.kno + ".bench";
  knExportRun run(handler, options, knExportNames(base), false);
  const auto t0 = std::chrono::steady_clock::now();
  auto last = std::chrono::steady_clock::now();
  std::string previous;
  const knExportOutcome outcome = run.Execute(knExportChoice::AllFor(handler, false), [&](int, const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (std::getenv("TK_EXPORT_BENCH_STEPS") != nullptr && !previous.empty())
      std::fprintf(stderr, "%s %.1f ms\n", previous.c_str(), std::chrono::duration<double>(now - last).count() * 1e3);
    last = now;
    previous = text;
  });
  const auto t1 = std::chrono::steady_clock::now();
  if (!outcome.ok) std::fprintf(stderr, "%s\n", outcome.error.c_str());
  Timing t;
  t.exportSeconds = std::chrono::duration<double>(t1 - t0).count();
  std::vector<std::string> contents;
  for (const std::string& f : outcome.written) {
    std::string text;
    if (FILE* in = std::fopen(f.c_str(), "rb")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
      std::fclose(in);
    }
    t.bytes += text.size();
    contents.push_back(std::move(text));
  }
  const auto t2 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string name = outcome.written[i] + ".plain";
    FILE* out = std::fopen(name.c_str(), "wb");
    const std::string& text = contents[i];
    // Line by line, as a plain buffered writer would.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      std::fwrite(text.data() + start, 1, end - start, out);
      start = end;
    }
    std::fflush(out);
    std::fclose(out);
  }
  t.plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
  for (const std::string& f : outcome.written) {
    std::remove(f.c_str());
    std::remove((f + ".plain").c_str());
  }
  return t;
}

void BM_ExportAllTextFiles(benchmark::State& state) {
  registerTableIntervalEngine();
  for (auto _ : state) {
    Timing best;
    best.exportSeconds = best.plainSeconds = 1e300;
    for (int i = 0; i < 3; ++i) {
      const Timing t = Measure(2000);
      best.exportSeconds = std::min(best.exportSeconds, t.exportSeconds);
      best.plainSeconds = std::min(best.plainSeconds, t.plainSeconds);
      best.bytes = t.bytes;
    }
    const double ratio = best.plainSeconds / best.exportSeconds;
    std::printf("export vs plain write: ratio %.3f (target 0.25); %zu bytes, export %.1f ms, plain %.1f ms\n", ratio,
                best.bytes, best.exportSeconds * 1e3, best.plainSeconds * 1e3);
    state.counters["ratio"] = ratio;
    state.counters["MB_per_s"] = best.bytes / best.exportSeconds / 1e6;
  }
}
BENCHMARK(BM_ExportAllTextFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
