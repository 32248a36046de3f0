/*
 * Runs the sorts, the median, the extremes, the standard deviation and the sum of running minima
 * on small inputs and compares the results with literals, or, for the pair sort, with the standard
 * library's heap sort. Inputs go from std::vector into the matrix types through cv and longs, and
 * results come back through values and longValues, so whole sequences can be compared at once.
 * Comparisons are exact except for the standard deviation. Empty input is tried in many tests
 * because its result differs from function to function.
 */
#include "stats/SortingAndSummaryStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"
#include "support/TkTestSupport.h"
#include "tests/stats/StatsTestVectors.h"

using kn::ColumnVector;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

using statstest::cv;
using statstest::errorText;
using statstest::values;

OneDimensionArray<int32_t> longs(const std::vector<int32_t>& v) {
  return OneDimensionArray<int32_t>(static_cast<int32_t>(v.size()), v.data());
}

// The range runs from Pointer to Pointer + Dimension1, so an array of size 0 gives an empty
// vector.
std::vector<int32_t> longValues(const OneDimensionArray<int32_t>& a) {
  return std::vector<int32_t>(a.Pointer, a.Pointer + a.Size.Dimension1);
}

}  // namespace

// The tie order is part of the contract: it is the order of the heap sort
// the pair sort is built on (hole to the bottom, taking the right child
// unless it is smaller, then back up). libstdc++'s make_heap + sort_heap is
// that same procedure, so it serves as the independent reference.
TEST(SortingAndSummaryStatistics, PairSortKeepsTheHeapSortOrderOfTies) {
  ClassesRandomFuns::RandomZeroToOne gen;
  // The fixed seed makes each run sort the same data, so a failure traced by n and rep can be
  // repeated.
  gen.setSeed(20240);
  // Sizes 0 and 1 leave nothing to sort; even and odd sizes differ in the heap's last parent,
  // which has one child or two.
  for (int n = 0; n <= 40; ++n) {
    for (int rep = 0; rep < 5; ++rep) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " rep=" << rep);
      OneDimensionArray<IndexedValues> pairs(n);
      std::vector<IndexedValues> ref(n);
      for (int i = 0; i < n; ++i) {
        pairs[i].lIndex = i;
        pairs[i].dValue = std::floor(gen.getRandom() * 4.0);  // many ties
        ref[i] = pairs[i];
      }
      // Only dValue is compared, so lIndex has no say in the order and shows afterwards which of
      // the tied elements landed where.
      const auto less = [](const IndexedValues& a, const IndexedValues& b) { return a.dValue < b.dValue; };
      std::make_heap(ref.begin(), ref.end(), less);
      std::sort_heap(ref.begin(), ref.end(), less);
      sortPairsByValue(pairs);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(pairs[i].dValue, ref[i].dValue) << "position " << i;
        ASSERT_EQ(pairs[i].lIndex, ref[i].lIndex) << "position " << i;
      }
    }
  }
}

TEST(SortingAndSummaryStatistics, PairSortOfEqualValuesIsNotAStableSort) {
  struct Case {
    std::vector<double> in;
    // Original 0-based positions in sorted order. For {2, 1, 1} the 2 leaves the root for the last
    // place, the 1 from position 2 sinks below the 1 from position 1, and that one is taken out
    // next, giving 2, 1, 0. A stable sort would give 1, 2, 0.
    std::vector<int32_t> indexOrder;
  };
  const Case cases[] = {
      {{2, 1, 1}, {2, 1, 0}},
      {{1, 1, 1, 1}, {1, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    const int32_t n = static_cast<int32_t>(c.in.size());
    OneDimensionArray<IndexedValues> pairs(n);
    for (int32_t i = 0; i < n; ++i) {
      pairs[i].lIndex = i;
      pairs[i].dValue = c.in[i];
    }
    sortPairsByValue(pairs);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(pairs[i].lIndex, c.indexOrder[i]) << "position " << i;
  }
}

TEST(SortingAndSummaryStatistics, SortCVSortsInPlace) {
  struct Case {
    std::vector<double> in, out;
  };
  // The long row has both infinities, which must end up at the two ends, and repeated values,
  // which must all survive.
  const Case cases[] = {
      {{3, 1, 2}, {1, 2, 3}},
      {{}, {}},
      {{5}, {5}},
      {{2, -1, 2, -kInf, 0.5, kInf, -1}, {-kInf, -1, -1, 0.5, 2, 2, kInf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    ColumnVector x = cv(c.in);
    sortCV(x);
    EXPECT_EQ(values(x), c.out);
  }
}

TEST(SortingAndSummaryStatistics, LongArraySortsCopyOrSortInPlace) {
  // The two int32_t limits are included because a comparison by subtraction would overflow on
  // them.
  const std::vector<int32_t> in = {7, std::numeric_limits<int32_t>::min(), -3, 7,
                                   std::numeric_limits<int32_t>::max(), 0};
  const std::vector<int32_t> sorted = {std::numeric_limits<int32_t>::min(), -3, 0, 7, 7,
                                       std::numeric_limits<int32_t>::max()};
  OneDimensionArray<int32_t> a = longs(in);
  OneDimensionArray<int32_t> copy = sortLongArray(a);
  EXPECT_EQ(longValues(a), in);  // input unchanged
  EXPECT_EQ(longValues(copy), sorted);
  // Runs after the copying sort has been checked, since it destroys the unsorted input that check
  // relies on.
  sortLongArrayInPlace(a);
  EXPECT_EQ(longValues(a), sorted);

  OneDimensionArray<int32_t> empty;
  sortLongArrayInPlace(empty);
  EXPECT_EQ(empty.Size.Dimension1, 0);
  EXPECT_EQ(sortLongArray(empty).Size.Dimension1, 0);
}

TEST(SortingAndSummaryStatistics, MedianOfASortedCopy) {
  struct Case {
    std::vector<double> in;
    double median;
  };
  // An even count averages the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 +
  // 3) / 2 = 2.5. An empty vector gives minus infinity rather than an error.
  const Case cases[] = {
      {{5, 1, 3}, 3.0},
      {{4, 1, 3, 2}, 2.5},
      {{}, -kInf},
      {{-2.5}, -2.5},
      // numpy.median of numpy.round(default_rng(1).normal(size=9), 3)
      {{0.346, 0.822, 0.33, -1.303, 0.905, 0.446, -0.537, 0.581, 0.365}, 0.365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    const ColumnVector x = cv(c.in);
    EXPECT_EQ(getMedian(x), c.median);
    // The values must still be in their given order, so the sorting has to happen on a copy.
    EXPECT_EQ(values(x), c.in);
  }
}

TEST(SortingAndSummaryStatistics, MinAndMaxWithIndexKeepTheFirstPositionOnTies) {
  struct Case {
    std::vector<double> in;
    double min;
    // Indexes count from 1: in {2, 1, 1} the first minimum is at 2, not at 3.
    int32_t minIndex;
    double max;
    int32_t maxIndex;
  };
  const Case cases[] = {
      {{2, 1, 1}, 1, 2, 2, 1},
      {{7, 7}, 7, 1, 7, 1},
      {{-1, 4, -3, 4, -3}, -3, 3, 4, 2},
      {{}, -kInf, 99, -kInf, 99},  // empty: index left as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    int32_t i = 99;
    EXPECT_EQ(getMinAndIndex(cv(c.in), i), c.min);
    EXPECT_EQ(i, c.minIndex);
    // Reset so that the maximum's index cannot be a leftover from the minimum call.
    i = 99;
    EXPECT_EQ(getMaxAndIndex(cv(c.in), i), c.max);
    EXPECT_EQ(i, c.maxIndex);
  }
}

TEST(SortingAndSummaryStatistics, MinAndMaxOverArraysOfVectors) {
  OneDimensionArray<ColumnVector> none;
  // An array without vectors gives infinities of opposite sign, whereas getMaxAndIndex gives minus
  // infinity for an empty vector.
  EXPECT_EQ(getMinOfArray(none), -kInf);
  EXPECT_EQ(getMaxOfArray(none), kInf);

  OneDimensionArray<ColumnVector> a(3);
  a[0] = cv({2, 5});
  a[1] = cv({-4});
  a[2] = cv({9, 0, 1});
  EXPECT_EQ(getMinOfArray(a), -4.0);
  EXPECT_EQ(getMaxOfArray(a), 9.0);

  a[1] = ColumnVector();  // an empty vector inside: its minimum is refused
  EXPECT_EQ(errorText([&] { getMinOfArray(a); }), "Minimum: index (1, 1) is outside the 0 x 1 matrix.");
}

TEST(SortingAndSummaryStatistics, MinAndMaxOfLongArrays) {
  EXPECT_EQ(getMaxOfLongArray(longs({3, -4, 9})), 9);
  EXPECT_EQ(getMinOfLongArray(longs({3, -4, 9})), -4);
  // Integers have no infinity, so both functions return the lowest int32_t for an empty array; a
  // caller cannot tell this from a real element of that value.
  EXPECT_EQ(getMinOfLongArray(OneDimensionArray<int32_t>()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(getMaxOfLongArray(OneDimensionArray<int32_t>()), std::numeric_limits<int32_t>::min());
}

TEST(SortingAndSummaryStatistics, StandardDeviationUsesTheSampleDivisor) {
  struct Case {
    std::vector<double> in;
    double sd;
    double tol;
  };
  // For {1, 2, 3, 4} the mean is 2.5 and the squared deviations add up to 5, divided by n - 1 = 3.
  // A single value would make that divisor zero, so 0 is expected there, as for no values.
  const Case cases[] = {
      {{1, 2, 3, 4}, std::sqrt(5.0 / 3.0), 1e-15},
      {{42}, 0.0, 0},
      {{}, 0.0, 0},
      // numpy.std(..., ddof=1) of the nine values of the median table
      {{0.346, 0.822, 0.33, -1.303, 0.905, 0.446, -0.537, 0.581, 0.365}, 0.7030767699507959, 1e-14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_REL_NEAR(getStandardDeviation(cv(c.in)), c.sd, c.tol);
  }
}

TEST(SortingAndSummaryStatistics, SumOfRunningMinima) {
  // Each position adds the smallest value seen so far: 3, 5, 1, 2 has running minima 3, 3, 1, 1,
  // which add up to 8.
  EXPECT_EQ(sumOfRunningMinima(cv({3, 5, 1, 2})), 3.0 + 3.0 + 1.0 + 1.0);
  EXPECT_EQ(sumOfRunningMinima(cv({})), 0.0);
  EXPECT_EQ(sumOfRunningMinima(cv({-2})), -2.0);
  EXPECT_EQ(sumOfRunningMinima(cv({1, 2, 3})), 3.0);
}
