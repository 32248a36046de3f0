/*
 * Checks how knCalculator turns a cohort's weights and its error model into the matrices of
 * weighted least squares. Most tests set the error model in the session, load a cohort through the
 * fixture and call WLSWgt, which fills S and T and the calculator's own gpmWgt. Expected values
 * are worked by hand for small cases or computed separately with Eigen. The phi used there is
 * tested on its own, both as a ratio of residuals and as chosen by error model. S must be stored
 * in gmSqrtW before WLSWPr runs, and the products of WLSWPr are then the input of WlSNew.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <string>

#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

TEST_F(CalculatorTest, WeightsOfTwoAutocorrelatedObservations) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 2);
  SetCohort({0, 1}, {{1, 2}});
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.5);
  // This is sqrt(1 - phi^2) for phi = 0.5. The first row of S times the second column of T is 0.5
  // / c - 0.5 / c = 0, so S inverts T.
  const double c = std::sqrt(0.75);
  const kn::Matrix& W = *calc_->gpmWgt;
  EXPECT_DOUBLE_EQ(S(1, 1), 1 / c);
  EXPECT_DOUBLE_EQ(S(1, 2), -0.5 / c);
  EXPECT_EQ(S(2, 1), 0.0);
  EXPECT_EQ(S(2, 2), 1.0);
  EXPECT_DOUBLE_EQ(T(1, 1), c);
  EXPECT_DOUBLE_EQ(T(1, 2), 0.5);
  EXPECT_EQ(T(2, 1), 0.0);
  EXPECT_EQ(T(2, 2), 1.0);
  // W is the inverse of [[1, 0.5], [0.5, 1]].
  EXPECT_NEAR(W(1, 1), 1 / 0.75, 1e-15);
  EXPECT_NEAR(W(1, 2), -0.5 / 0.75, 1e-15);
  EXPECT_NEAR(W(2, 1), -0.5 / 0.75, 1e-15);
  EXPECT_NEAR(W(2, 2), 1 / 0.75, 1e-15);
}

TEST_F(CalculatorTest, AutocorrelatedWeightsInvertTheCovariance) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 1);
  const std::vector<double> w = {1.0, 4.0, 0.25, 2.0, 1.5};
  SetCohort(Range(5), {Range(5)}, w);
  // A negative phi makes the correlations alternate in sign, and the unequal weights above scale
  // them, so a lost sign or a swapped weight shows up.
  const double phi = -0.35;
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, phi);
  // Covariance: variances 1/w_i, correlations phi^|i-j|; T T' equals it,
  // S T = I and W = S'S is its inverse.
  Eigen::MatrixXd V(5, 5);
  // For example V(0, 1) = -0.35 / sqrt(1 * 4) = -0.175, and the diagonal element V(1, 1) is 1 / 4.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) V(i, j) = std::pow(phi, std::abs(i - j)) / std::sqrt(w[i] * w[j]);
  const Eigen::MatrixXd TT = T.eigen() * T.eigen().transpose();
  const Eigen::MatrixXd ST = S.eigen() * T.eigen();
  const Eigen::MatrixXd WV = calc_->gpmWgt->eigen() * V;
  const Eigen::MatrixXd StS = S.eigen().transpose() * S.eigen();
  EXPECT_LT((TT - V).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((ST - Eigen::MatrixXd::Identity(5, 5)).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((WV - Eigen::MatrixXd::Identity(5, 5)).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((StS - calc_->gpmWgt->eigen()).cwiseAbs().maxCoeff(), 1e-13);
}

TEST_F(CalculatorTest, UncorrelatedWeightsAreDiagonal) {
  // Without correlation S holds the square roots of the weights and T their reciprocals: weight 4
  // gives 2 and 0.5, weight 0.25 gives 0.5 and 2.
  SetCohort(Range(3), {Range(3)}, {4.0, 1.0, 0.25});
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.9);  // phi is ignored
  const kn::Matrix& W = *calc_->gpmWgt;
  EXPECT_EQ(W(1, 1), 4.0);
  EXPECT_EQ(S(1, 1), 2.0);
  EXPECT_EQ(T(1, 1), 0.5);
  EXPECT_EQ(T(3, 3), 2.0);
  EXPECT_EQ(W(1, 2), 0.0);
  EXPECT_EQ(S(1, 2), 0.0);
}

TEST_F(CalculatorTest, SuppliedMatrixKeepsItsCorrelationsButSAndTTakeTheDiagonal) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  SetCohort(Range(2), {Range(2)});
  kn::Matrix vcv(2, 2);
  vcv(1, 1) = 4.0;
  vcv(1, 2) = vcv(2, 1) = 0.5;
  vcv(2, 2) = 9.0;
  // The calculator gets only a pointer to this local matrix, which is gone before the fixture
  // destroys calc_, so the destructor must not touch it.
  calc_->gpmVarCovar = &vcv;
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.0);
  EXPECT_TRUE(*calc_->gpmWgt == vcv);
  // The roots of the diagonal 4 and 9 are 2 and 3. The 0.5 beside them survives in gpmWgt alone,
  // so S'S matches gpmWgt only on the diagonal here.
  EXPECT_EQ(S(1, 1), 2.0);
  EXPECT_EQ(S(2, 2), 3.0);
  EXPECT_EQ(S(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(T(2, 2), 1.0 / 3.0);
  EXPECT_EQ(T(2, 1), 0.0);
}

// The ratio is the sum of e(i) * e(i+1) over the sum of e(i)^2, both without a term for the last
// residual's square. For 1, 2, 3, 4 that is (2 + 6 + 12) / (1 + 4 + 9) = 20 / 14, so the result
// can exceed 1. Residuals of zero, or a single one, leave a zero denominator and give 0.
TEST(knCalculatorPhi, LagOneRatioOfResiduals) {
  struct Case {
    std::vector<double> e;
    double phi;
  } cases[] = {
      {{1, -1, 1, -1}, -1.0},
      {{1, 2, 3, 4}, 20.0 / 14.0},
      {{0, 0, 0, 0}, 0.0},
      {{3}, 0.0},
  };
  for (const Case& c : cases) {
    kn::ColumnVector e(static_cast<int32_t>(c.e.size()));
    for (size_t i = 0; i < c.e.size(); ++i) e(static_cast<int32_t>(i) + 1) = c.e[i];
    EXPECT_DOUBLE_EQ(knCalculator::PhiFromResiduals(e), c.phi);
  }
}

// Issue 16: |phi| >= 1 used to make sqrt(1 - phi^2) NaN, and NaN weights
// gave results that looked normal. The cohort is refused instead.
TEST_F(CalculatorTest, Issue16PhiOutsideTheUnitIntervalIsRefused) {
  SetCohort(Range(4), {Range(4)});
  for (int model : {1, 2}) {
    Session().SetInt(knSession::NV_AUTOCORRELATION, model);
    // The values cover the excluded end -1, a ratio that residuals can really produce, and NaN,
    // which fails every ordered comparison and so slips past a test such as phi >= 1.
    for (double phi : {-1.0, 20.0 / 14.0, std::nan("")}) {
      SCOPED_TRACE(testing::Message() << "model " << model << " phi " << phi);
      kn::Matrix S, T;
      try {
        calc_->WLSWgt(S, T, phi);
        FAIL() << "no exception";
      } catch (const KnException& e) {
        EXPECT_NE(std::string(e.GetErrorMessage()).find("is not between -1 and 1"), std::string::npos);
        EXPECT_NE(std::string(e.GetCallpath()).find("WLSWgt() of knCalculator"), std::string::npos);
      }
    }
  }
}

TEST_F(CalculatorTest, PhiByErrorModel) {
  std::vector<double> y(14);
  // The remainder term adds a repeating pattern between -0.2 and 0.2 to a straight line, so the
  // residuals are not zero and phi is well defined.
  for (int i = 0; i < 14; ++i) y[i] = 1.0 + 0.3 * i + ((i * 7) % 5 - 2) * 0.1;
  // The uneven weights would shift the fitted line if they were used, which the comparison with
  // the unweighted estimate would reveal.
  SetCohort(Range(14, 1990.0), {y}, {2.0, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5});
  Session().SetDouble(knSession::NV_AUTOCORR_PHI, 0.3);
  Session().SetInt(knSession::NV_AUTOCORRELATION, 0);
  EXPECT_EQ(calc_->CaculateAutoParamPhi(0), 0.0);
  Session().SetInt(knSession::NV_AUTOCORRELATION, 2);
  EXPECT_EQ(calc_->CaculateAutoParamPhi(0), 0.3);
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  EXPECT_EQ(calc_->CaculateAutoParamPhi(0), 0.0);

  // Estimate from the ordinary least-squares line (k = 0), weights ignored.
  Session().SetInt(knSession::NV_AUTOCORRELATION, 1);
  const double phi = calc_->CaculateAutoParamPhi(0);
  Eigen::MatrixXd X(14, 2);
  Eigen::VectorXd Y(14);
  for (int i = 0; i < 14; ++i) {
    X(i, 0) = 1.0;
    // Counting from 0 instead of 1990 changes only the intercept, so the residuals are the same as
    // for the cohort's own x.
    X(i, 1) = i;
    Y(i) = y[i];
  }
  const Eigen::VectorXd e = Y - X * X.colPivHouseholderQr().solve(Y);
  double num = 0, den = 0;
  for (int i = 0; i < 13; ++i) {
    num += e(i) * e(i + 1);
    den += e(i) * e(i);
  }
  EXPECT_NEAR(phi, num / den, 1e-10);
  // The weights and x are put back.
  EXPECT_EQ((*calc_->gpcvWgt)(1), 2.0);
  EXPECT_EQ((*calc_->gpmX)(1, 2), 1990.0);
}

TEST_F(CalculatorTest, CrossProductsOfAGivenDesign) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 2);
  const std::vector<double> w = {1.0, 2.0, 0.5, 1.0, 3.0};
  const std::vector<double> y = {1.0, 1.5, 2.5, 2.0, 3.5};
  SetCohort(Range(5), {y}, w);
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.4);
  calc_->gmSqrtW = S;
  kn::Matrix X(5, 2);
  kn::ColumnVector u(5);
  for (int i = 1; i <= 5; ++i) {
    X(i, 1) = 1.0;
    X(i, 2) = i * i;
    // The factor 0.5 halves row and column 3 of M and quarters its element (3, 3), so a factor
    // applied on one side only would be noticed.
    u(i) = i == 3 ? 0.5 : 1.0;
  }
  kn::SymmetricMatrix XWX;
  kn::Matrix XWY;
  kn::ColumnVector YWY;
  calc_->WLSWPr(0, u, X, XWX, XWY, YWY);
  // M = D S'S D
  Eigen::MatrixXd D = Eigen::MatrixXd::Zero(5, 5);
  Eigen::VectorXd yv(5);
  for (int i = 0; i < 5; ++i) {
    D(i, i) = u(i + 1);
    yv(i) = y[i];
  }
  const Eigen::MatrixXd M = D * S.eigen().transpose() * S.eigen() * D;
  const Eigen::MatrixXd A = X.eigen().transpose() * M * X.eigen();
  for (int r = 1; r <= 2; ++r) {
    // kn matrices count from 1 and Eigen from 0, hence the shifted indices.
    for (int c = 1; c <= 2; ++c) EXPECT_NEAR(XWX(r, c), A(r - 1, c - 1), 1e-12);
    EXPECT_NEAR(XWY(r, 1), (X.eigen().transpose() * M * yv)(r - 1), 1e-12);
  }
  EXPECT_NEAR(YWY(1), yv.dot(M * yv), 1e-12);

  // The direct-residual solve: SSE = r'Mr.
  kn::SymmetricMatrix inv;
  kn::ColumnVector beta, sse(1);
  int16_t rank = 0;
  // beta and inv go in empty and are sized by the call, whereas sse already has its one element.
  calc_->WlSNew(1, XWY, XWX, inv, YWY, beta, sse, &rank, u, X);
  EXPECT_EQ(rank, 2);
  const Eigen::VectorXd b = A.ldlt().solve(X.eigen().transpose() * M * yv);
  const Eigen::VectorXd r = yv - X.eigen() * b;
  EXPECT_NEAR(beta(1), b(0), 1e-10);
  EXPECT_NEAR(beta(2), b(1), 1e-10);
  EXPECT_NEAR(sse(1), r.dot(M * r), 1e-12);
}

TEST(knCalculatorWlSNew, NegativeSumOfSquaresRule) {
  // Rounding can push a sum of squares that is really zero slightly below it. Such a value becomes
  // 0, while -2e-6 is already too far below and throws.
  EXPECT_EQ(knCalculator::CheckDirectSSE(-5e-7), 0.0);
  EXPECT_EQ(knCalculator::CheckDirectSSE(2.5), 2.5);
  try {
    knCalculator::CheckDirectSSE(-2e-6);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Error: SSE < 0.");
    EXPECT_STREQ(e.GetSource(), "knCalculator");
  }
}

}  // namespace
