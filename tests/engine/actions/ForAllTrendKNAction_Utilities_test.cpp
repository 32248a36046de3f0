/*
 * Checks the small helpers of ForAllTrendKNAction on inputs whose answers can be worked out by
 * hand. They are called as static functions, except SpecialMatrixMultiplication, which returns a
 * reference to a buffer kept by the object, so a result has to be read before the next call. For
 * Shuffle, two generators start from one seed: the function uses the first while the test replays
 * the algorithm on the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "ProcedureProblems.h"
#include "stats/RandomZeroToOne.h"

namespace {

using tkproc::Vec;

kn::Matrix M2(double a, double b, double c, double d) {
  kn::Matrix m(2, 2);
  m(1, 1) = a, m(1, 2) = b, m(2, 1) = c, m(2, 2) = d;
  return m;
}

TEST(ForAllTrendKNActionUtilities, SpecialProductUsesOnlyTheDiagonalWithoutAutocorrelation) {
  ForAllTrendKNAction action;
  const kn::Matrix A = M2(1, 2, 3, 4), B = M2(5, 6, 7, 8);
  kn::Matrix& diag = action.SpecialMatrixMultiplication(A, B, 0);
  // This check must come before the next product overwrites the buffer. Column 1 of A is scaled by
  // 5 and column 2 by 8; the off-diagonal 6 and 7 of B are ignored.
  EXPECT_EQ(diag, M2(5, 16, 15, 32));  // A diag(5, 8)
  kn::Matrix& full = action.SpecialMatrixMultiplication(A, B, 1);
  EXPECT_EQ(&full, &diag);             // the same buffer: the first product is gone
  EXPECT_EQ(full, M2(19, 22, 43, 50));  // A B
  EXPECT_EQ(action.SpecialMatrixMultiplication(A, B, 2), A * B);
  // A B whose B has fewer columns than rows, or A that does not conform.
  EXPECT_THROW(action.SpecialMatrixMultiplication(A, kn::Matrix(2, 1), 0), KnException);
  EXPECT_THROW(action.SpecialMatrixMultiplication(kn::Matrix(2, 3), B, 0), KnException);
}

TEST(ForAllTrendKNActionUtilities, VectorHelpers) {
  // The result is the sample standard deviation with divisor n - 1, not divided by sqrt(n): the
  // squared deviations 1 + 0 + 1 over 2 give 1. With one entry or none the result is 0 instead of
  // 0 / 0.
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::findSE(Vec({1, 2, 3})), 1.0);
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::findSE(Vec({4})), 0.0);
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::findSE(kn::ColumnVector()), 0.0);
  EXPECT_NEAR(ForAllTrendKNAction::findSE(Vec({2, 4, 4, 4, 5, 5, 7, 9})), std::sqrt(32.0 / 7.0), 1e-15);

  // The piece length is the whole part of 7 / 3, which is 2.
  const OneDimensionArray<kn::ColumnVector> pieces = ForAllTrendKNAction::formOneDimCV(Vec({1, 2, 3, 4, 5, 6, 7}), 3);
  ASSERT_EQ(pieces.Size.Dimension1, 3);
  EXPECT_EQ(pieces[0], Vec({1, 2}));
  EXPECT_EQ(pieces[2], Vec({5, 6}));  // entry 7 is left out
  // A negative count gives an empty array, whereas a count of 0 raises.
  EXPECT_EQ(ForAllTrendKNAction::formOneDimCV(Vec({1}), -1).Size.Dimension1, 0);
  EXPECT_THROW(ForAllTrendKNAction::formOneDimCV(Vec({1}), 0), KnException);
  EXPECT_EQ(ForAllTrendKNAction::combineRows(pieces), Vec({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ForAllTrendKNAction::combineRows(OneDimensionArray<kn::ColumnVector>()).Nrows(), 0);

  // The first vector sets the length: surplus entries of the second are ignored, missing ones
  // raise.
  EXPECT_EQ(ForAllTrendKNAction::substractCV(Vec({5, 7}), Vec({1, 2, 3})), Vec({4, 5}));
  EXPECT_THROW(ForAllTrendKNAction::substractCV(Vec({5, 7}), Vec({1})), KnException);

  // Through the origin: y = x gives 0; y = (1, 2), x = (1, 1): b = 1.5, SSE 0.5.
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::calculateSumSqErrors(Vec({1, 2, 3}), Vec({1, 2, 3})), 0.0);
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::calculateSumSqErrors(Vec({1, 2}), Vec({1, 1})), 0.5);
  // An all-zero x makes the slope 0 / 0; the NaN is passed on without an exception.
  EXPECT_TRUE(std::isnan(ForAllTrendKNAction::calculateSumSqErrors(Vec({1, 2}), Vec({0, 0}))));
}

TEST(ForAllTrendKNActionUtilities, ShuffleIsForwardFisherYatesOnTheGivenStream) {
  ClassesRandomFuns::RandomZeroToOne a, b;
  a.setSeed(5u);
  b.setSeed(5u);
  kn::ColumnVector one = Vec({3});
  ForAllTrendKNAction::Shuffle(one, &a);  // one entry: no draw
  EXPECT_EQ(one, Vec({3}));
  // Besides proving that nothing was drawn, this line takes one number from both streams and so
  // keeps them in step for the longer shuffle.
  EXPECT_EQ(a.getRandom(), b.getRandom());
  kn::ColumnVector v = Vec({1, 2, 3, 4, 5});
  ForAllTrendKNAction::Shuffle(v, &a);
  std::vector<double> w = {1, 2, 3, 4, 5};
  for (int i = 1; i <= 4; ++i) {
    // Five entries take four draws. At i = 2 a draw of 0.5 gives 0.5 * 4 + 2 = 4, so entries 2 and
    // 4 change places.
    const int j = static_cast<int>(b.getRandom() * (5 - i + 1) + i);  // in [i, 5]
    std::swap(w[i - 1], w[j - 1]);
  }
  EXPECT_EQ(v, Vec(w));
  EXPECT_EQ(a.getRandom(), b.getRandom());
}

TEST(ForAllTrendKNActionUtilities, CriterionCodesOutsideOneToFourRaise) {
  BasicTrendKNResults fit;
  fit.dRSS = 2.0;
  fit.lKNNum = 1;
  fit.lNumParam = 4;
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::getCriterionByMethod(ForAllTrendKNAction::KN_BIC_PLAIN, fit, 20),
                   ForAllTrendKNAction::getBIC(fit, 20));
  EXPECT_DOUBLE_EQ(ForAllTrendKNAction::getCriterionByMethod(ForAllTrendKNAction::KN_BIC_BIC3, fit, 20),
                   ForAllTrendKNAction::getBIC3(fit, 20));
  for (int32_t bad : {0, 5, -1}) EXPECT_THROW(ForAllTrendKNAction::getCriterionByMethod(bad, fit, 20), KnException);
}

}  // namespace
