/*
 * Checks how the candidate trendknot positions are built from the x values of one or more groups,
 * and how many there are. The helper grid() sets the three spacing options and runs
 * prepare_GridPoints(), which fills the sorted distinct values, the grid and, for each grid point,
 * the 1-based position of the next admissible one. Options and x values must be in place before
 * that call. GridPointCount() is compared with a plain enumeration, independently of the grid
 * itself.
 */
#include "engine/regmodel/GridPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/KnException.h"

namespace {

kn::ColumnVector vec(std::initializer_list<double> v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  int32_t i = 0;
  for (double x : v) c.data()[i++] = x;
  return c;
}

std::vector<double> values(const kn::ColumnVector& c) { return std::vector<double>(c.data(), c.data() + c.Nrows()); }

// e is the number of distinct values kept back at each end, b the number required between two
// trendknots, and p the number of inner points per interval.
GridPoints grid(std::vector<kn::ColumnVector> groups, int32_t e, int32_t b, int32_t p) {
  GridPoints g;
  g.capcvX.initialize(static_cast<int32_t>(groups.size()), groups.data());
  g.cTrendKNActionOptions.lNEnd = e;
  g.cTrendKNActionOptions.lNBetwn = b;
  g.cTrendKNActionOptions.lNMidpt = p;
  g.prepare_GridPoints();
  return g;
}

kn::ColumnVector oneToTen() { return vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }

TEST(GridPoints, NoMidpointsGivesTheInnerDistinctValuesWithNextIndexThreeOn) {
  const GridPoints g = grid({oneToTen()}, 2, 2, 0);
  EXPECT_EQ(values(g.cvGrid), (std::vector<double>{3, 4, 5, 6, 7, 8}));
  // Grid point 3 is at position 1 and its next index is 4, which is the value 6: the two values 4
  // and 5 lie between, as lNBetwn asks. The last entries exceed the six grid positions, so nothing
  // can follow those points.
  EXPECT_EQ(values(g.cvGridIndex), (std::vector<double>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(values(g.cvDistinctX), values(oneToTen()));
}

TEST(GridPoints, OneMidpointGivesThirteenPointsFromTwoAndAHalf) {
  const GridPoints g = grid({oneToTen()}, 2, 2, 1);
  EXPECT_EQ(values(g.cvGrid),
            (std::vector<double>{2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5, 8, 8.5}));
  // Point 3 is at position 2 and leads to position 7, which is 5.5: with midpoints the next
  // trendknot may come right after the values 4 and 5, before 6.
  EXPECT_EQ(values(g.cvGridIndex), (std::vector<double>{5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15, 17, 17}));
}

TEST(GridPoints, PredefinedGridKeepsItsOrderAndNextIndexFollows) {
  GridPoints g;
  kn::ColumnVector x = oneToTen();
  g.capcvX.initialize(1, &x);
  // The spacing of 3 has no effect on a predefined grid: each next index is just the following
  // position.
  g.cTrendKNActionOptions.lNBetwn = 3;
  g.cTrendKNActionOptions.bUseTauPredefined = true;
  g.cTrendKNActionOptions.cvTauPredefined = vec({7, 3, 5});
  g.prepare_GridPoints();
  EXPECT_EQ(values(g.cvGrid), (std::vector<double>{7, 3, 5}));
  EXPECT_EQ(values(g.cvGridIndex), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(g.cvDistinctX.Nrows(), 10);
}

TEST(GridPoints, EqualValuesOfSeveralGroupsCountOnceButNearlyEqualTwice) {
  // The smallest double above 2, so a comparison with any tolerance would merge the two and leave
  // three distinct values.
  const double nudged = std::nextafter(2.0, 3.0);
  const GridPoints g = grid({vec({3, 1, 2}), vec({2, nudged, 1})}, 1, 1, 0);
  EXPECT_EQ(values(g.cvDistinctX), (std::vector<double>{1, 2, nudged, 3}));
}

TEST(GridPoints, TooFewDistinctValuesGiveAnEmptyGridOrOnlyMidpoints) {
  struct Case {
    int32_t m, e, p;
    std::vector<double> grid;
  };
  const Case cases[] = {
      {4, 2, 0, {}},          // m = 2e, no midpoints
      {4, 2, 2, {2 + 1.0 / 3, 2 + 2.0 / 3}},  // m = 2e: midpoints between d(e) and d(e+1)
      {3, 2, 5, {}},          // m < 2e
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m * 100 + c.e * 10 + c.p);
    kn::ColumnVector x(c.m);
    for (int32_t i = 1; i <= c.m; ++i) x(i) = i;
    const GridPoints g = grid({x}, c.e, 1, c.p);
    ASSERT_EQ(g.cvGrid.Nrows(), static_cast<int32_t>(c.grid.size()));
    for (size_t i = 0; i < c.grid.size(); ++i) EXPECT_DOUBLE_EQ(g.cvGrid.data()[i], c.grid[i]);
  }
}

TEST(GridPoints, NoValuesOrNoEndPointsRaiseTheIndexError) {
  GridPoints none;
  EXPECT_THROW(none.prepare_GridPoints(), KnException);
  EXPECT_EQ(none.cvGrid.Nrows(), 0);
  try {
    grid({oneToTen()}, 0, 1, 0);
    FAIL() << "lNEnd 0 must raise";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "GridPoints::prepare_GridPoints()");
  }
}

TEST(GridPoints, CopiesAreDeepAndIntegerAssignmentEmpties) {
  GridPoints a = grid({oneToTen()}, 2, 2, 0);
  GridPoints b(a);
  b.cvGrid(1) = -1;
  b.capcvX[0](1) = -1;
  EXPECT_EQ(a.cvGrid(1), 3.0);
  EXPECT_EQ(a.capcvX[0](1), 1.0);
  // Assigning 0 drops the groups and the grid, and the quantile type then reads "ZValue".
  a = 0;
  EXPECT_EQ(a.capcvX.Size.Dimension1, 0);
  EXPECT_EQ(a.cvGrid.Nrows(), 0);
  EXPECT_EQ(a.cTrendKNActionOptions.strQuantileType, "ZValue");
}

// The count of the grid search's points, against the points enumerated one
// by one: the interval starting at x_e without x_e itself, then every
// interval up to x_(n-e) with its nMid inner points.
TEST(GridPoints, GridPointCountMatchesTheEnumeratedPoints) {
  for (int64_t n = 0; n <= 12; ++n)
    for (int64_t e = 1; e <= 4; ++e)
      for (int64_t p = 0; p <= 3; ++p) {
        int64_t points = 0;
        // For n = 10, e = 2, p = 1, i runs from 2 to 8: seven intervals of two points, less x_2
        // itself, give the 13 points of the one-midpoint test. When n < 2e the loop does not run
        // and the count is 0.
        for (int64_t i = e; i <= n - e; ++i)
          for (int64_t j = i == e ? 1 : 0; j <= p; ++j) ++points;
        EXPECT_EQ(GridPointCount(n, e, p), points) << "n " << n << " e " << e << " p " << p;
      }
  EXPECT_EQ(GridPointCount(40000, 2, 32767), 32768LL * 39997 - 1);  // no 32-bit overflow
  EXPECT_EQ(GridPointCount(10, 2, -1), 0);
}

}  // namespace
