// tk-run INPUT [-o OUTPUT] [--threads N] [--quiet]: runs the analysis of a
// session or dictionary into an output file (see TkRun). Ctrl-C, SIGTERM and
// SIGHUP cancel the run (its temporary files go); the exit status is then
// 130. At start the temporary files of earlier processes that were killed
// are removed.

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "core/KnTemporaryFile.h"
#include "tools/TkRun.h"

namespace {

std::atomic<bool> gCancel{false};

extern "C" void OnInterrupt(int) { gCancel.store(true); }

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores a lock-free flag");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, OnInterrupt);
  KnTemporaryFile::RemoveStale();
  std::vector<std::string> args(argv + 1, argv + argc);
  return TkRun::Main(args, std::cerr, &gCancel, &std::cout);
}
