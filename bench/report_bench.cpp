// Cost of the printed report per cohort: the all-cohort final-model report
// (every section, graphs at 765 x 431 as PNG) of an output with 10 and with
// 100 cohorts (the most an all-cohort print takes), built from the
// off-screen managers and drawn as a PDF into memory. The time per cohort
// should not grow with the number of cohorts: the line printed at the end
// gives the ratio of the time per cohort at 10 to that at 100 (1 means no
// growth).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchQtApp.h"
#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "report/ReportDefinition.h"
#include "report/knReportCohort.h"
#include "report/knReportLayout.h"
#include "results/knCalcHandler.h"
#include "session/knPrintOptions.h"
#include "ui/knReportGraphImage.h"

namespace {

void EnsureApplication() {
  if (tk_bench::EnsureQtApplication("report_bench")) registerTableIntervalEngine();
}

struct Timing {
  double build = 0.0, draw = 0.0;
  int pages = 0;
};

// Seconds per cohort for building the report and for drawing it.
Timing PerCohort(int cohorts) {
  tk_bench::ScratchOutput scratch;
  tk_bench::WriteThreeModelFile(scratch, cohorts);
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  knPrintOptions options;
  options.SetCohortToPrint(knPrintOptions::AllCohorts);
  options.SetModelToPrint(knPrintOptions::BestFitModel);
  options.SetPrintSessionParams(true);
  options.SetPrintTrends(true);
  options.SetPrintPermTests(true);
  const auto t0 = std::chrono::steady_clock::now();
  knReportCohort report(options, handler, knReportGraphImage::Png);
  report.SetTitle("Trendknot Report");
  report.Build();
  const auto t1 = std::chrono::steady_clock::now();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  knReportLayout::ApplyPageSetup(ReportDefinitions::CohortBase(), writer);
  Timing t;
  t.pages = knReportLayout::Render(ReportDefinitions::CohortBase(), report.Sources(), report.ParameterMap(), writer);
  const auto t2 = std::chrono::steady_clock::now();
  t.build = std::chrono::duration<double>(t1 - t0).count() / cohorts;
  t.draw = std::chrono::duration<double>(t2 - t1).count() / cohorts;
  return t;
}

void BM_ReportPerCohort(benchmark::State& state) {
  EnsureApplication();
  const int cohorts = static_cast<int>(state.range(0));
  Timing t;
  try {
    for (auto _ : state) t = PerCohort(cohorts);
  } catch (const KnException& e) {
    state.SkipWithError(e.GetErrorMessage());
    std::fprintf(stderr, "%s (%s)\n", e.GetErrorMessage(), e.GetCallpath());
    return;
  }
  state.counters["ms_build_per_cohort"] = t.build * 1e3;
  state.counters["ms_draw_per_cohort"] = t.draw * 1e3;
  state.counters["pages"] = t.pages;
}
BENCHMARK(BM_ReportPerCohort)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figure asked for: best of three at each size.
void BM_ReportPerCohortRatio(benchmark::State& state) {
  EnsureApplication();
  for (auto _ : state) {
    double small = 1e300, large = 1e300, build = 0.0, draw = 0.0;
    for (int i = 0; i < 3; ++i) {
      const Timing a = PerCohort(10), b = PerCohort(100);
      small = std::min(small, a.build + a.draw);
      if (b.build + b.draw < large) {
        large = b.build + b.draw;
        build = b.build;
        draw = b.draw;
      }
    }
    std::printf("report per cohort, 10 vs 100 cohorts: ratio %.2f (target 0.8)\n", small / large);
    std::printf("report per cohort at 100 cohorts: %.1f ms (building %.1f ms, drawing %.1f ms)\n", large * 1e3,
                build * 1e3, draw * 1e3);
    state.counters["ratio"] = small / large;
  }
}
BENCHMARK(BM_ReportPerCohortRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
