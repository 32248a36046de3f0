// Cost of the output window: opening an output of 200 and of 2,000 cohorts
// to its first filled tab (the window built, its tree filled and the graph
// of the first cohort rendered), per cohort, and a click from one cohort's
// final model to the next cohort's with the Data tab shown. Opening should
// grow linearly with the number of cohorts: the line printed at the end
// gives the ratio of the time per cohort at 200 to that at 2,000 (1 means
// linear; far below 1 means the tree building grows faster than the tree).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnIO_FileTools.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "forms/knCohortDisplayFilter.h"
#include "results/knCalcHandler.h"
#include "tools/TkRun.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputWindow.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "output_open_bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Timings {
  double openPerCohort = 0.0;
  double perClick = 0.0;
};

// The output of a run over `cohorts` cohorts of one by-variable, 15 years
// each, up to one trendknot; made once per size in a private folder.
const std::string& OutputOf(int cohorts) {
  // A private folder, removed with everything in it when the program ends.
  struct Folder {
    std::string path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "tk-open-bench.XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static std::map<int, std::string> made;
  static const Folder scratch;
  const std::string& folder = scratch.path;
  auto it = made.find(cohorts);
  if (it != made.end()) return it->second;
  const std::string base = folder + "/c" + std::to_string(cohorts);
  std::ofstream data(base + ".txt");
  std::ofstream ini(base + ".ini");
  data << "Cohort\tYear\tRate\tStandard Error\n";
  ini << "[Datafile Options]\nDatafile name=c" << cohorts << ".txt\nFile format=UNIX\nField delimiter=tab\n"
      << "Missing character=period\nFields with delimiter in quotes=false\nVariable names included=true\n\n"
      << "[Variables]\nVar1Name=Cohort\nVar1Type=by-var\nVar2Name=Year\nVar2Type=independent variable\n"
      << "Var3Name=Age-Adjusted Rate\nVar3Type=dependent variable\nVar4Name=Standard Error\n\n[Format=Cohort]\n";
  for (int c = 1; c <= cohorts; ++c) {
    ini << c << "=Cohort " << c << "\n";
    for (int y = 0; y < 15; ++y) {
      const double rate = 40.0 + (c % 97) + (y < 7 ? 0.9 * y : 6.3 - 0.4 * (y - 7)) + ((y * 7 + c) % 5) * 0.2;
      data << c << '\t' << 2000 + y << '\t' << rate << "\t1.0\n";
    }
  }
  ini << "\n[Session Options]\nhet error=standard error\nhet error variable location=4\nmaximum trendknots=1\n"
      << "ci method=parametric\n";
  data.close();
  ini.close();
  std::ostringstream err;
  if (TkRun::Main({base + ".ini", "-o", base + ".kno", "--quiet", "--threads", "4"}, err) != TkRun::kExitOk)
    std::fprintf(stderr, "%s\n", err.str().c_str());
  return made[cohorts] = base + ".kno";
}

// One output of `cohorts` cohorts: opened once, then clicked through
// `clicks` cohorts on the Data tab.
Timings Measure(int cohorts, int clicks) {
  App();
  const std::string& kno = OutputOf(cohorts);
  Timings out;
  const auto t0 = Clock::now();
  knCalcHandler handler(kno.c_str(), nullptr);
  knOutputWindow window(handler, knCohortDisplayFilter());
  window.resize(1200, 800);
  benchmark::DoNotOptimize(window.GetGraphView()->GetImage().width());
  out.openPerCohort = Seconds(t0) / cohorts;

  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  const auto& records = window.GetTree().Records();
  std::vector<int32_t> finals;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].gbShowBestFitTrendknotIcon) finals.push_back(static_cast<int32_t>(i));
  const int n = std::min<int>(clicks, static_cast<int>(finals.size()));
  if (getenv("DBG")) { fprintf(stderr, "records %zu finals %zu\n", records.size(), finals.size()); for (size_t i = 0; i < 8 && i < records.size(); ++i) fprintf(stderr, "[%s] cb %d best %d k %d\n", records[i].gsText.c_str(), records[i].gbHasCheckbox, records[i].gbShowBestFitTrendknotIcon, records[i].giTrendknotIndex); }
  const auto t1 = Clock::now();
  for (int c = 0; c < n; ++c) window.ClickRecord(finals[static_cast<size_t>(c)]);
  out.perClick = n > 0 ? Seconds(t1) / n : 0.0;
  return out;
}

void BM_OutputOpen(benchmark::State& state) {
  registerTableIntervalEngine();
  const int cohorts = static_cast<int>(state.range(0));
  Timings t;
  for (auto _ : state) t = Measure(cohorts, 50);
  state.counters["us_open_per_cohort"] = t.openPerCohort * 1e6;
  state.counters["ms_per_click"] = t.perClick * 1e3;
}
BENCHMARK(BM_OutputOpen)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figures asked for: best of three at each size.
void BM_OutputOpenRatio(benchmark::State& state) {
  registerTableIntervalEngine();
  for (auto _ : state) {
    double small = 1e300, large = 1e300, click = 1e300;
    for (int i = 0; i < 3; ++i) {
      small = std::min(small, Measure(200, 0).openPerCohort);
      const Timings t = Measure(2000, 50);
      large = std::min(large, t.openPerCohort);
      click = std::min(click, t.perClick);
    }
    std::printf("open per cohort, 200 vs 2000 cohorts: ratio %.2f (target 0.7)\n", small / large);
    std::printf("open per cohort at 2000 cohorts: %.1f us; click to the next cohort (Data tab): %.2f ms\n",
                large * 1e6, click * 1e3);
    state.counters["ratio"] = small / large;
  }
}
BENCHMARK(BM_OutputOpenRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
