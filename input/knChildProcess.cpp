/*
 * Isolates work in a child process and turns the way it ended into a knChildResult. Run forks and
 * calls a function in the copy, Spawn starts a separate program; both give the child the write end
 * of a pipe and pass the read end to Collect. Collect closes that descriptor: it gathers output
 * until the pipe ends or a limit is passed, then waits for the child and derives the status. CPU
 * and address-space limits are set inside the child through ApplyLimits, while the parent enforces
 * the wall-clock and output limits.
 */
#include "input/knChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/KnDebugSink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the process has mapped now (first field of /proc/self/statm, in
// pages); 0 when it cannot be read.
uint64_t MappedBytes() {
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  // One byte stays free for the terminating zero that sscanf needs.
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long pages = 0;
  if (std::sscanf(text, "%llu", &pages) != 1) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void RunChild(const std::function<int(int)>& body, int fd, const knChildLimits& limits) {
  ::signal(SIGPIPE, SIG_DFL);
  if (!KnDebugSinkEnabled()) {
    // dup2 gives standard error its own descriptor without the close-on-exec flag.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
  }
  knChildProcess::ApplyLimits(limits);
  int code = 125;
  try {
    code = body(fd);
  } catch (...) {
    code = 125;
  }
  ::_exit(code);
}

// Reads the child's pipe until it ends, within the wall-clock and output
// limits, and waits for the child.
knChildResult Collect(pid_t pid, int readFd, const knChildLimits& limits);

}  // namespace

void knChildProcess::ApplyLimits(const knChildLimits& limits) {
  const rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  // The soft limit raises SIGXCPU, the hard limit one second later kills outright: with 60, a
  // child that survives the signal at 60 s is ended at 61 s.
  const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  const uint64_t mapped = MappedBytes();
  // The limit is a total, so what is already mapped has to be added: 200 MiB mapped and 4 GiB
  // allowed give 4296 MiB. When the mapped size is unknown (0), the limit stays unset, since the
  // bare allowance could lie below what the process already uses.
  if (mapped > 0) {
    const rlim_t space = static_cast<rlim_t>(mapped + static_cast<uint64_t>(limits.addressSpaceBytes));
    const rlimit as{space, space};
    ::setrlimit(RLIMIT_AS, &as);
  }
}

std::string knChildResult::Describe(const knChildLimits& limits) const {
  switch (status) {
    case Finished: return "finished";
    case Failed: return "exit code " + std::to_string(exitCode);
    case Crashed:
      return signal == SIGXCPU ? "more than " + std::to_string(limits.cpuSeconds) + " s of processor time"
                               : "signal " + std::to_string(signal);
    case TimedOut: return "no answer within " + std::to_string(limits.wallSeconds) + " s";
    case TooMuchOutput: return "more than " + std::to_string(limits.outputBytes) + " bytes of output";
    default: return "no child process could be started";
  }
}

// Advances through data as the kernel accepts it: of 100000 bytes, a write that takes 65536 leaves
// 34464 for the next pass. An interrupted write is repeated; a size of 0 succeeds without writing.
bool knChildProcess::WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

knChildResult knChildProcess::Run(const std::function<int(int fd)>& body, const knChildLimits& limits) {
  int fds[2];
  // A default knChildResult has the status NotStarted.
  if (::pipe2(fds, O_CLOEXEC) != 0) return knChildResult{};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return knChildResult{};
  }
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(body, fds[1], limits);
  }
  ::close(fds[1]);
  // The parent's copy of the write end must be closed by now; while it is open, the pipe would not
  // end when the child does.
  return Collect(pid, fds[0], limits);
}

knChildResult knChildProcess::Spawn(const std::string& program, const std::vector<std::string>& args,
                                    const knChildLimits& limits) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return knChildResult{};
  std::vector<std::string> words{program, std::to_string(limits.cpuSeconds), std::to_string(limits.addressSpaceBytes)};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until posix_spawn has
  // returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe becomes standard output (dup2 clears its close-on-exec flag).
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (!KnDebugSinkEnabled()) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Default signal handling and no blocked signals in the child (SIGPIPE
  // ends a child whose reader went away).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of setting errno.
  const int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (failed != 0) {
    ::close(fds[0]);
    return knChildResult{};
  }
  return Collect(pid, fds[0], limits);
}

namespace {

knChildResult Collect(pid_t pid, int readFd, const knChildLimits& limits) {
  knChildResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  auto remainingMs = [&] {
    // Measured afresh on each call, so interrupted polls do not extend the deadline; clamped at 0
    // because a negative timeout makes poll wait without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  };
  bool killed = false;
  char chunk[1 << 16];
  for (;;) {
    pollfd p{readFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.status = knChildResult::TimedOut;
      killed = true;
      break;
    }
    const ssize_t n = ::read(readFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Tested before the append, so output stays within outputBytes: with a limit of 100000 and
    // 65536 bytes held, a further 40000 are dropped and the child is killed.
    if (static_cast<int64_t>(result.output.size()) + n > limits.outputBytes) {
      result.status = knChildResult::TooMuchOutput;
      killed = true;
      break;
    }
    result.output.append(chunk, static_cast<size_t>(n));
  }
  ::close(readFd);

  // The child closes its pipe only by ending; one that outlives the
  // deadline anyway is killed.
  int status = 0;
  for (int waitedMs = 0;; ++waitedMs) {
    if (killed) ::kill(pid, SIGKILL);
    // After SIGKILL the wait may block, as the child is sure to end; otherwise it polls, so that
    // the deadline can still be checked.
    const pid_t got = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno == ECHILD && !killed) {
      // Reaped elsewhere (SIGCHLD ignored): the exit status is gone; the
      // caller's check of the output decides.
      result.status = knChildResult::Finished;
      return result;
    }
    if (got < 0 && errno != EINTR) return result;
    if (!killed && remainingMs() == 0) {
      result.status = knChildResult::TimedOut;
      killed = true;
      continue;
    }
    // Counts passes: the first ten sleep 1 ms to catch a quick exit, later ones 10 ms.
    if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(waitedMs < 10 ? 1 : 10));
  }
  // Keeps TimedOut or TooMuchOutput; the wait status would only show the parent's own SIGKILL as a
  // crash.
  if (killed) return result;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    result.status = result.exitCode == 0 ? knChildResult::Finished : knChildResult::Failed;
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.status = knChildResult::Crashed;
  } else {
    result.status = knChildResult::Failed;
  }
  return result;
}

}  // namespace
