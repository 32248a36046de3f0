/*
 * Runs queued tasks on several threads and blocks the caller of Start until all of them have
 * ended. Every worker goes through WorkerLoop: it drains the queue in RunTasks, counts itself out
 * through inQueue_, then helps on the assist board until that is closed. The stop flag is raised
 * both by an empty queue and by a task error, so HasTaskError is what tells the two apart.
 */
#include "input/WorkerThreadPool.h"

#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include "core/KnCurrentException.h"

namespace {

constexpr const char* kClass = "WorkerThreadPool";

}  // namespace

WorkerThreadPool::WorkerThreadPool() : stop_(false), inQueue_(0), hasTaskError_(false) {}

WorkerThreadPool::~WorkerThreadPool() { Shutdown(); }

void WorkerThreadPool::AddTask(TaskQueue::Task task) { queue_.Enqueue(std::move(task)); }

int16_t WorkerThreadPool::ThreadCount(int16_t requested, unsigned int hardwareThreads) {
  constexpr unsigned int kMax = static_cast<unsigned int>(std::numeric_limits<int16_t>::max());
  // Capped at 32767 before narrowing, so a large count cannot turn negative. Requesting 4 of 8
  // gives 4, 9999 of 8 gives 8, and 0 of 0 gives 1.
  const int16_t hardware = static_cast<int16_t>(hardwareThreads > kMax ? kMax : hardwareThreads);
  const int16_t count = (requested > 0 && requested < hardware) ? requested : hardware;
  return count > 0 ? count : 1;
}

void WorkerThreadPool::Start(int16_t requested) {
  stop_.exchange(false);
  const int16_t count = ThreadCount(requested, std::thread::hardware_concurrency());
  threads_.clear();
  threads_.reserve(static_cast<size_t>(count));
  board_ = std::make_unique<KnAssistBoard>();
  // Set to the full count before any thread starts; counting up one by one could let a quick first
  // worker reach zero and close the board too early.
  inQueue_.store(count);
  try {
    for (int16_t i = 0; i < count; ++i) threads_.emplace_back([this] { WorkerLoop(); });
  } catch (...) {
    // The threads already running must not outlive the pool's caller.
    stop_.exchange(true);
    // Workers that never started cannot count themselves out, so the board is closed here;
    // otherwise the joins below could wait on helpers forever.
    board_->Close();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    throw;
  }
  for (std::thread& t : threads_) t.join();
}

void WorkerThreadPool::WorkerLoop() {
  KnAssistBoard::Scope scope(board_.get());
  RunTasks();
  // The last worker out of the queue ends the helping.
  if (inQueue_.fetch_sub(1) == 1) board_->Close();
  board_->Help();
}

void WorkerThreadPool::RunTasks() {
  for (;;) {
    if (stop_.load()) return;
    if (queue_.GetSize() == 0) {
      stop_.exchange(true);
      continue;
    }
    TaskQueue::Task task;
    // Another worker may have emptied the queue since the size test, as the lock is released
    // between the two calls.
    if (!queue_.TryPop(task)) {
      std::this_thread::yield();
      continue;
    }
    try {
      task();
    } catch (...) {
      // Nothing may leave the thread: keep the first error and stop.
      KnException error = KnCurrentException(kClass);
      {
        std::lock_guard<std::mutex> lock(errorMutex_);
        if (!hasTaskError_) {
          taskError_ = error;
          hasTaskError_ = true;
        }
      }
      stop_.exchange(true);
    }
  }
}

bool WorkerThreadPool::Poll() {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return stop_.load();
}

void WorkerThreadPool::Shutdown() {
  stop_.exchange(true);
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  queue_.Clear();
}

bool WorkerThreadPool::HasTaskError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return hasTaskError_;
}

KnException WorkerThreadPool::GetTaskError() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return taskError_;
}
