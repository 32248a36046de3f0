#pragma once
// The id of a process that is gone: a child that exited and was reaped
// (its id is free until the system hands it out again). -1 when no child
// could be started.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tktest {

inline pid_t DeadProcessId() {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(0);
  return waitpid(child, nullptr, 0) == child ? child : -1;
}

}  // namespace tktest
