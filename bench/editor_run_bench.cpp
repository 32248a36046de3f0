// The run from the session editor against the command-line runner's path on
// the same 64-cohort session in one process: the editor's run job window
// (frmProgress: the session copy, the worker, the timer, the per-thread
// rows, the output handed over) against knSessionRun (what tk-run does),
// taken in turn, each the fastest of its repetitions. The line printed at
// the end gives the ratio of the runner's time to the editor's (1 means the
// window adds nothing; the target 0.9 means it adds under 10 %).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchQtApp.h"
#include "core/KnException.h"
#include "forms/frmSession.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"
#include "tests/support/knEventLoop.h"
#include "ui/frmProgress.h"

namespace {

constexpr int kCohorts = 64;
// Both sides use this count: the runner gets it as an argument to Run, the editor through the core
// count set on the form's session.
constexpr int kThreads = 4;

void EnsureApplication() { tk_bench::EnsureQtApplication("editor_run_bench"); }

// The job both sides run, kept in one temporary directory. The runner loads the saved .kns file
// and the editor takes the form's own session, so a setting changed after SaveSession reaches the
// editor only.
struct Fixture {
  std::filesystem::path dir;
  std::string data, kns;
  knSilentPrompter prompter;
  std::unique_ptr<frmSession> form;

  Fixture() {
    char pattern[] = "/tmp/tk_editor_bench_XXXXXX";
    dir = mkdtemp(pattern);
    data = (dir / "d.csv").string();
    std::ofstream out(data);
    out << "Id,Year,Rate,SE\n";
    for (int c = 1; c <= kCohorts; ++c) {
      for (int y = 0; y < 30; ++y) {
        const double rate = 20.0 + c * 0.1 + (y < 11 ? 0.5 * y : 5.5 - 0.4 * (y - 11)) + 0.03 * ((y * 7 + c) % 11);
        out << c << "," << 1990 + y << "," << rate << ",0.3\n";
      }
    }
    // Closed before SetupSession is given the path, so that no rows are still waiting in the
    // stream's buffer.
    out.close();
    form = std::make_unique<frmSession>(prompter);
    frmSessionPreferences prefs;
    form->SetupSession(data, prefs);
    frmSessionControls& c = form->Controls();
    // Columns count from 0 in the order of the header: Id is 0, Year is 1 and Rate is 2.
    c.independent.selected = 1;
    form->InputFilePage().OnIndependentVariableChange();
    c.rate.selected = 2;
    form->GetSession().AddByVar(form->GetSession().GetVar(0));
    form->InputFilePage().LoadByControls();
    c.minKnots.text = "0";
    c.maxKnots.text = "3";
    c.permutations.text = "999";
    c.selPermutation.checked = true;
    for (frmControl* r : {&c.selDataDependent, &c.selBIC, &c.selBIC3, &c.selWBIC, &c.selModifiedBIC}) r->checked = false;
    c.ciEmpiricalQuantile.checked = false;
    c.ciParametric.checked = true;
    form->SetMaxKNSet(true);
    kns = (dir / "d.kns").string();
    form->SaveSession(kns);
    // Set after the save, so the .kns file is written without it. The runner is handed the same
    // count in TimeRunner.
    form->GetSession().SetNumCores(kThreads);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

double TimeRunner(const Fixture& f) {
  const std::string out = (f.dir / "runner.kno").string();
  // The clock covers loading the session from disk as well as the run, but not the removal of the
  // output below.
  const auto t0 = std::chrono::steady_clock::now();
  knRunInputCopy copy;
  auto session = knSessionRun::LoadSession(f.kns, copy, "bench");
  const knSessionRun::Outcome outcome = knSessionRun::Run(*session, copy, out, kThreads);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!outcome.finished) std::fprintf(stderr, "runner: the run did not finish\n");
  std::filesystem::remove(out);
  return s;
}

double TimeEditor(Fixture& f) {
  std::string output;
  const auto t0 = std::chrono::steady_clock::now();
  frmProgress window(f.prompter, false);
  window.SetSessionRunInfo("d.csv", "d.csv", 1);
  // The handler writes to a local variable by reference, so output has to be declared before the
  // window and outlive it. A name still empty after the wait means no output was handed over.
  window.SetOutputHandler([&output](const std::string& file, const std::string&) { output = file; });
  window.show();
  window.StartJob(f.form->GetSession());
  tktest::SleepUntil([&window] { return window.IsCompleted(); });
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (output.empty()) std::fprintf(stderr, "editor: the run did not finish\n");
  else std::filesystem::remove(output);
  return s;
}

// Kept outside the benchmark function because main prints them after it has returned. The large
// start value gives way to the first measured time.
double gRunner = 1e30, gEditor = 1e30;

void BM_EditorRunVsRunner(benchmark::State& state) {
  EnsureApplication();
  Fixture f;
  for (auto _ : state) {
    gRunner = std::min(gRunner, TimeRunner(f));
    gEditor = std::min(gEditor, TimeEditor(f));
  }
  state.counters["runner_s"] = gRunner;
  state.counters["editor_s"] = gEditor;
}
BENCHMARK(BM_EditorRunVsRunner)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runner over editor, so a slower window lowers the figure: 9 s against 10 s prints 0.900.
  std::printf("editor run vs tk-run: ratio %.3f (target 0.9)  [tk-run %.3f s, editor %.3f s, %d cohorts, %u cores]\n",
              gRunner / gEditor, gRunner, gEditor, kCohorts, std::thread::hardware_concurrency());
  return 0;
}
