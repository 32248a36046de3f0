// Cost of a graph image per cohort: the final-model graph of every cohort
// of an output with 8 and with 64 cohorts, drawn by one graph manager into
// a chart description, rendered with Qt Charts off screen at 1024 x 768 and
// written as a PNG file. The time per graph should not grow with the number
// of cohorts: the line printed at the end gives the ratio of the time per
// graph at 8 to that at 64 (1 means no growth), and the time per graph next
// to a bare QImage PNG write of the same size in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchQtApp.h"
#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "display/knChart.h"
#include "display/knOutputGraphManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "ui/knChartRenderer.h"

namespace {

void EnsureApplication() {
  if (tk_bench::EnsureQtApplication("graph_bench")) registerTableIntervalEngine();
}

void WriteFile(const tk_bench::ScratchOutput& scratch, int cohorts) {
  knSession s;
  tk_bench::UseThreeModelSettings(s, scratch.data);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 2);
  tk_bench::WriteOutputFile(s, scratch.kno, cohorts, tk_bench::ThreeModelRecord());
}

// Seconds per graph for drawing, rendering and writing every cohort's.
double SecondsPerGraph(int cohorts) {
  tk_bench::ScratchOutput scratch;
  WriteFile(scratch, cohorts);
  knCalcHandler handler(scratch.kno.c_str(), nullptr);
  const std::string png = scratch.kno + ".png";
  const int none[6] = {-1, -1, -1, -1, -1, -1};
  const std::string names[6];
  const auto t0 = std::chrono::steady_clock::now();
  for (int c = 0; c < cohorts; ++c) {
    knChart chart;
    chart.width = 1024;
    chart.height = 768;
    knOutputGraphManager manager;
    manager.SetGraph(&chart);
    manager.SetCalcHandler(&handler);
    manager.CreateBaseGraph();
    manager.GenerateGraph(false, c, cohorts, 0, -1, -1, none, names, "cohort", true);
    const std::string error = knChartRenderer::WriteImage(png, knChartRenderer::Render(chart));
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / cohorts;
  std::remove(png.c_str());
  return s;
}

// Seconds for writing a white 1024 x 768 QImage as PNG.
double SecondsPerBareWrite() {
  tk_bench::ScratchOutput scratch;
  const std::string png = scratch.kno + ".png";
  QImage image(1024, 768, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const int n = 20;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    QImageWriter writer(QString::fromStdString(png), "png");
    writer.write(image);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
  std::remove(png.c_str());
  return s;
}

void BM_GraphPerCohort(benchmark::State& state) {
  EnsureApplication();
  const int cohorts = static_cast<int>(state.range(0));
  double perGraph = 0.0;
  try {
    for (auto _ : state) perGraph = SecondsPerGraph(cohorts);
  } catch (const KnException& e) {
    state.SkipWithError(e.GetErrorMessage());
    std::fprintf(stderr, "%s (%s)\n", e.GetErrorMessage(), e.GetCallpath());
    return;
  }
  state.counters["ms_per_graph"] = perGraph * 1e3;
}
BENCHMARK(BM_GraphPerCohort)->Arg(8)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figures asked for: best of three at each size.
void BM_GraphPerCohortRatio(benchmark::State& state) {
  EnsureApplication();
  for (auto _ : state) {
    double small = 1e300, large = 1e300, bare = 1e300;
    for (int i = 0; i < 3; ++i) {
      small = std::min(small, SecondsPerGraph(8));
      large = std::min(large, SecondsPerGraph(64));
      bare = std::min(bare, SecondsPerBareWrite());
    }
    std::printf("graph per cohort, 8 vs 64 cohorts: ratio %.2f (target 0.8)\n", small / large);
    std::printf("graph per cohort at 64 cohorts: %.1f ms; bare 1024 x 768 QImage PNG write: %.1f ms (%.1fx)\n",
                large * 1e3, bare * 1e3, large / bare);
    state.counters["ratio"] = small / large;
  }
}
BENCHMARK(BM_GraphPerCohortRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
