#include "input/TaskQueue.h"

#include <utility>

void TaskQueue::Enqueue(Task task) {
  if (!task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
}

bool TaskQueue::IsEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.empty();
}

std::size_t TaskQueue::GetSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

bool TaskQueue::TryPop(Task& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

void TaskQueue::Clear() {
  // The tasks are destroyed outside the lock: what they captured may take
  // locks of its own when it is destroyed.
  std::deque<Task> removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    removed.swap(tasks_);
  }
}
