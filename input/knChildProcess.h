#pragma once
// knChildProcess: runs a piece of work in a forked child process (Run), or a
// program of its own started afresh (Spawn), under a CPU-time, a wall-clock
// and an address-space limit and hands back the
// bytes the child wrote to its pipe. A fault inside a library that the work
// calls (a crash, a read outside a buffer, an endless loop, a runaway
// allocation) then ends only the child and never touches this process's
// memory; the caller sees it as a result that did not finish.
//
// The child runs the body with the pipe's write end and leaves with _exit
// (no exit handlers, no flushing of the parent's stdio buffers, no leak
// check); an exception out of the body ends it with exit code 125. Its
// standard error goes to /dev/null unless the debug sink is on. No core
// files are written.
//
// Thread safety: Run and Spawn may be called from any thread. Only the
// calling thread exists in a forked child, and locks that other threads held
// at the fork stay held there: a body uses memory, files and the library it
// isolates, starts no threads, and the wall-clock limit ends a child that
// blocks anyway. A process that may run threads (the windows) spawns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct knChildLimits {
  int32_t cpuSeconds = 60;
  int32_t wallSeconds = 120;
  // Address space the child may map beyond what it has at the fork (a
  // sanitizer build maps terabytes of shadow memory up front).
  int64_t addressSpaceBytes = int64_t(4) << 30;
  // The most output the parent takes; more ends the child.
  int64_t outputBytes = int64_t(1) << 30;
};

struct knChildResult {
  enum Status : int32_t {
    Finished = 0,       // exit code 0
    Failed = 1,         // another exit code (a sanitizer's report ends so)
    Crashed = 2,        // ended by a signal (SIGXCPU at the CPU limit)
    TimedOut = 3,       // killed at the wall-clock limit
    TooMuchOutput = 4,  // killed past outputBytes
    NotStarted = 5      // no pipe or no fork
  };
  Status status = NotStarted;
  int32_t exitCode = 0;  // Finished and Failed
  int32_t signal = 0;    // Crashed
  std::string output;    // what the child wrote (part of it unless Finished)

  // "exit code 3", "signal 11", "no answer within 120 s", ...
  std::string Describe(const knChildLimits& limits) const;
};

class knChildProcess {
 public:
  // body(fd) runs in the child and returns its exit code.
  static knChildResult Run(const std::function<int(int fd)>& body, const knChildLimits& limits);
  // Starts program (a path) afresh with args (posix_spawn: no fork of this
  // process, nothing of its threads' state in the child) and its standard
  // output as the pipe. Its first two arguments are the processor seconds
  // and the address-space bytes of limits, which the program applies with
  // ApplyLimits before its work; args follow. The wall-clock and output
  // limits are kept here, as for Run.
  static knChildResult Spawn(const std::string& program, const std::vector<std::string>& args,
                             const knChildLimits& limits);
  // In a child: no core files, at most limits.cpuSeconds of processor time
  // and limits.addressSpaceBytes beyond what it maps now.
  static void ApplyLimits(const knChildLimits& limits);
  // Writes all bytes to fd (retrying short writes); false when it cannot.
  static bool WriteAll(int fd, const char* data, size_t size);
};
