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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "display/knChart.h"
#include "display/knOutputGraphManager.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcHandler.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "ui/knChartRenderer.h"

namespace {

void EnsureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "graph_bench";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
  setlocale(LC_NUMERIC, "C");
  registerTableIntervalEngine();
}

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
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 2);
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

// Seconds per graph for drawing, rendering and writing every cohort's.
double SecondsPerGraph(int cohorts) {
  Scratch scratch;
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
  Scratch scratch;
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
