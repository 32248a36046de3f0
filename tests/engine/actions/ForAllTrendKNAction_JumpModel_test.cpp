/*
 * Runs the two jump-model routes of ForAllTrendKNAction beside the basic procedure on equal
 * generated data and compares selections, fits and permutation tests. Problem builds an action
 * ready to run; a run leaves its fits in capResults, indexed by k from 0 here, and its tests in
 * capPermResults. Where random streams are compared, both generators get the same seed before the
 * runs and are drawn from once afterwards. The remaining tests call the static base-model fits
 * without responses and check the autocorrelation parameter against a separate least-squares fit.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "engine/actions/ForAllTrendKNAction.h"
#include "ProcedureProblems.h"
#include "stats/RandomZeroToOne.h"

namespace {

// n points at x = 1990 .. , a broken line with noise, variance 0.0025.
struct Problem {
  ForAllTrendKNAction action;
  // Plain copies of the data, kept so that tests can compute reference fits without going through
  // the action.
  std::vector<double> x, y;
  Problem(int32_t n, uint32_t seed, int32_t kmin, int32_t kmax, int32_t perms) {
    // Equal arguments, seed included, give equal responses, which is what lets two Problems be
    // compared. The 0.05 passed here matches the variance below: 0.05 squared is 0.0025.
    y = tkproc::BrokenLine(n, n / 2.0, -0.08, 0.05, seed);
    for (int32_t i = 1; i <= n; ++i) x.push_back(1989.0 + i);
    tkproc::SetOneGroup(action.actionData, 1989.0, y, 0.0025);
    tkproc::SetOptions(action.actionOptions, kmin, kmax, perms);
  }
};

// The old jump route with the jump outside the data is the basic procedure
// by another road (the base model's search instead of the action's).
TEST(ForAllTrendKNActionJumpModel, OldRouteWithTheJumpOutsideTheDataMatchesTheBasicProcedure) {
  // With n = 20 the x values run from 1990 to 2009, so a jump at 2030 lies beyond the last point.
  Problem basic(20, 11u, 0, 2, 30);
  Problem old(20, 11u, 0, 2, 30);
  old.action.actionOptions.lJumpModel = 1;
  old.action.actionOptions.dJumpPoint = 2030.0;
  ClassesRandomFuns::RandomZeroToOne r1, r2;
  r1.setSeed(5u);
  r2.setSeed(5u);
  basic.action.findBestFitTrendknotsBasicProcedure(&r1, 0.0);
  old.action.findBestFitTrendknotsBasicProcedure_jumpmodel_old(&r2, 0.0);
  EXPECT_EQ(old.action.lSelectedKN, basic.action.lSelectedKN);
  ASSERT_EQ(old.action.capResults.Size.Dimension1, 3);
  // k is both the number of change points and the index into capResults, so kmin = 0 and kmax = 2
  // give three entries.
  for (int32_t k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const BasicTrendKNResults& a = basic.action.capResults[k];
    const BasicTrendKNResults& b = old.action.capResults[k];
    // The two searches do their arithmetic differently, so the sums of squares agree only to a
    // relative 1e-9, while the chosen locations have to coincide.
    EXPECT_NEAR(b.dRSS, a.dRSS, 1e-9 * a.dRSS);
    ASSERT_EQ(b.cvTau.Nrows(), k);
    for (int32_t j = 1; j <= k; ++j) EXPECT_DOUBLE_EQ(b.cvTau(j), a.cvTau(j));  // data scale
    EXPECT_NEAR(b.cvBetaDelta(1), a.cvBetaDelta(1), 1e-9 * std::fabs(a.cvBetaDelta(1)));
    EXPECT_EQ(b.lNumParam, a.lNumParam);
    // The action was given switch 1, but the stored results report 0 and still carry the jump
    // point.
    EXPECT_EQ(b.actionOptions.lJumpModel, 0);
    EXPECT_DOUBLE_EQ(b.actionOptions.dJumpPoint, 2030.0);
    EXPECT_DOUBLE_EQ(b.cvObsX(1), 1990.0);
    EXPECT_EQ(b.actionData.capcvX[0].Nrows(), 20);
  }
  ASSERT_EQ(old.action.capPermResults.Size.Dimension1, basic.action.capPermResults.Size.Dimension1);
  // P values must match exactly, although the F values behind them may differ by rounding.
  for (int32_t t = 0; t < basic.action.capPermResults.Size.Dimension1; ++t) {
    EXPECT_EQ(old.action.capPermResults[t].dPValue, basic.action.capPermResults[t].dPValue);
    EXPECT_NEAR(old.action.capPermResults[t].dF, basic.action.capPermResults[t].dF, 1e-8);
  }
  // The next draws agree only if both routes have left their generators at the same point of the
  // stream.
  EXPECT_EQ(r1.getRandom(), r2.getRandom());
}

// With the jump inside the data: one more parameter, one fewer denominator
// df, and the SSE of the line with a level shift at the jump.
TEST(ForAllTrendKNActionJumpModel, OldRouteWithAJumpCountsTheJumpParameter) {
  // The jump at 2003.5 falls between two observations: 14 points, 1990 to 2003, lie before it and
  // 6 points, 2004 to 2009, after it.
  Problem p(20, 3u, 0, 1, 5);
  p.action.actionOptions.lJumpModel = 1;
  p.action.actionOptions.dJumpPoint = 2003.5;
  ClassesRandomFuns::RandomZeroToOne rng;
  p.action.findBestFitTrendknotsBasicProcedure_jumpmodel_old(&rng, 0.0);
  for (int32_t k = 0; k <= 1; ++k) {
    // Intercept and slope, two for each change point, and one for the jump: 3 parameters and 17
    // degrees of freedom at k = 0, 5 and 15 at k = 1.
    EXPECT_EQ(p.action.capResults[k].lNumParam, 2 + 2 * k + 1);
    EXPECT_DOUBLE_EQ(p.action.capResults[k].dDegreeFreedom, 20.0 - (3 + 2 * k));
  }
  ASSERT_EQ(p.action.capPermResults.Size.Dimension1, 1);
  // The test of 0 against 1 takes its denominator from the larger model, hence 20 - 5 = 15.
  EXPECT_EQ(p.action.capPermResults[0].lDenominatorDF, 20 - (2 * 1 + 3));
  // Reference fit for k = 0 with columns for intercept, slope and level shift. Each row and its
  // response are divided by the standard deviation 0.05, so the squared norm of the residuals is
  // the weighted sum that dRSS holds.
  Eigen::MatrixXd D(20, 3);
  Eigen::VectorXd b(20);
  for (int i = 0; i < 20; ++i) {
    D(i, 0) = 1.0 / 0.05;
    D(i, 1) = p.x[i] / 0.05;
    D(i, 2) = (p.x[i] >= 2003.5 ? 1.0 : 0.0) / 0.05;
    b(i) = p.y[i] / 0.05;
  }
  // Over 1990 to 2009 the x column is almost a multiple of the constant column; a pivoted QR solve
  // copes with this better than normal equations, which square the condition number.
  const double sse = (b - D * D.colPivHouseholderQr().solve(b)).squaredNorm();
  EXPECT_NEAR(p.action.capResults[0].dRSS, sse, 1e-9 * sse);
  EXPECT_DOUBLE_EQ(p.action.capResults[0].actionOptions.dJumpPoint, 2003.5);
}

// The response array has no elements while x has one. The 7.0 and the size of 2 are markers:
// either call would disturb them if it resized or filled the results before returning.
TEST(ForAllTrendKNActionJumpModel, BaseModelFitsWithoutResponsesLeaveTheResultsAlone) {
  OneDimensionArray<BasicTrendKNResults> out(2);
  out[0].dRSS = 7.0;
  OneDimensionArray<kn::ColumnVector> none, x(1);
  OneDimensionArray<double> q;
  kn::Matrix M;
  kn::ColumnVector v;
  ForAllTrendKNAction::findTheBestTau_byBaseKNRegModel(out, x, none, v, v, 1, 2, 0.05, 0, M, M, M, M, q, 0);
  TrendKNActionData data;
  ForAllTrendKNAction::fit_byBaseKNRegModel(out, data, v, false, none, M, M, M, M, 1, 1, 0, 0, 0, 0.0, 2, 2, 0, 1,
                                            0.05, 0.05, 0.05, 0.05, 0.05, false, 0.0, M, M, M, q, v, v, v, 2, v, v, M,
                                            0.0, 0, 0);
  EXPECT_EQ(out.Size.Dimension1, 2);
  EXPECT_EQ(out[0].dRSS, 7.0);
}

// The model-selection route: with BIC the same selection and fits as the
// basic procedure; results without data, one observed-x vector for all.
TEST(ForAllTrendKNActionJumpModel, SelectionFitterRouteAgreesWithTheBasicProcedure) {
  Problem basic(24, 17u, 0, 2, 1);
  Problem sel(24, 17u, 0, 2, 1);
  // Both actions get the same criterion before either runs, otherwise their selections would not
  // be comparable.
  for (Problem* p : {&basic, &sel}) {
    p->action.actionOptions.bBICOption = true;
    p->action.actionOptions.lKNBICMethod = ForAllTrendKNAction::KN_BIC_PLAIN;
  }
  ClassesRandomFuns::RandomZeroToOne r1, r2;
  basic.action.findBestFitTrendknotsBasicProcedure(&r1, 0.0);
  sel.action.findBestFitTrendknotsBasicProcedure_jumpmodel(&r2, 0.0);
  EXPECT_EQ(sel.action.lSelectedKN, basic.action.lSelectedKN);
  for (int32_t k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const BasicTrendKNResults& a = basic.action.capResults[k];
    const BasicTrendKNResults& b = sel.action.capResults[k];
    EXPECT_NEAR(b.dRSS, a.dRSS, 1e-9 * a.dRSS);
    for (int32_t j = 1; j <= k; ++j) EXPECT_DOUBLE_EQ(b.cvTau(j), a.cvTau(j));
    EXPECT_NEAR(b.dBIC, a.dBIC, 1e-9);
    EXPECT_EQ(b.actionData.capcvX.Size.Dimension1, 0);
    EXPECT_EQ(b.cvObsX.Nrows(), 24);
    EXPECT_DOUBLE_EQ(b.cvObsX(1), 1990.0);
  }
  // Without the BIC switch the fitter runs its permutation tests; the
  // stream goes on in the caller's generator, reproducibly.
  Problem perm(24, 17u, 0, 2, 9);
  // A criterion method is set here without turning on bBICOption; the results then report method
  // 0.
  perm.action.actionOptions.lKNBICMethod = 3;
  ClassesRandomFuns::RandomZeroToOne g1, g2;
  g1.setSeed(8u);
  g2.setSeed(8u);
  perm.action.findBestFitTrendknotsBasicProcedure_jumpmodel(&g1, 0.0);
  // Saved because the second run on the same action overwrites lSelectedKN. That run must reach
  // the same answer, so nothing left by the first may influence it.
  const int32_t first = perm.action.lSelectedKN;
  EXPECT_EQ(perm.action.capResults[0].actionOptions.lKNBICMethod, 0);
  EXPECT_GT(perm.action.capPermResults.Size.Dimension1, 0);
  perm.action.findBestFitTrendknotsBasicProcedure_jumpmodel(&g2, 0.0);
  EXPECT_EQ(perm.action.lSelectedKN, first);
  EXPECT_EQ(g1.getRandom(), g2.getRandom());
  ClassesRandomFuns::RandomZeroToOne fresh;
  fresh.setSeed(8u);
  EXPECT_NE(g2.getRandom(), fresh.getRandom());
}

TEST(ForAllTrendKNActionJumpModel, AutocorrelationBySwitch) {
  Problem p(16, 9u, 0, 0, 1);
  p.action.actionOptions.dPhi = 0.37;
  // Switch 2 returns the value given in the options, 0.37, whereas 0 and 3 return zero even though
  // that value is set.
  struct Case {
    int32_t sw;
    double phi;
  };
  for (const Case c : {Case{0, 0.0}, Case{2, 0.37}, Case{3, 0.0}}) {
    p.action.actionOptions.lIndicatorAutoCorr = c.sw;
    EXPECT_DOUBLE_EQ(p.action.calculateAutoParamPhi(), c.phi) << c.sw;
  }
  // Switch 1: lag-one ratio of the residuals of an unweighted line.
  p.action.actionOptions.lIndicatorAutoCorr = 1;
  // Unlike the weighted reference fit above, the rows are not divided by the standard deviation.
  Eigen::MatrixXd D(16, 2);
  Eigen::VectorXd b(16);
  for (int i = 0; i < 16; ++i) {
    D(i, 0) = 1.0;
    D(i, 1) = p.x[i];
    b(i) = p.y[i];
  }
  const Eigen::VectorXd e = b - D * D.colPivHouseholderQr().solve(b);
  double num = 0.0, den = 0.0;
  // Both sums stop at i = 14, so the denominator leaves out the square of the last residual,
  // e(15). Including it would give a smaller ratio in absolute value and miss the 1e-9 tolerance.
  for (int i = 0; i < 15; ++i) num += e(i) * e(i + 1), den += e(i) * e(i);
  EXPECT_NEAR(p.action.calculateAutoParamPhi(), num / den, 1e-9);
}

}  // namespace
