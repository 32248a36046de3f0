#pragma once
// TaskQueue: the queue of tasks inside a worker pool: callables taking no
// argument and returning nothing, taken first in, first out. Every operation
// holds the queue's one plain mutex for its whole duration; a task is never
// run under it.
//
// Ownership: owns the queued tasks (and what they captured) until a worker
// takes them out or Clear destroys them.
// Thread safety: every member may be called from any thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class TaskQueue {
 public:
  using Task = std::function<void()>;

  TaskQueue() = default;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Appends the task at the back (an empty task is not queued).
  void Enqueue(Task task);
  bool IsEmpty() const;
  std::size_t GetSize() const;
  // Moves the front task into task and removes it; false when the queue is
  // empty (task is left as it was).
  bool TryPop(Task& task);
  // Removes and destroys every queued task.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
};
