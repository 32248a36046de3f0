/*
 * Exercises a registry that files knCalcDataHandler pointers under text keys made of run id and
 * cohort index, so that one thread can wait for what another inserts. Ownership shapes the tests:
 * Erase takes the key out and leaves the holder alive, so holders on the stack are erased before
 * they die, while DeleteRun is given holders made with new. Null means absent for both Find and
 * WaitFor.
 */
#include "input/ResultRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "results/knCalcDataHandler.h"

namespace {

TEST(ResultRegistry, KeysAreRunIdDotCohortIndex) {
  EXPECT_STREQ(ResultRegistry::MakeKey(17, 0).GetCString(), "17.0");
  EXPECT_STREQ(ResultRegistry::MakeKey(17, 1).GetCString(), "17.1");
  // The run id is above 2147483647, so it must be printed as unsigned, while the cohort index
  // keeps its sign.
  EXPECT_STREQ(ResultRegistry::MakeKey(4000000001u, -3).GetCString(), "4000000001.-3");
}

TEST(ResultRegistry, DuplicateKeyIsRefusedAndTheFirstHolderStays) {
  ResultRegistry registry;
  knCalcDataHandler first(0);
  knCalcDataHandler second(0);
  const KnString key = ResultRegistry::MakeKey(5, 0);
  EXPECT_TRUE(registry.Insert(key, &first));
  EXPECT_FALSE(registry.Insert(key, &second));
  // A null holder is refused even under a free key, since Find uses null for a missing one.
  EXPECT_FALSE(registry.Insert(ResultRegistry::MakeKey(5, 1), nullptr));
  EXPECT_EQ(registry.Find(key), &first);
  EXPECT_EQ(registry.GetNumEntries(), 1);
  // The registry is destroyed after the holders declared below it, so the key is taken out first.
  registry.Erase(key);
}

TEST(ResultRegistry, FindAfterEraseGivesNullAndTheHolderLives) {
  ResultRegistry registry;
  knCalcDataHandler holder(3);
  const KnString key = ResultRegistry::MakeKey(9, 3);
  EXPECT_EQ(registry.Find(key), nullptr);
  ASSERT_TRUE(registry.Insert(key, &holder));
  registry.Erase(key);
  EXPECT_EQ(registry.Find(key), nullptr);
  EXPECT_EQ(holder.GetCohortIndex(), 3);
  registry.Erase(key);  // erasing a missing key is harmless
}

TEST(ResultRegistry, DeleteRunRemovesOnlyThatRunsHolders) {
  ResultRegistry registry;
  // Runs 1 and 11 share the leading digit: only "1." keys belong to run 1.
  registry.Insert(ResultRegistry::MakeKey(1, 0), new knCalcDataHandler(0));
  registry.Insert(ResultRegistry::MakeKey(1, 7), new knCalcDataHandler(7));
  registry.Insert(ResultRegistry::MakeKey(11, 0), new knCalcDataHandler(0));
  registry.Insert(ResultRegistry::MakeKey(2, 0), new knCalcDataHandler(0));
  EXPECT_EQ(registry.DeleteRun(1), 2);
  EXPECT_EQ(registry.Find(ResultRegistry::MakeKey(1, 0)), nullptr);
  EXPECT_NE(registry.Find(ResultRegistry::MakeKey(11, 0)), nullptr);
  EXPECT_NE(registry.Find(ResultRegistry::MakeKey(2, 0)), nullptr);
  EXPECT_EQ(registry.DeleteRun(1), 0);
  EXPECT_EQ(registry.DeleteRun(11), 1);
  EXPECT_EQ(registry.DeleteRun(2), 1);
  EXPECT_EQ(registry.GetNumEntries(), 0);
}

TEST(ResultRegistry, WaitForWakesOnInsertAndReturnsNullOnCancel) {
  ResultRegistry registry;
  knCalcDataHandler holder(0);
  const KnString key = ResultRegistry::MakeKey(3, 0);
  std::thread inserter([&] { registry.Insert(key, &holder); });
  // A long slice: only the insert's signal can end the wait early.
  EXPECT_EQ(registry.WaitFor(key, [] { return false; }, std::chrono::milliseconds(60000)), &holder);
  inserter.join();
  registry.Erase(key);

  // The canceller sets a flag and signals nothing to the registry; the wait notices by asking the
  // predicate again after a 5 ms slice.
  std::atomic<bool> cancelled{false};
  std::thread canceller([&] { cancelled.store(true); });
  EXPECT_EQ(registry.WaitFor(ResultRegistry::MakeKey(3, 1), [&] { return cancelled.load(); },
                             std::chrono::milliseconds(5)),
            nullptr);
  canceller.join();
}

}  // namespace
