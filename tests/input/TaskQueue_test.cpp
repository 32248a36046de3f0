/*
 * Checks that a task queue hands tasks out in the order they were added, ignores empty ones, and
 * lets go of what queued tasks captured when it is cleared.
 */
#include "input/TaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(TaskQueue, TasksComeOutFirstInFirstOut) {
  TaskQueue queue;
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) queue.Enqueue([&ran, i] { ran.push_back(i); });
  queue.Enqueue(TaskQueue::Task());  // an empty task is not queued
  EXPECT_EQ(queue.GetSize(), 3u);
  TaskQueue::Task task;
  while (queue.TryPop(task)) task();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_FALSE(queue.TryPop(task));
}

TEST(TaskQueue, ClearDestroysTheQueuedTasks) {
  TaskQueue queue;
  auto captured = std::make_shared<int>(7);
  queue.Enqueue([captured] {});
  // One count is the local pointer, the other the copy inside the queued lambda.
  EXPECT_EQ(captured.use_count(), 2);
  queue.Clear();
  EXPECT_TRUE(queue.IsEmpty());
  EXPECT_EQ(captured.use_count(), 1);
}

}  // namespace
