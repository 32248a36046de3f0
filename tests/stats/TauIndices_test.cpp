/*
 * Checks the enumeration of trendknot placements against hand-written lists, a recursive brute
 * force and a second advance that works on plain arrays. A table holds one entry per grid point:
 * entry c is the lowest grid point the next trendknot may take once one sits at c.
 * getFirstTauIndices has to come first, because it fills the tau that getNextTauIndices then
 * advances in place until it returns false.
 */
#include "stats/TauIndices.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"

namespace {

using Placement = std::vector<int>;

kn::ColumnVector tableOf(const std::vector<int>& entries) {
  kn::ColumnVector t(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) t(static_cast<int>(i) + 1) = entries[i];
  return t;
}

Placement toPlacement(const kn::ColumnVector& tau) {
  Placement p;
  for (int i = 1; i <= tau.Nrows(); ++i) p.push_back(static_cast<int>(tau(i)));
  return p;
}

// Every placement written with a true result, in order.
std::vector<Placement> enumerate(int k, const std::vector<int>& table) {
  kn::ColumnVector next = tableOf(table);
  kn::ColumnVector tau(k);
  tau = 0.0;
  std::vector<Placement> all;
  if (!getFirstTauIndices(tau, next)) return all;
  all.push_back(toPlacement(tau));
  while (getNextTauIndices(tau, next)) {
    all.push_back(toPlacement(tau));
    if (all.size() > 100000) break;  // guards against an endless enumeration
  }
  return all;
}

// Brute force: every increasing k-tuple of 1..m with tau(j+1) >= next(tau(j)),
// in lexicographic order.
std::vector<Placement> bruteForce(int k, const std::vector<int>& table) {
  const int m = static_cast<int>(table.size());
  std::vector<Placement> all;
  Placement cur;
  std::function<void()> rec = [&] {
    // With k = 0 this holds at once, so the empty tuple is recorded once, just as enumerate
    // records one empty placement.
    if (static_cast<int>(cur.size()) == k) {
      all.push_back(cur);
      return;
    }
    // Keeps the tuple strictly increasing even where a table entry is c or lower, which the random
    // tables do produce.
    const int from = cur.empty() ? 1 : cur.back() + 1;
    for (int v = from; v <= m; ++v) {
      // The entry of grid point c is table[c - 1]. With {4, 5, 6, 7, 8, 9} a trendknot at 1 skips
      // 2 and 3, and one at 4 would need 7, past m = 6, so it gets no successor.
      if (!cur.empty() && v < table[cur.back() - 1]) continue;
      cur.push_back(v);
      rec();
      cur.pop_back();
    }
  };
  rec();
  return all;
}

TEST(TauIndices, TenDistinctXWithSpacingTwoGiveTheSixPlacementsInOrder) {
  // 10 distinct x, nEnd = 2, nBetween = 2, no mid points: 6 grid points.
  const std::vector<Placement> expected = {{1, 4}, {1, 5}, {1, 6}, {2, 5}, {2, 6}, {3, 6}};
  EXPECT_EQ(enumerate(2, {4, 5, 6, 7, 8, 9}), expected);
}

TEST(TauIndices, PredefinedGridAllowsNeighbouringTrendknots) {
  const std::vector<Placement> expected = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  EXPECT_EQ(enumerate(2, {2, 3, 4, 5}), expected);
}

TEST(TauIndices, NoTrendknotsGiveExactlyOneEmptyPlacement) {
  kn::ColumnVector next = tableOf({2, 3, 4});
  kn::ColumnVector tau(0);
  EXPECT_TRUE(getFirstTauIndices(tau, next));
  EXPECT_FALSE(getNextTauIndices(tau, next));
}

// A single trendknot has no predecessor, so the table excludes nothing, although its entries of 9
// lie past the 5 grid points.
TEST(TauIndices, OneTrendknotVisitsEveryGridPoint) {
  EXPECT_EQ(enumerate(1, {9, 9, 9, 9, 9}), (std::vector<Placement>{{1}, {2}, {3}, {4}, {5}}));
}

TEST(TauIndices, ImpossiblePlacementsReportFalseAndClipToTheGrid) {
  struct Case {
    const char* name;
    int k;
    std::vector<int> table;
    Placement afterFirst;
  };
  // afterFirst follows the table from 1 and caps each entry at the number of grid points. {3, 4,
  // 5, 6} gives 1, then 3, then 5 capped to 4; {5, 5, 5} gives 1, then 5 capped to 3.
  const Case cases[] = {
      {"empty table", 2, {}, {0, 0}},
      {"more trendknots than grid points", 4, {2, 3, 4}, {1, 2, 3, 3}},
      {"no trendknot may follow another", 2, {5, 5, 5}, {1, 3}},
      {"spacing leaves no room", 3, {3, 4, 5, 6}, {1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kn::ColumnVector next = tableOf(c.table);
    kn::ColumnVector tau(c.k);
    tau = 0.0;
    EXPECT_FALSE(getFirstTauIndices(tau, next));
    EXPECT_EQ(toPlacement(tau), c.afterFirst);
  }
}

TEST(TauIndices, EnumerationEqualsBruteForceOnRandomNonDecreasingTables) {
  ClassesRandomFuns::RandomZeroToOne random;
  random.setSeed(20261221u);
  for (int trial = 0; trial < 300; ++trial) {
    const int m = 1 + static_cast<int>(random.getRandom() * 9);  // 1..9 grid points
    const int k = static_cast<int>(random.getRandom() * 4);      // 0..3 trendknots
    std::vector<int> table(m);
    int level = 1;
    for (int c = 1; c <= m; ++c) {
      // Non-decreasing, from below c + 1 up to past the grid.
      level += static_cast<int>(random.getRandom() * 3);
      table[c - 1] = level;
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " m=" << m << " k=" << k);
    EXPECT_EQ(enumerate(k, table), bruteForce(k, table));
  }
}

TEST(TauIndices, PlainArrayAdvanceFollowsTheCheckedOneStepByStep) {
  // Tables of every shape, including decreasing ones and entries past the
  // grid: every step gives the same placement and result as the checked
  // enumeration (which the search kernels' references use).
  ClassesRandomFuns::RandomZeroToOne random;
  random.setSeed(20261227u);
  for (int trial = 0; trial < 400; ++trial) {
    const int m = 1 + static_cast<int>(random.getRandom() * 12);
    const int k = static_cast<int>(random.getRandom() * 6);
    std::vector<int> table(m);
    // Even trials draw entries just above c; odd trials draw from 1 to m + 3 in no order, which
    // brings in the decreasing tables.
    for (int c = 1; c <= m; ++c) table[c - 1] = trial % 2 == 0 ? c + 1 + static_cast<int>(random.getRandom() * 3)
                                                             : 1 + static_cast<int>(random.getRandom() * (m + 3));
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " m=" << m << " k=" << k);
    kn::ColumnVector next = tableOf(table);
    kn::ColumnVector tau(k);
    tau = 0.0;
    if (!getFirstTauIndices(tau, next)) continue;
    std::vector<double> plain(tau.data(), tau.data() + k);
    for (int step = 0; step < 5000; ++step) {
      const bool checked = getNextTauIndices(tau, next);
      // The results are compared before the loop may end, so both forms must run out at the same
      // step. What the arrays hold after a false result is not compared.
      ASSERT_EQ(advanceTauIndices(plain.data(), k, next.data(), m), checked) << "step " << step;
      if (!checked) break;
      ASSERT_EQ(plain, std::vector<double>(tau.data(), tau.data() + k)) << "step " << step;
    }
  }
}

// tau(1) = 1 still has room to move on this grid, so the false result comes from position 0 alone.
TEST(TauIndices, IncrementAtPositionZeroReportsExhaustion) {
  kn::ColumnVector next = tableOf({2, 3, 4});
  kn::ColumnVector tau(1);
  tau(1) = 1;
  EXPECT_FALSE(incrementTauIndexAt(tau, next, 0));
}

}  // namespace
