/*
 * Pins down how a full knot vector (smallest x, interior knots, largest x) is built and then used
 * to measure an arbitrary range. The vector {1990, 2000, 2010} feeds the per-segment lengths and
 * weights, the one-segment check and most of the index summaries. The last test picks slopes and
 * standard errors out of a parameter layout and combines the slopes with range weights into an
 * average. The helpers are called statically and hand results back through reference arguments or
 * return values, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/RegModelTestData.h"

using regtest::Values;
using regtest::vec;

namespace {

TEST(BaseKNRegModelKnotVectors, KnotVectorWidenedToTheData) {
  kn::ColumnVector T;
  BaseKNRegModel::prepare_NewTau(T, vec({2010, 1990, 2003}), vec({2000}));
  EXPECT_EQ(regtest::values(T), (Values{1990, 2000, 2010}));
  BaseKNRegModel::prepare_NewTau(T, vec({1990, 2010}), kn::ColumnVector());
  EXPECT_EQ(regtest::values(T), (Values{1990, 2010}));
  // A range source of two columns is not a column vector.
  EXPECT_THROW(BaseKNRegModel::prepare_NewTau(T, kn::Matrix(2, 2), vec({2000})), KnException);
  EXPECT_EQ(regtest::values(BaseKNRegModel::calc_AAPCIntervals(vec({1990, 1991, 2019}))), (Values{1990, 2019}));
}

struct WeightCase {
  double a, b;
  Values lengths;
  double total;
  Values weights;
};

TEST(BaseKNRegModelKnotVectors, RangeLengthsAndWeightsPerSegment) {
  const kn::ColumnVector T = vec({1990, 2000, 2010});
  // Each row holds start, end, overlap per segment, the sum of the overlaps, and overlap over sum.
  // For 1995 to 2005 the first segment gives 2000 - 1995 = 5 and the second 2005 - 2000 = 5, so
  // both weights are 5 / 10. Empty and reversed ranges expect zeros, not the NaN of 0 / 0.
  const WeightCase cases[] = {
      {1995, 2005, {5, 5}, 10, {0.5, 0.5}},
      {1990, 2000, {10, 0}, 10, {1, 0}},
      {1980, 2020, {20, 20}, 40, {0.5, 0.5}},  // the outer segments absorb the overhang
      {2004, 2004, {0, 0}, 0, {0, 0}},
      {2005, 1995, {0, 0}, 0, {0, 0}},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " - " + std::to_string(c.b));
    kn::ColumnVector l;
    // Starts at an impossible value, so the rows with a zero total prove that the call writes it.
    double total = -1.0;
    BaseKNRegModel::calc_WeightsIntervals(l, total, T, c.a, c.b);
    EXPECT_EQ(regtest::values(l), c.lengths);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(regtest::values(BaseKNRegModel::calc_WeightsIntervals_sumone(T, c.a, c.b)), c.weights);
    EXPECT_EQ(regtest::values(BaseKNRegModel::calc_WeightsIntervals_sumone_test(T, c.a, c.b)), c.weights);
  }
  EXPECT_EQ(BaseKNRegModel::calc_AAPCValue(vec({2004, 2004}), vec({1990, 2010}), vec({2000}), vec({0.1, 0.2})), 0.0);
}

TEST(BaseKNRegModelKnotVectors, RangeInsideOneSegment) {
  const kn::ColumnVector T = vec({1990, 2000, 2010});
  EXPECT_TRUE(BaseKNRegModel::CheckIncludedInSegment(2000, 2005, T));
  EXPECT_TRUE(BaseKNRegModel::CheckIncludedInSegment(1990, 2000, T));
  EXPECT_FALSE(BaseKNRegModel::CheckIncludedInSegment(1995, 2005, T));
  // One knot bounds no segment, so even a range lying exactly on it is not inside one.
  EXPECT_FALSE(BaseKNRegModel::CheckIncludedInSegment(1990, 1990, vec({1990})));
}

TEST(BaseKNRegModelKnotVectors, IndexSummaryOfARange) {
  const kn::ColumnVector T = vec({1990, 2000, 2010});
  // Elements 4 and 5 of the expected rows are the first and last segment the range runs through:
  // 2000 to 2010 counts as segment 2 only, although it touches segment 1 at the knot.
  EXPECT_EQ(regtest::values(BaseKNRegModel::find_IndexInfo_tau(vec({2000, 2010}), 1, T)),
            (Values{1, 1, 0, 2, 2, 1, 1, 1, 0}));
  EXPECT_EQ(regtest::values(BaseKNRegModel::find_IndexInfo_tau(vec({1995, 2000}), 1, T)),
            (Values{1, 0, 1, 1, 1, 1, 1, 0, 1}));
  // Across both knots of a three-segment model.
  EXPECT_EQ(regtest::values(BaseKNRegModel::find_IndexInfo_tau(vec({1992, 2012}), 2, vec({1990, 2000, 2005, 2015}))),
            (Values{3, 0, 0, 1, 3, 1, 2, 0, 0}));
  // A knot vector shorter than K + 2 is an index error naming the routine.
  try {
    BaseKNRegModel::find_IndexInfo_tau(vec({1992, 2012}), 3, T);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "BaseKNRegModel::find_IndexInfo_tau()");
  }
}

TEST(BaseKNRegModelKnotVectors, SegmentSlopesFromTheParameterVector) {
  kn::ColumnVector b;
  BaseKNRegModel::prepare_BetaOfLineSegs(b, vec({0, 0.1, 0, 0.2}), 1, 1);
  EXPECT_EQ(regtest::values(b), (Values{0.1, 0.2}));
  OneDimensionArray<kn::Matrix> coef(1);
  coef[0].ReSize(4, 2);
  // The standard errors sit in column 2, in the same rows, 2 and 4, that hold the slopes in the
  // parameter vector.
  coef[0](2, 2) = 0.01;
  coef[0](4, 2) = 0.03;
  kn::ColumnVector se, T;
  BaseKNRegModel::prepare_BetaSEofLineSegs(b, se, T, coef, vec({0, 0.1, 0, 0.2}), 1, 1, vec({1990, 2010}),
                                           vec({2000}));
  EXPECT_EQ(regtest::values(b), (Values{0.1, 0.2}));
  EXPECT_EQ(regtest::values(se), (Values{0.01, 0.03}));
  EXPECT_EQ(regtest::values(T), (Values{1990, 2000, 2010}));
  // The range AAPC: weights 1/4 and 3/4 over 1995..2010.
  EXPECT_NEAR(BaseKNRegModel::calc_AAPCValue(vec({1995, 2010}), vec({1990, 2010}), vec({2000}), b),
              (5 * 0.1 + 10 * 0.2) / 15, 1e-16);
  EXPECT_NEAR(BaseKNRegModel::calc_AAPCValue(b, vec({0.25, 0.75})), 0.175, 1e-16);
}

}  // namespace
