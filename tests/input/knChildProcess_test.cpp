#include "input/knChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

knChildLimits Quick() {
  knChildLimits limits;
  limits.cpuSeconds = 1;
  limits.wallSeconds = 30;
  limits.addressSpaceBytes = int64_t(64) << 20;
  limits.outputBytes = int64_t(1) << 20;
  return limits;
}

// What the child writes comes back whole, and its exit code with it.
TEST(knChildProcess, OutputAndExitCodeComeBack) {
  const knChildLimits limits = Quick();
  const std::string big(300000, 'x');  // more than one pipe buffer
  knChildResult r = knChildProcess::Run(
      [&](int fd) { return knChildProcess::WriteAll(fd, big.data(), big.size()) ? 0 : 9; }, limits);
  EXPECT_EQ(r.status, knChildResult::Finished);
  EXPECT_EQ(r.output, big);

  r = knChildProcess::Run([](int) { return 3; }, limits);
  EXPECT_EQ(r.status, knChildResult::Failed);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.Describe(limits), "exit code 3");

  r = knChildProcess::Run([](int) -> int { throw std::runtime_error("out of the body"); }, limits);
  EXPECT_EQ(r.status, knChildResult::Failed);
  EXPECT_EQ(r.exitCode, 125);
}

// A child that writes into memory it shares by name with the parent
// changes only its own copy.
TEST(knChildProcess, TheChildCannotTouchTheParentsMemory) {
  std::vector<int> data(1000, 7);
  const knChildResult r = knChildProcess::Run(
      [&](int) {
        std::memset(data.data(), 0, data.size() * sizeof(int));
        return 0;
      },
      Quick());
  EXPECT_EQ(r.status, knChildResult::Finished);
  EXPECT_EQ(data, std::vector<int>(1000, 7));
}

// Every way a child can go wrong ends it and is reported, never as
// finished. Under AddressSanitizer a fault in the child is its report and
// exit code 1 (Failed) instead of a signal (Crashed); both are accepted.
TEST(knChildProcess, FaultsAndOverrunsEndTheChild) {
  // The processor-time case gets a wall clock it cannot reach on a busy
  // machine, so that only its processor time ends it.
  knChildLimits cpuOnly = Quick();
  cpuOnly.wallSeconds = 120;
  knChildLimits shortWait = Quick();
  shortWait.wallSeconds = 1;
  struct Case {
    const char* name;
    std::function<int(int)> body;
    std::vector<knChildResult::Status> accepted;
    knChildLimits limits = Quick();
  };
  const std::vector<Case> cases = {
      {"segmentation fault",
       [](int) {
         ::raise(SIGSEGV);
         return 0;
       },
       {knChildResult::Crashed, knChildResult::Failed}},
      {"endless loop (processor time)",
       [](int) {
         volatile uint64_t spins = 0;
         for (;;) spins = spins + 1;
         return 0;
       },
       {knChildResult::Crashed},
       cpuOnly},
      {"blocked (wall clock)",
       [](int) {
         std::this_thread::sleep_for(std::chrono::seconds(30));
         return 0;
       },
       {knChildResult::TimedOut},
       shortWait},
      {"runaway allocation (address space)",
       [](int) {
         try {
           std::vector<char> block(size_t(512) << 20, 1);
           return block[12345] == 1 ? 0 : 2;
         } catch (const std::bad_alloc&) {
           return 8;
         }
       },
       // AddressSanitizer's allocator aborts on a refused block instead of
       // throwing.
       {knChildResult::Failed, knChildResult::Crashed}},
      {"too much output",
       [](int fd) {
         const std::string chunk(1 << 16, 'y');
         for (int i = 0; i < 100; ++i)
           if (!knChildProcess::WriteAll(fd, chunk.data(), chunk.size())) return 1;
         return 0;
       },
       {knChildResult::TooMuchOutput}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const knChildResult r = knChildProcess::Run(c.body, c.limits);
    bool expected = false;
    for (knChildResult::Status s : c.accepted) expected = expected || r.status == s;
    EXPECT_TRUE(expected) << r.Describe(c.limits);
  }
}

}  // namespace
