/*
 * Checks the static steps that turn grouped data into regression input, using data small enough to
 * work out by hand: the design matrix, the shift matrices, stacking and subtraction, and the
 * weighted cross products. Helpers convert plain vectors into the kn types, and row and column
 * convert back so that a whole line can be compared at once. Vectors and matrices are indexed from
 * 1 but group arrays from 0, so the helpers carry the offset. The closing tests cover a per-thread
 * flag and what a copied model starts with.
 */
#include "engine/regmodel/BaseKNRegModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"

namespace {

using Values = std::vector<double>;

// Works for any type with ReSize and a one-based call operator. Empty input resizes the target to
// zero and skips the loop.
template <class V>
void setVector(V& v, const Values& values) {
  v.ReSize(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v(static_cast<int32_t>(i + 1)) = values[i];
}

kn::ColumnVector vec(const Values& values) {
  kn::ColumnVector v;
  setVector(v, values);
  return v;
}

// The group count comes from xs, so ys must hold at least as many groups. Group names are sized
// but left unset, and no variances are filled in; tests that need weights set mW themselves.
TrendKNActionData data(const std::vector<Values>& xs, const std::vector<Values>& ys) {
  TrendKNActionData d;
  const int32_t G = static_cast<int32_t>(xs.size());
  d.capstrGroupID.initialize(G, nullptr);
  d.capcvX.initialize(G, nullptr);
  d.capcvY.initialize(G, nullptr);
  for (int32_t g = 0; g < G; ++g) {
    setVector(d.capcvX[g], xs[static_cast<size_t>(g)]);
    setVector(d.capcvY[g], ys[static_cast<size_t>(g)]);
  }
  return d;
}

OneDimensionArray<kn::ColumnVector> arrayOf(const std::vector<Values>& vs) {
  OneDimensionArray<kn::ColumnVector> a(static_cast<int32_t>(vs.size()));
  for (size_t i = 0; i < vs.size(); ++i) a[static_cast<int32_t>(i)] = vec(vs[i]);
  return a;
}

Values row(const kn::Matrix& m, int32_t r) {
  Values v;
  for (int32_t c = 1; c <= m.Ncols(); ++c) v.push_back(m(r, c));
  return v;
}

// Design of explicit grid points (1-based group arrays of x and y).
kn::Matrix design(const std::vector<Values>& xs, int32_t p0, const Values& grid, int32_t type, int32_t jump,
                  double jumpPoint, int32_t search) {
  kn::Matrix X0;
  kn::ColumnVector allX, allY;
  std::vector<Values> ys;
  // Only X0 is examined, so zeros do as responses, but there must be one per x value because
  // groups of unequal length are refused.
  for (const Values& x : xs) ys.emplace_back(x.size(), 0.0);
  BaseKNRegModel::calculateX0AllXAllY(X0, allX, allY, arrayOf(xs), arrayOf(ys), p0, vec(grid), type, jump,
                                      jumpPoint, search);
  return X0;
}

TEST(BaseKNRegModel, OneGroupIdenticalModelHasOnesXAndHinges) {
  // Column 1 is the intercept, column 2 is x, and each grid point adds max(x - g, 0). For x = 4
  // and grid 2, 3 that gives 2 and 1.
  const kn::Matrix X0 = design({{1, 2, 3, 4}}, 2, {2, 3}, 1, 0, -1.0, 0);
  ASSERT_EQ(X0.Ncols(), 4);
  EXPECT_EQ(row(X0, 1), (Values{1, 1, 0, 0}));
  EXPECT_EQ(row(X0, 2), (Values{1, 2, 0, 0}));  // x = g exactly gives 0
  EXPECT_EQ(row(X0, 3), (Values{1, 3, 1, 0}));
  EXPECT_EQ(row(X0, 4), (Values{1, 4, 2, 1}));
}

TEST(BaseKNRegModel, ThreeGroupsOfTheParallelModelHaveOneInterceptColumnEach) {
  // Rows are stacked group by group, so rows 1-2, 3-4 and 5 belong to groups 1, 2 and 3. The base
  // width 4 is three intercepts plus one shared slope, and the empty grid adds no hinges.
  const kn::Matrix X0 = design({{1, 2}, {3, 4}, {5}}, 4, {}, 2, 0, -1.0, 0);
  ASSERT_EQ(X0.Ncols(), 4);
  EXPECT_EQ(row(X0, 1), (Values{1, 0, 0, 1}));
  EXPECT_EQ(row(X0, 3), (Values{0, 1, 0, 3}));
  EXPECT_EQ(row(X0, 4), (Values{0, 1, 0, 4}));
  EXPECT_EQ(row(X0, 5), (Values{0, 0, 1, 5}));
}

TEST(BaseKNRegModel, JumpColumnIsOneFromTheJumpPointItself) {
  // The hinge at 2.5 takes column 3, which pushes the jump indicator to column 4.
  const kn::Matrix X0 = design({{1, 2, 3, 4}}, 2, {2.5}, 1, 1, 3.0, 0);
  ASSERT_EQ(X0.Ncols(), 4);
  Values jump;
  for (int32_t r = 1; r <= 4; ++r) jump.push_back(X0(r, 4));
  EXPECT_EQ(jump, (Values{0, 0, 1, 1}));
}

TEST(BaseKNRegModel, CubicSplineAppendsSquaresThenCubesAfterTheJump) {
  const kn::Matrix X0 = design({{1, 3}}, 2, {2}, 1, 1, 3.0, 2);
  // 1 | x | (x-2)+ | jump | x^2 (x-2)+^2 | x^3 (x-2)+^3
  ASSERT_EQ(X0.Ncols(), 8);
  // The hinge is cut off at 0 before it is raised to a power: at x = 1 its square is 0, not (1 -
  // 2)^2 = 1.
  EXPECT_EQ(row(X0, 1), (Values{1, 1, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(row(X0, 2), (Values{1, 3, 1, 1, 9, 1, 27, 1}));
}

TEST(BaseKNRegModel, MismatchedGroupsAreRefusedWithTheirSizes) {
  kn::Matrix X0;
  kn::ColumnVector allX, allY;
  try {
    BaseKNRegModel::calculateX0AllXAllY(X0, allX, allY, arrayOf({{1, 2, 3}}), arrayOf({{1, 2}}), 2, vec({}), 1, 0,
                                        -1.0, 0);
    // Reached if nothing was thrown; without it the test would pass silently when the size check
    // is lost.
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Group 1 has 3 x values but 2 responses.");
  }
}

TEST(BaseKNRegModel, ShiftMatricesMoveTheInterceptByShiftTimesSlope) {
  const kn::Matrix s = BaseKNRegModel::get_mShfit(2, 3, 10.0);
  EXPECT_EQ(row(s, 1), (Values{1, -10, 0}));
  EXPECT_EQ(row(s, 2), (Values{0, 1, 0}));
  EXPECT_EQ(row(s, 3), (Values{0, 0, 1}));
  // The off-diagonal entry cancels as 10 - 10 = 0 in whole numbers, so exact comparison with the
  // identity holds.
  const kn::Matrix product = s * BaseKNRegModel::get_mShfitInv(2, 3, 10.0);
  EXPECT_TRUE(product == kn::Identity(3));
  // Three groups: every intercept row above the x column gets the shift.
  const kn::Matrix t = BaseKNRegModel::get_mShfitInv(4, 4, 2.5);
  for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(t(r, 4), 2.5);
}

TEST(BaseKNRegModel, StackingAndDifferences) {
  // Starting with five rows shows that the target is resized to fit, down to zero rows when there
  // is nothing to stack.
  kn::ColumnVector all(5);
  BaseKNRegModel::cat_columnvectors(all, OneDimensionArray<kn::ColumnVector>());
  EXPECT_EQ(all.Nrows(), 0);
  BaseKNRegModel::cat_columnvectors(all, arrayOf({{1, 2}, {}, {3}}));
  EXPECT_TRUE(all == vec({1, 2, 3}));
  // The result has the length of the first operand and surplus values of the second are ignored. A
  // shorter second operand raises instead.
  EXPECT_TRUE(BaseKNRegModel::substractCV(vec({5, 7}), vec({1, 2, 3})) == vec({4, 5}));
  try {
    BaseKNRegModel::substractCV(vec({5, 7}), vec({1}));
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "BaseKNRegModel::substractCV()");
  }
}

// A dense symmetric positive definite W: AR(1) correlation 0.4 over
// variances 1 + r/10.
kn::Matrix denseWeights(int32_t n) {
  // Entries off the diagonal are nonzero, for example W(1,2) = 0.4 / sqrt(1.1 * 1.2), so a product
  // that used just the diagonal would fail the comparisons.
  kn::Matrix W(n, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j)
      W(i, j) = std::pow(0.4, std::abs(i - j)) / std::sqrt((1 + i / 10.0) * (1 + j / 10.0));
  return W;
}

// a' W b by plain loops.
double quad(const kn::Matrix& W, const Values& a, const Values& b) {
  // Does not use the library's matrix products, so it is an independent check on them.
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) s += a[i] * W(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1)) * b[j];
  return s;
}

// Also accepts a column vector, read as a matrix with one column.
Values column(const kn::Matrix& m, int32_t c) {
  Values v;
  for (int32_t r = 1; r <= m.Nrows(); ++r) v.push_back(m(r, c));
  return v;
}

TEST(BaseKNRegModel, PreparedCrossProductsAgreeWithPlainSums) {
  const TrendKNActionData d = data({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}}, {{1, 3, 2, 5, 4}, {2, 2, 3, 1, 0, 7}});
  const int32_t n = 11;
  // The nines must not turn up in any result: the first response is replaced by the observed y,
  // and the other two are taken as given.
  const Values extra1(n, 9.0), extra2 = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, extra3 = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  BaseKNRegModel_FittingData fd;
  // The weights must be in place before the call, which multiplies with them and refuses a size
  // that does not match the observations.
  fd.mW = denseWeights(n);
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, d, arrayOf({extra1, extra2, extra3}), kn::ColumnVector(),
                                                     false, 2, 0, -1.0, 1, 1, 0, 0);
  EXPECT_EQ(fd.lMBETA, 3);
  EXPECT_TRUE(fd.cvGrid == vec({2, 3, 4, 5}));
  EXPECT_TRUE(fd.cvGridIndex == vec({3, 4, 5, 6}));
  EXPECT_TRUE(fd.cvDistinctX == vec({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(fd.mX0.Nrows(), n);
  // Two intercepts and a shared slope make lMBETA = 3, and the four grid points add one hinge
  // column each: 3 + 4 = 7.
  ASSERT_EQ(fd.mX0.Ncols(), 7);

  // Three extra vectors give three responses, the first the observed y.
  ASSERT_EQ(fd.capcvY.Size.Dimension1, 3);
  const Values y = column(fd.cvAllY, 1);
  EXPECT_EQ(y, (Values{1, 3, 2, 5, 4, 2, 2, 3, 1, 0, 7}));
  EXPECT_EQ(column(fd.capcvY[0], 1), y);
  EXPECT_EQ(column(fd.capcvY[1], 1), extra2);
  EXPECT_EQ(column(fd.capcvY[2], 1), extra3);

  const Values responses[] = {y, extra2, extra3};
  for (int32_t a = 1; a <= 7; ++a) {
    const Values xa = column(fd.mX0, a);
    for (int32_t b = 1; b <= 7; ++b) EXPECT_NEAR(fd.mX0WX0(a, b), quad(fd.mW, xa, column(fd.mX0, b)), 1e-12);
    // Response arrays count from 0 but the columns of mX0WY from 1, hence r + 1.
    for (int32_t r = 0; r < 3; ++r) EXPECT_NEAR(fd.mX0WY(a, r + 1), quad(fd.mW, xa, responses[r]), 1e-12);
  }
  for (int32_t r = 0; r < 3; ++r) EXPECT_NEAR(fd.capdYWY[r], quad(fd.mW, responses[r], responses[r]), 1e-12);
}

TEST(BaseKNRegModel, WithoutExtraResponsesThereIsOnlyTheObservedOne) {
  const TrendKNActionData d = data({{1, 2, 3, 4}}, {{4, 3, 2, 1}});
  BaseKNRegModel_FittingData fd;
  fd.mW = kn::Identity(4);
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, d, OneDimensionArray<kn::ColumnVector>(), kn::ColumnVector(),
                                                     false, 1, 0, -1.0, 1, 1, 0, 0);
  ASSERT_EQ(fd.capcvY.Size.Dimension1, 1);
  EXPECT_EQ(fd.mX0WY.Ncols(), 1);
  // With identity weights this is 16 + 9 + 4 + 1 = 30, exact in floating point.
  EXPECT_EQ(fd.capdYWY[0], 30.0);
  EXPECT_EQ(fd.lMBETA, 2);
}

TEST(BaseKNRegModel, BadResponseLengthOrWeightSizeIsRefused) {
  const TrendKNActionData d = data({{1, 2, 3, 4}}, {{4, 3, 2, 1}});
  BaseKNRegModel_FittingData fd;
  fd.mW = kn::Identity(4);
  try {
    // The first vector has the right length, so the refusal comes from the second; the message
    // counts vectors from 1.
    BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, d, arrayOf({{0, 0, 0, 0}, {1, 2, 3}}), kn::ColumnVector(),
                                                       false, 1, 0, -1.0, 1, 1, 0, 0);
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Response vector 2 has 3 values; the data have 4 observations.");
  }
  BaseKNRegModel_FittingData wrongW;
  wrongW.mW = kn::Identity(3);
  try {
    BaseKNRegModel::prepare_BaseKNRegModel_FittingData(wrongW, d, OneDimensionArray<kn::ColumnVector>(),
                                                       kn::ColumnVector(), false, 1, 0, -1.0, 1, 1, 0, 0);
    FAIL();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetSource(), "BaseKNRegModel::prepare_BaseKNRegModel_FittingData()");
  }
}

TEST(BaseKNRegModel, KeepXUnshiftedIsSetPerThread) {
  EXPECT_FALSE(bKeepXUnshifted);
  bKeepXUnshifted = true;
  // Starts as true so that the check fails unless the other thread really stores its own false
  // value.
  bool seenOnOtherThread = true;
  std::thread([&] { seenOnOtherThread = bKeepXUnshifted; }).join();
  EXPECT_FALSE(seenOnOtherThread);
  // Later tests on this thread would otherwise inherit the changed flag.
  bKeepXUnshifted = false;
}

// Copying a model does not carry over its flag or working numbers, so settings must be made again
// on the copy.
TEST(BaseKNRegModel, CopiesStartWithDefaults) {
  BaseKNRegModel a;
  a.bUnitTestOutput = true;
  a.lWork1 = 5;
  const BaseKNRegModel b(a);
  EXPECT_FALSE(b.bUnitTestOutput);
  EXPECT_EQ(b.lWork1, 0);
}

}  // namespace
