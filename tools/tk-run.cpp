// tk-run INPUT [-o OUTPUT] [--threads N] [--quiet]: runs the analysis of a
// session or dictionary into an output file (see TkRun). Ctrl-C cancels the
// run; the exit status is then 130.

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/TkRun.h"

namespace {

std::atomic<bool> gCancel{false};

extern "C" void OnInterrupt(int) { gCancel.store(true); }

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores a lock-free flag");
  std::signal(SIGINT, OnInterrupt);
  std::vector<std::string> args(argv + 1, argv + argc);
  return TkRun::Main(args, std::cerr, &gCancel, &std::cout);
}
