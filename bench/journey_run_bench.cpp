// The run step of the user's journey against the command-line runner on the
// same session (the bundled sample), in one process, taken in turn, each the
// fastest of its repetitions. The journey's step: the real shell with the
// sample's session frame, a click on Execute Silent (Execute without its
// questions), until the output frame of the run is open (the run job window,
// the worker, the output handed over, the output window built). The
// runner's: knSessionRun loading the same dictionary and running it (what
// tk-run does). Both on the same number of threads. The line printed at the
// end gives the runner's time over the journey's (target 0.9: the windows add
// under 10 %).
//
//   build/release/bench/journey_run_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchQtApp.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knStartPlan.h"
#include "forms/knStartupDialogs.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"
#include "ui/knShellApplication.h"
#include "tests/support/knEventLoop.h"
#include "tests/support/knShellFrames.h"
#include "ui/knStartFrame.h"

#ifndef TK_SOURCE_DIR
#define TK_SOURCE_DIR "."
#endif

namespace {

namespace fs = std::filesystem;
using tktest::FrameOf;
using tktest::RibbonTool;
constexpr int kThreads = 4;

// Closing an unsaved output asks to save it: No.
class NoSavePrompter : public knSilentPrompter {
 public:
  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon icon) override {
    const knAnswer answer = knSilentPrompter::Message(text, caption, buttons, icon);
    return answer == knAnswer::Yes ? knAnswer::No : answer;
  }
};

struct Fixture {
  fs::path dir;
  std::string ini;
  Fixture() {
    char pattern[] = "/tmp/tk_journey_bench_XXXXXX";
    dir = mkdtemp(pattern);
    for (const char* name : {"sample.ini", "sample.txt"})
      fs::copy_file(fs::path(TK_SOURCE_DIR) / "samples" / name, dir / name);
    ini = (dir / "sample.ini").string();
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "config" / "Settings.ini")
        << "[Nag Options]\nSplashscreen=false\nNew Features 4910=false\nKN Tips=false\n"
           "[UserData]\nWelcome To Trendknot Shown#=99\nNumber of Threads=" << kThreads << "\n";
    setenv("TRENDKNOT_CONFIG_DIR", (dir / "config").c_str(), 1);
    knRegistry::SetFolders(KnString((dir / "config").c_str()), KnString((dir / "data").c_str()));
  }
  ~Fixture() {
    knRegistry::SetFolders(KnString(""), KnString(""));
    unsetenv("TRENDKNOT_CONFIG_DIR");
    fs::remove_all(dir);
  }
};

double TimeRunner(const Fixture& f) {
  const std::string out = (f.dir / "runner.kno").string();
  const auto t0 = std::chrono::steady_clock::now();
  knRunInputCopy copy;
  auto session = knSessionRun::LoadSession(f.ini, copy, "bench");
  const knSessionRun::Outcome outcome = knSessionRun::Run(*session, copy, out, kThreads);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!outcome.finished) std::fprintf(stderr, "runner: the run did not finish\n");
  fs::remove(out);
  return s;
}

// One run from the session frame's Execute Silent to the open output frame;
// the output frame is closed again (outside the time).
double gRunEnded = 1e30;  // the journey's part up to the run's end (its output written)

double TimeJourney(knMainController& main, knDocumentHost& host, QToolButton& execute) {
  const auto t0 = std::chrono::steady_clock::now();
  execute.click();
  double ended = -1;
  // Event by event as the program's loop goes, noting when the run ended.
  tktest::SleepUntil([&] {
    if (ended < 0 && host.GetRunState() != knRunState::Running)
      ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return FrameOf(main, knStartType::OutputOfRun) != nullptr;
  });
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ended >= 0) gRunEnded = std::min(gRunEnded, ended);
  knStartFrame* output = FrameOf(main, knStartType::OutputOfRun);
  output->Close();
  tktest::WaitFor([&] { return FrameOf(main, knStartType::OutputOfRun) == nullptr; });
  return s;
}

double gRunner = 1e30, gJourney = 1e30;

void BM_JourneyRunVsRunner(benchmark::State& state) {
  tk_bench::EnsureQtApplication("journey_run_bench");
  Fixture f;
  tktest::QuietPresenter presenter;
  NoSavePrompter prompter;
  knShellApplication shell;
  shell.SetStartupPresenter(&presenter);
  shell.SetPrompter(&prompter);
  if (!shell.Start(knStartPlan::FromArguments({}), nullptr)) {
    state.SkipWithError("the shell did not start");
    return;
  }
  knMainController& main = shell.GetController();
  // What the start page's Open does with the chosen file.
  main.OpenTrendknotFile(f.ini, {});
  knStartFrame* session = FrameOf(main, knStartType::SessionFromFile);
  QToolButton* execute = session != nullptr ? RibbonTool(*session, "Execute Silent") : nullptr;
  if (execute == nullptr) {
    state.SkipWithError("no session frame with Execute Silent");
    return;
  }
  for (auto _ : state) {
    gRunner = std::min(gRunner, TimeRunner(f));
    gJourney = std::min(gJourney, TimeJourney(main, *session->GetHost(), *execute));
  }
  state.counters["runner_s"] = gRunner;
  state.counters["journey_s"] = gJourney;
  state.counters["run_ended_s"] = gRunEnded;
  const auto frames = main.GetOpenFilesVector();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) it->theStartForm->Close();
  tktest::WaitFor([&] { return main.GetOpenFilesVector().empty(); });
}
BENCHMARK(BM_JourneyRunVsRunner)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("journey run vs tk-run: ratio %.3f (target 0.9)  [tk-run %.3f s, journey %.3f s, %d threads, %u cores]\n",
              gRunner / gJourney, gRunner, gJourney, kThreads, std::thread::hardware_concurrency());
  return 0;
}
