// Start-up of the program to its first frame shown (offscreen), against an
// empty Qt application that shows one window, started the same way in the
// same run. Each iteration starts the process, reads its standard error up
// to the line "Frame shown:" and ends it. The program starts with the
// preferences of a returning user who turned the start-up notices off (the
// splash screen alone waits 4 s, and the tips and welcome dialogs wait for
// a click before the first frame shows).
//
//   build/release/bench/startup_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Starts the program and returns when it said its frame is shown.
void StartUntilShown(const char* program, benchmark::State& state, const char* argument = nullptr) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFd[1]);
  if (spawned != 0) {
    close(pipeFd[0]);
    state.SkipWithError("the program could not be started");
    return;
  }
  std::string seen;
  char buffer[4096];
  ssize_t n = 0;
  while (seen.find("Frame shown:") == std::string::npos && (n = read(pipeFd[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  close(pipeFd[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (seen.find("Frame shown:") == std::string::npos) state.SkipWithError("no frame was shown");
}

void Environment() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string folder = std::filesystem::temp_directory_path() / ("startup_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The program adds every other key with its default.
  std::ofstream(std::filesystem::path(folder) / "Settings.ini")
      << "[Nag Options]\nSplashscreen=false\nDefault Font=false\nNew Features 4910=false\nKN Tips=false\n"
         "[UserData]\nWelcome To Trendknot Shown#=100\n";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TRENDKNOT_DEBUG", "1", 1);
  setenv("TRENDKNOT_CONFIG_DIR", folder.c_str(), 1);
  setenv("TRENDKNOT_DATA_DIR", folder.c_str(), 1);
  setenv("TRENDKNOT_INSTANCE_NAME", ("startup_bench." + std::to_string(getpid())).c_str(), 1);
}

void BM_EmptyQApplicationStart(benchmark::State& state) {
  Environment();
  for (auto _ : state) StartUntilShown(TK_EMPTY_QT_START, state);
}
BENCHMARK(BM_EmptyQApplicationStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with one line of text laid out and drawn (the fonts loaded).
void BM_TextQApplicationStart(benchmark::State& state) {
  Environment();
  for (auto _ : state) StartUntilShown(TK_EMPTY_QT_START, state, "--text");
}
BENCHMARK(BM_TextQApplicationStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrendknotStartToFirstFrame(benchmark::State& state) {
  Environment();
  for (auto _ : state) StartUntilShown(TK_TRENDKNOT_BINARY, state);
}
BENCHMARK(BM_TrendknotStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
