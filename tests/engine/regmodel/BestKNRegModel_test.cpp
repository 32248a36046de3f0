/*
 * Checks the selection criteria, the permutation step and the delta-BIC choice of BestKNRegModel
 * through direct calls, without fitting a model. Expected numbers come from separate computations,
 * from identities between the criteria, or from a replay with a second generator on the same seed.
 * That replay depends on draw order: it must shuffle as often and in the same sequence as the
 * tested call. Row positions are 1-based and run on through the stacked groups, both in the index
 * lists and in the groups handed to the permutation.
 */
#include "engine/regmodel/BestKNRegModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats/RandomZeroToOne.h"
#include "stats/ShufflesAndResampling.h"
#include "support/TkTestSupport.h"
#include "engine/regmodel/RegModelTestData.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using regtest::Values;
using regtest::vec;
using regtest::arrayOf;

TEST(BestKNRegModel, EveryCriterionIsMinusInfinityWithoutAPositiveSSE) {
  const kn::Matrix xwx = kn::Identity(2);
  // NaN is listed because it compares false with every number: a guard written as Q <= 0 would let
  // it through to the logarithm, and the result would be NaN instead of -infinity.
  for (double Q : {0.0, -1.0, std::nan("")}) {
    SCOPED_TRACE(Q);
    EXPECT_EQ(BestKNRegModel::getBIC(4, 20, Q), -kInf);
    EXPECT_EQ(BestKNRegModel::getBIC3(4, 1, 20, Q), -kInf);
    EXPECT_EQ(BestKNRegModel::getMIC(1, 20, Q), -kInf);
    EXPECT_EQ(BestKNRegModel::getModifiedBIC(xwx, 1, 20, Q), -kInf);
    EXPECT_EQ(BestKNRegModel::getWBIC(1, 20, 0.5, Q), -kInf);
    EXPECT_EQ(BestKNRegModel::getWBIC3or4(1, 20, 0.5, Q), -kInf);
  }
}

TEST(BestKNRegModel, MICMatchesItsClosedForm) {
  // m = 3: ln(5/7) + 0.299 * 3 * (ln 10)^2.1 / 10 (computed with Python).
  EXPECT_REL_NEAR(BestKNRegModel::getMIC(1, 10, 5.0), 0.18047401346436004, 1e-14);
  // n = 2k + 1: Q / 0 is +infinity; n < 2k + 1: the log of a negative ratio.
  EXPECT_EQ(BestKNRegModel::getMIC(1, 3, 5.0), kInf);
  EXPECT_TRUE(std::isnan(BestKNRegModel::getMIC(2, 3, 5.0)));
}

TEST(BestKNRegModel, ModifiedBICMatchesAnIndependentComputation) {
  // numpy.linalg.slogdet and math.lgamma; (n - k - 3) / 2 is a half-integer
  // for n = 11.
  const kn::Matrix xwx = kn::Matrix(2, 2).Fill({4.0, 2.0, 2.0, 3.0});
  struct Case {
    int32_t k, n;
    double Q, expected;
  };
  // (n - k - 3) / 2 is 4, 3.5 and 5 for the three cases.
  for (const Case& c : {Case{1, 12, 2.5, -1.5852348366385864}, Case{1, 11, 2.5, -1.4081389086436875},
                        Case{2, 15, 0.7, -2.5087978513685125}}) {
    SCOPED_TRACE(c.n);
    EXPECT_REL_NEAR(BestKNRegModel::getModifiedBIC(xwx, c.k, c.n, c.Q), c.expected, 1e-13);
  }
}

TEST(BestKNRegModel, WeightedBICMovesBetweenTheBICAndTheBIC3Penalty) {
  // One group, no jump: p = 2k + 2. w = 0 is the BIC, w = 1 the BIC3.
  for (int32_t k : {0, 1, 3}) {
    SCOPED_TRACE(k);
    // For k = 3, p is 8: the penalty is 8 ln(25)/25 at w = 0 and 9 ln(25)/25 at w = 1.
    const int32_t p = 2 * k + 2;
    EXPECT_REL_NEAR(BestKNRegModel::getWBIC(k, 25, 0.0, 3.0), BestKNRegModel::getBIC(p, 25, 3.0), 1e-15);
    EXPECT_REL_NEAR(BestKNRegModel::getWBIC(k, 25, 1.0, 3.0), BestKNRegModel::getBIC3(p, k, 25, 3.0), 1e-15);
    // ln(Q/n) + (2k + w + 2) ln(n)/n: w adds w ln(n)/n to the BIC.
    EXPECT_REL_NEAR(BestKNRegModel::getWBIC3or4(k, 25, 0.4, 3.0),
                    BestKNRegModel::getBIC(p, 25, 3.0) + 0.4 * std::log(25.0) / 25.0, 1e-14);
  }
}

TEST(BestKNRegModel, OrderedIndicesAreStackedPositionsInAscendingX) {
  OneDimensionArray<OneDimensionArray<int32_t> > idx;
  // The second group's positions start after the three rows of the first: its smaller x, 4, is in
  // row 5 and its larger, 5, in row 4.
  BestKNRegModel::get_orderedIndices(idx, arrayOf({{3, 1, 2}, {5, 4}}));
  ASSERT_EQ(idx.Size.Dimension1, 2);
  ASSERT_EQ(idx[0].Size.Dimension1, 3);
  EXPECT_EQ(idx[0][0], 2);
  EXPECT_EQ(idx[0][1], 3);
  EXPECT_EQ(idx[0][2], 1);
  ASSERT_EQ(idx[1].Size.Dimension1, 2);
  EXPECT_EQ(idx[1][0], 5);
  EXPECT_EQ(idx[1][1], 4);
}

TEST(BestKNRegModel, PermutedDataContinueOneShuffleStream) {
  // W = diag(4): e = 2 * errors; V^(1/2) = diag(0.5) undoes it.
  const kn::ColumnVector pred = vec({10, 20, 30, 40, 50});
  const kn::ColumnVector err = vec({0.1, -0.2, 0.3, -0.4, 0.5});
  kn::Matrix W = kn::Identity(5) * 2.0, V = kn::Identity(5) * 0.5;
  ClassesRandomFuns::RandomZeroToOne gen, ref;
  gen.setSeed(77);
  ref.setSeed(77);
  kn::Matrix out;
  // With an empty group list the errors are shuffled across all five rows.
  BestKNRegModel::generate_Permuteddata(gen, out, pred, err, W, V, 3, OneDimensionArray<OneDimensionArray<int32_t> >());
  ASSERT_EQ(out.Nrows(), 5);
  ASSERT_EQ(out.Ncols(), 3);
  // e is scaled once and then shuffled in place, so column 2 is a shuffle of column 1's order, not
  // of the original errors. Resetting e inside the loop would change the expected values from the
  // second column on.
  kn::ColumnVector e = W * err;
  for (int32_t j = 1; j <= 3; ++j) {
    shuffleCV(ref, e);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(out(i, j), pred(i) + 0.5 * e(i)) << i << "," << j;
  }
  EXPECT_EQ(gen.getRandom(), ref.getRandom());  // the same number of draws
}

TEST(BestKNRegModel, PermutedDataStayWithinTheirGroups) {
  const kn::ColumnVector pred = vec({0, 0, 0, 0, 0, 0});
  const kn::ColumnVector err = vec({1, 2, 3, 10, 20, 30});
  OneDimensionArray<OneDimensionArray<int32_t> > g(2);
  g[0].initialize(3, nullptr);
  g[1].initialize(3, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    g[0][i] = i + 1;
    g[1][i] = i + 4;
  }
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(5);
  kn::Matrix out;
  BestKNRegModel::generate_Permuteddata(gen, out, pred, err, kn::Identity(6), kn::Identity(6), 20, g);
  // Leaving all rows in place would satisfy the sums and bounds below, so row 1 must also lose its
  // starting value 1 in at least one of the 20 columns.
  bool moved = false;
  for (int32_t j = 1; j <= 20; ++j) {
    double s1 = 0, s2 = 0;
    for (int32_t i = 1; i <= 3; ++i) {
      s1 += out(i, j);
      s2 += out(i + 3, j);
      EXPECT_LT(out(i, j), 4.0);
      EXPECT_GT(out(i + 3, j), 9.0);
    }
    EXPECT_EQ(s1, 6.0);
    EXPECT_EQ(s2, 60.0);
    moved = moved || out(1, j) != 1.0;
  }
  EXPECT_TRUE(moved);
}

TEST(BestKNRegModel, DeltaBICRuleKeepsTheBICChoiceWhenBothAreSmallOrFarApart) {
  struct Case {
    double dA, dB;
    bool chooseA;
  };
  // The cases sit on both sides of two switches: (10, 10) picks A but (11, 5) does not, and with
  // dB at 50 a dA of 300 picks A but 250 does not.
  for (const Case& c : {Case{10.0, 10.0, true}, Case{11.0, 5.0, false}, Case{300.0, 50.0, true},
                        Case{250.0, 50.0, false}, Case{50.0, 250.0, false}, Case{0.0, 0.0, true}}) {
    SCOPED_TRACE(testing::Message() << c.dA << " " << c.dB);
    EXPECT_EQ(BestKNRegModel::chooseByDeltaBIC(c.dA, c.dB), c.chooseA);
  }
}

}  // namespace
