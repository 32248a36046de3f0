#pragma once
// WorkerThreadPool: a fixed set of worker threads that drain a queue of
// tasks, used by a run to fit its cohorts on several threads. The run queues
// every task first, then calls Start, which returns when the queue is empty
// and every worker has ended; Poll and Shutdown follow. Nothing is queued
// after Start, so no task is left unrun.
//
// Each worker, until it returns: stop flag set: return; queue empty: set the
// stop flag and return; otherwise take the front task (yielding when another
// worker took it first) and run it outside every pool lock.
//
// A worker whose queue is empty helps the tasks still running: until the
// last worker has left the queue, it waits on the pool's assist board and
// runs chunks that running tasks share there (KnAssistBoard; each worker
// thread has the board as its current one). With fewer cohorts than
// workers the idle workers so take response columns of the running
// cohorts' searches.
//
// A task is expected to catch its own errors. One that lets an exception of
// any type escape does not end the process: the worker stores it as the
// pool's task error (the first one is kept, as a KnException, see
// KnCurrentException) and sets the stop flag, so the remaining tasks are not
// started and the caller can fail the run.
//
// Ownership: owns its queue and threads; created and deleted by the run.
// Thread safety: AddTask, Start, Poll and Shutdown are called by the one
// thread that runs the pool; GetTaskError after Start has returned.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "input/TaskQueue.h"

class WorkerThreadPool {
 public:
  WorkerThreadPool();
  WorkerThreadPool(const WorkerThreadPool&) = delete;
  WorkerThreadPool& operator=(const WorkerThreadPool&) = delete;
  // Shutdown.
  ~WorkerThreadPool();

  void AddTask(TaskQueue::Task task);
  // Clears the stop flag, starts ThreadCount(requested, hardware threads)
  // workers and joins them all. When a thread cannot be created, the stop
  // flag is set, the threads already started are joined and the system
  // error (resource unavailable) is raised.
  void Start(int16_t requested);
  // Sleeps 200 ms, then returns the stop flag.
  bool Poll();
  // Sets the stop flag, joins every joinable thread and clears the queue.
  void Shutdown();

  // Workers for a requested count: the smaller of requested and the
  // hardware threads when requested > 0, else the hardware threads; at
  // least 1 (the hardware may report 0), compared as 16-bit numbers.
  static int16_t ThreadCount(int16_t requested, unsigned int hardwareThreads);
  // Workers started by the last Start.
  int32_t GetNumStartedThreads() const { return static_cast<int32_t>(threads_.size()); }
  bool HasTaskError() const;
  // The first exception that escaped a task; empty message when none.
  KnException GetTaskError() const;

 private:
  void WorkerLoop();
  void RunTasks();

  std::atomic<bool> stop_;
  std::unique_ptr<KnAssistBoard> board_;  // of the current Start
  std::atomic<int32_t> inQueue_;          // workers still taking tasks
  TaskQueue queue_;
  std::vector<std::thread> threads_;
  mutable std::mutex errorMutex_;
  bool hasTaskError_;
  KnException taskError_;
};
