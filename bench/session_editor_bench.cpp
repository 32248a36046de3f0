// The session window's cohort reading on a large data file: the first
// error-model switch reads and verifies the whole input, the second is
// answered from the cohort cache.
//   editor_refresh   seconds of the full read and of the cached switch,
//                    and their ratio (full / cached).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "forms/frmSession.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"

namespace {

std::string MakeFile(int lines) {
  const std::string path = "/tmp/tk_editor_bench_" + std::to_string(::getpid()) + ".csv";
  std::ofstream out(path);
  out << "Site,Year,Rate,SE\n";
  const int years = 40;
  for (int i = 0; i < lines; ++i) {
    out << (i / years) << "," << (1980 + i % years) << "," << (10.0 + (i % 17) * 0.25) << ",0.5\n";
  }
  return path;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EditorRefreshCachedVsFull(benchmark::State& state) {
  const std::string path = MakeFile(200000);
  knSilentPrompter prompter;
  double full = 0.0, cached = 0.0;
  for (auto _ : state) {
    frmSession form(prompter);
    frmSessionPreferences prefs;
    if (!form.SetupSession(path, prefs)) state.SkipWithError("the data file did not open");
    form.Controls().independent.selected = 1;
    form.InputFilePage().OnIndependentVariableChange();
    form.Controls().rate.selected = 2;
    form.GetSession().AddByVar(form.GetSession().GetVar(0));
    form.Controls().errorModel.selected = 2;
    auto t0 = std::chrono::steady_clock::now();
    form.InputFilePage().OnHetErrorsChange();
    full = Seconds(t0);
    form.Controls().errorModel.selected = 0;
    t0 = std::chrono::steady_clock::now();
    form.InputFilePage().OnHetErrorsChange();
    cached = Seconds(t0);
    benchmark::DoNotOptimize(form.GetCohortManager());
  }
  std::remove(path.c_str());
  state.counters["full_s"] = full;
  state.counters["cached_s"] = cached;
  state.counters["ratio"] = cached > 0 ? full / cached : 0.0;
  std::printf("editor refresh, cached vs full read: ratio %.1f (target 20)\n", cached > 0 ? full / cached : 0.0);
}

}  // namespace

BENCHMARK(BM_EditorRefreshCachedVsFull)->Iterations(1)->Unit(benchmark::kMillisecond);
