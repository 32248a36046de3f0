/*
 * Checks the routines that permute or resample a vector, down to the exact number of draws they
 * take from the generator. Most tests give a second generator the same seed and compare the next
 * draw of both afterwards; one draw more or less would shift whatever is computed later from the
 * same stream. Position lists count from 1, like the vectors they point into. Known seeds pin
 * particular permutations, while sweeps over seeds and sizes check what must hold for any draw.
 */
#include "stats/ShufflesAndResampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"
#include "tests/stats/StatsTestVectors.h"

using ClassesRandomFuns::RandomZeroToOne;
using kn::ColumnVector;

namespace {

using statstest::cv;
using statstest::errorText;
using statstest::values;

RandomZeroToOne seeded(uint32_t seed) {
  RandomZeroToOne g;
  g.setSeed(seed);
  return g;
}

// True when `used` has consumed exactly `draws` draws more than `twin`:
// its next draw is the twin's (draws + 1)-th.
::testing::AssertionResult consumed(RandomZeroToOne used, RandomZeroToOne twin, int draws) {
  // Both generators are passed by value, so the draws made here do not move the caller's.
  for (int i = 0; i < draws; ++i) twin.getRandom();
  const double a = used.getRandom();
  const double b = twin.getRandom();
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the generator did not advance by exactly " << draws << " draws";
}

OneDimensionArray<OneDimensionArray<int32_t>> lists(const std::vector<std::vector<int32_t>>& v) {
  OneDimensionArray<OneDimensionArray<int32_t>> a(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a[static_cast<int32_t>(i)].initialize(static_cast<int32_t>(v[i].size()), v[i].data());
  return a;
}

}  // namespace

TEST(ShufflesAndResampling, RandomIntegerTruncatesOneScaledDraw) {
  struct Case {
    int32_t lo, hi;
  };
  const Case cases[] = {{1, 1}, {0, 0}, {1, 6}, {3, 4}, {0, 1000000}, {0, 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    RandomZeroToOne g = seeded(7160);
    RandomZeroToOne twin = seeded(7160);
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = getRandomInteger(g, c.lo, c.hi);
      const double u = twin.getRandom();
      // The width is computed in double because 2147483647 - 0 + 1 does not fit in 32 bits. For 1
      // to 6 a draw of 0.2426 gives 0.2426 * 6 + 1 = 2.46, hence 2. Draws stay below 1, which
      // keeps the result at or below hi.
      ASSERT_EQ(r, static_cast<int32_t>(u * (static_cast<double>(c.hi) - c.lo + 1.0) + c.lo));
      ASSERT_GE(r, c.lo);
      ASSERT_LE(r, c.hi);
    }
  }
}

TEST(ShufflesAndResampling, ShuffleCVOfKnownDrawsGivesTheKnownPermutation) {
  // First two draws of each seed (see RandomZeroToOne's tests):
  //   4357: 0.6676, 0.3691 -> j = 3 (swap 1,3), j = 2 (stay)
  //   7160: 0.2426, 0.4064 -> j = 1, j = 2 (unchanged)
  //   0:    0.1112, 0.8539 -> j = 1, j = 3 (swap 2,3)
  //   1:    0.8280, 0.9342 -> j = 3 (swap 1,3), j = 3 (swap 2,3)
  struct Case {
    uint32_t seed;
    std::vector<double> out;
  };
  // Step i exchanges entry i with entry j drawn from i to 3. For seed 4357, 0.6676 * 3 + 1 = 3.003
  // gives j = 3 and the order 30, 20, 10; then 0.3691 * 2 + 2 = 2.74 gives j = 2, which changes
  // nothing.
  const Case cases[] = {
      {4357, {30, 20, 10}}, {7160, {10, 20, 30}}, {0, {10, 30, 20}}, {1, {30, 10, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    RandomZeroToOne g = seeded(c.seed);
    ColumnVector x = cv({10, 20, 30});
    shuffleCV(g, x);
    EXPECT_EQ(values(x), c.out);
    EXPECT_TRUE(consumed(g, seeded(c.seed), 2));
  }
}

TEST(ShufflesAndResampling, ShuffleCVMakesNMinusOneDrawsAndKeepsTheValues) {
  for (int n : {0, 1, 2, 5, 50}) {
    SCOPED_TRACE(n);
    std::vector<double> in(n);
    for (int i = 0; i < n; ++i) in[i] = 1.5 * i - 7;
    RandomZeroToOne g = seeded(99);
    ColumnVector x = cv(in);
    shuffleCV(g, x);
    // The last entry has no later partner, so it costs no draw, and lengths 0 and 1 cost none at
    // all.
    EXPECT_TRUE(consumed(g, seeded(99), n >= 2 ? n - 1 : 0));
    std::vector<double> out = values(x);
    // The input rises steadily, so sorting the output must restore it if no value was lost or
    // doubled.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, in);
  }
}

TEST(ShufflesAndResampling, ShuffleAcrossGroupsExchangesOnlyTheSamePositionOfEachGroup) {
  const std::vector<double> in = {1, 2, 3, 4, 5};  // a, b, c, d, e
  const auto groups = lists({{1, 2, 3}, {4, 5}});
  // These flags collect outcomes over the seeds, so a shuffle that never swaps, or swaps every
  // time, also fails.
  bool swappedAD = false, swappedBE = false, keptAD = false;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    RandomZeroToOne g = seeded(seed);
    ColumnVector x = cv(in);
    shuffleAcrossGroups(g, x, groups);
    const std::vector<double> v = values(x);
    EXPECT_TRUE((v[0] == 1 && v[3] == 4) || (v[0] == 4 && v[3] == 1));
    EXPECT_TRUE((v[1] == 2 && v[4] == 5) || (v[1] == 5 && v[4] == 2));
    EXPECT_EQ(v[2], 3);  // beyond the shorter list
    // Each position shared by both lists costs one draw less than there are lists. The shorter
    // list has two positions, which makes 2 * (2 - 1) = 2 draws.
    EXPECT_TRUE(consumed(g, seeded(seed), 2));
    swappedAD |= v[0] == 4;
    keptAD |= v[0] == 1;
    swappedBE |= v[1] == 5;
  }
  EXPECT_TRUE(swappedAD && keptAD && swappedBE);

  // Seed 4357: first draw 0.6676 swaps a and d, second 0.3691 keeps b and e.
  RandomZeroToOne g = seeded(4357);
  ColumnVector x = cv(in);
  shuffleAcrossGroups(g, x, groups);
  EXPECT_EQ(values(x), (std::vector<double>{4, 2, 3, 1, 5}));
}

TEST(ShufflesAndResampling, ShuffleAcrossGroupsWithOneListDrawsNothing) {
  RandomZeroToOne g = seeded(5);
  ColumnVector x = cv({1, 2, 3});
  shuffleAcrossGroups(g, x, lists({{3, 1, 2}}));
  EXPECT_EQ(values(x), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(consumed(g, seeded(5), 0));
}

TEST(ShufflesAndResampling, ShuffleAcrossGroupsRefusesNoListsAndPositionsOutsideTheVector) {
  RandomZeroToOne g = seeded(5);
  ColumnVector x = cv({1, 2, 3});
  // The shortest list sets how many positions are shuffled, and without lists there is no minimum
  // to take, hence this message.
  EXPECT_EQ(errorText([&] { shuffleAcrossGroups(g, x, lists({})); }),
            "Minimum: index (1, 1) is outside the 0 x 1 matrix.");
  EXPECT_EQ(errorText([&] { shuffleAcrossGroups(g, x, lists({{1}, {4}})); }),
            "ColumnVector element: index (4, 1) is outside the 3 x 1 matrix.");
}

TEST(ShufflesAndResampling, ShuffleAcrossBlocksIsShuffleAcrossGroupsOfConsecutiveBlocks) {
  struct Case {
    int n;
    int32_t g;
    std::vector<std::vector<int32_t>> blocks;
  };
  // The block length is n / g in whole numbers, so 7 entries in 3 blocks give length 2.
  const Case cases[] = {
      {6, 3, {{1, 2}, {3, 4}, {5, 6}}},
      {7, 3, {{1, 2}, {3, 4}, {5, 6}}},  // entry 7 is left over and keeps its value
      {5, 1, {{1, 2, 3, 4, 5}}},
      {12, 4, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " g=" << c.g);
    std::vector<double> in(c.n);
    for (int i = 0; i < c.n; ++i) in[i] = 10.0 * (i + 1);
    for (uint32_t seed : {1u, 2u, 3u, 4357u}) {
      RandomZeroToOne gBlocks = seeded(seed);
      RandomZeroToOne gGroups = seeded(seed);
      ColumnVector xBlocks = cv(in);
      ColumnVector xGroups = cv(in);
      shuffleAcrossBlocks(gBlocks, xBlocks, c.g);
      shuffleAcrossGroups(gGroups, xGroups, lists(c.blocks));
      EXPECT_EQ(values(xBlocks), values(xGroups));
      // Equal next draws show that both forms used the same number of draws.
      EXPECT_EQ(gBlocks.getRandom(), gGroups.getRandom());
      if (c.n % c.g != 0) {
        EXPECT_EQ(xBlocks(c.n), in.back());
      }
    }
  }
}

TEST(ShufflesAndResampling, BlockCountBelowOneRaisesInsteadOfDividingByZero) {
  RandomZeroToOne g = seeded(5);
  ColumnVector x = cv({1, 2, 3});
  for (int32_t blocks : {0, -2}) {
    SCOPED_TRACE(blocks);
    EXPECT_THROW(shuffleAcrossBlocks(g, x, blocks), KnException);
  }
  // The check comes before any exchange, so the refused calls leave the vector as it was.
  EXPECT_EQ(values(x), (std::vector<double>{1, 2, 3}));
}

TEST(ShufflesAndResampling, ResampleDrawsEachEntryWithReplacement) {
  RandomZeroToOne one = seeded(3);
  const ColumnVector single = resampleWithReplacement(one, cv({7}));
  EXPECT_EQ(values(single), (std::vector<double>{7}));
  EXPECT_TRUE(consumed(one, seeded(3), 1));

  const std::vector<double> in = {1, 2, 3, 4, 5, 6, 7, 8};
  RandomZeroToOne g = seeded(4357);
  RandomZeroToOne twin = seeded(4357);
  const ColumnVector x = cv(in);
  const ColumnVector r = resampleWithReplacement(g, x);
  ASSERT_EQ(r.Nrows(), 8);
  // The draw times 8, cut to a whole number, runs from 0 to 7 and indexes the zero-based input
  // directly.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(r(i), in[static_cast<int>(twin.getRandom() * 8.0)]) << i;
  EXPECT_EQ(values(x), in);
  EXPECT_EQ(g.getRandom(), twin.getRandom());

  RandomZeroToOne e = seeded(3);
  EXPECT_EQ(resampleWithReplacement(e, ColumnVector()).Nrows(), 0);
  EXPECT_TRUE(consumed(e, seeded(3), 0));
}

namespace {

TEST(ShufflesAndResampling, ShuffleWithinGroupsIsFisherYatesOverEachGroupsPositions) {
  kn::ColumnVector x(7);
  for (int32_t i = 1; i <= 7; ++i) x(i) = i;
  // Group 1 at positions 5, 1, 3; group 2 at 2, 7, 4, 6.
  OneDimensionArray<OneDimensionArray<int32_t>> g(2);
  const int32_t p1[] = {5, 1, 3}, p2[] = {2, 7, 4, 6};
  g[0].initialize(3, p1);
  g[1].initialize(4, p2);
  ClassesRandomFuns::RandomZeroToOne gen, ref;
  gen.setSeed(11);
  ref.setSeed(11);
  shuffleWithinGroups(gen, x, g);
  // The reference: shuffleCV over each group's values in list order.
  for (int32_t gi = 0; gi < 2; ++gi) {
    const int32_t m = g[gi].Size.Dimension1;
    kn::ColumnVector v(m);
    // x(i) equals i, so the values of a group are its position list, and v can start from the list
    // itself.
    for (int32_t i = 0; i < m; ++i) v(i + 1) = g[gi][i];
    // One reference generator runs through both groups, so group 1 must take its two draws before
    // group 2 takes its three. Shuffling the groups in another order would give different results.
    shuffleCV(ref, v);
    for (int32_t i = 0; i < m; ++i) EXPECT_EQ(x(g[gi][i]), v(i + 1));
  }
  EXPECT_EQ(gen.getRandom(), ref.getRandom());
}

}  // namespace
