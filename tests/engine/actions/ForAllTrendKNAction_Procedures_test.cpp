/*
 * Runs findBestFitTrendknotsBasicProcedure from start to end on one simulated group and checks
 * what it leaves on the action: a fit for k = kmin to kmax in capResults, the permutation tests in
 * capPermResults and the choice in lSelectedKN. Fixture loads data and options, and a test may
 * overwrite either before it calls the procedure. The expected values are worked out here
 * independently: SSEs by a QR refit, the criterion and F statistics from the stored SSEs. Tests
 * that permute fix the generator's seed or rest on results that hold whatever is drawn.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "ProcedureProblems.h"
#include "stats/RandomZeroToOne.h"

namespace {

using tkproc::BrokenLine;
using tkproc::SetOneGroup;
using tkproc::SetOptions;

// Weighted least squares SSE of y on [1, x, (x - tau_j)+ ...] by QR.
double BruteSSE(const std::vector<double>& x, const std::vector<double>& y, double var,
                const std::vector<double>& taus) {
  const int n = static_cast<int>(x.size());
  const int q = 2 + static_cast<int>(taus.size());
  Eigen::MatrixXd D(n, q);
  Eigen::VectorXd b(n);
  // Scaling the rows of D and b by 1/sqrt(var) turns the weighted problem into an ordinary one, so
  // the squared residual norm at the end is already the weighted SSE. With var = 0.0025 the factor
  // is 20.
  const double w = 1.0 / std::sqrt(var);
  for (int i = 0; i < n; ++i) {
    D(i, 0) = w;
    D(i, 1) = w * x[i];
    for (size_t j = 0; j < taus.size(); ++j) D(i, 2 + j) = w * std::max(x[i] - taus[j], 0.0);
    b(i) = w * y[i];
  }
  const Eigen::VectorXd beta = D.colPivHouseholderQr().solve(b);
  return (b - D * beta).squaredNorm();
}

struct Fixture {
  ForAllTrendKNAction action;
  std::vector<double> x, y;
  double var = 0.0025;
  Fixture(int32_t n, double x0, uint32_t seed, int32_t kmin, int32_t kmax, int32_t perms, double change = -0.08) {
    y = BrokenLine(n, n / 2.0, change, 0.05, seed);
    // x0 = 1989 and n = 20 give 1990 to 2009. SetOneGroup receives just x0, so this loop has to
    // follow the same rule for f.x to match the data being fitted.
    for (int32_t i = 1; i <= n; ++i) x.push_back(x0 + i);
    SetOneGroup(action.actionData, x0, y, var);
    SetOptions(action.actionOptions, kmin, kmax, perms);
  }
};

TEST(ForAllTrendKNActionBasicProcedure, FitsAgreeWithBruteForceLeastSquaresOnTheDataScale) {
  Fixture f(20, 1989.0, 11u, 0, 1, 1);
  ClassesRandomFuns::RandomZeroToOne rng;
  f.action.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
  ASSERT_EQ(f.action.capResults.Size.Dimension1, 2);
  const BasicTrendKNResults& k0 = f.action.capResults[0];
  EXPECT_NEAR(k0.dRSS, BruteSSE(f.x, f.y, f.var, {}), 1e-9);
  EXPECT_EQ(k0.lNumParam, 2);
  // 20 observations less the intercept and the slope.
  EXPECT_DOUBLE_EQ(k0.dDegreeFreedom, 18.0);
  EXPECT_NEAR(k0.dMSE, k0.dRSS / 18.0, 1e-15);
  // k = 1: the best of the grid x(3) .. x(18), on the data scale.
  double best = std::numeric_limits<double>::infinity(), tau = 0.0;
  // Zero-based i = 2 to 17 covers the candidates 1992 to 2007. The strict comparison keeps the
  // first of two equal SSEs, so a tie would go to the smaller x.
  for (int i = 2; i <= 17; ++i) {
    const double s = BruteSSE(f.x, f.y, f.var, {f.x[i]});
    if (s < best) best = s, tau = f.x[i];
  }
  const BasicTrendKNResults& k1 = f.action.capResults[1];
  EXPECT_NEAR(k1.dRSS, best, 1e-9);
  ASSERT_EQ(k1.cvTau.Nrows(), 1);
  EXPECT_DOUBLE_EQ(k1.cvTau(1), tau);
  // The observed x are the data's, and the tables exist.
  EXPECT_DOUBLE_EQ(k1.cvObsX(1), 1990.0);
  EXPECT_EQ(k1.mAPC.Nrows(), 2);
  EXPECT_EQ(k1.mAAPC.Nrows(), 6);
  EXPECT_EQ(k1.actionData.capcvX[0].Nrows(), 20);
}

TEST(ForAllTrendKNActionBasicProcedure, SelectionRulesWithoutTests) {
  struct Case {
    const char* name;
    int32_t kmin, kmax, perms;
    bool zeroY, bic;
    int32_t expected;  // -2: the criterion's argmin
  };
  // A zero response is fitted exactly by any k that can be placed, so the largest such k is
  // expected: 2 when kmax is 2, but 6 when kmax is 9. The first four rows ask for 50 permutations
  // and must still end without a test.
  const Case cases[] = {
      {"kmin = kmax runs no test", 1, 1, 50, false, false, 1},
      {"exact fits select the largest exact k", 0, 2, 50, true, false, 2},
      {"exact fits with the criterion as well", 0, 2, 50, true, true, 2},
      {"no placement for k = 9 is never selected", 0, 9, 50, true, false, 6},
      {"criterion argmin, ties to the smaller k", 0, 3, 1, false, true, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(20, 0.0, 5u, c.kmin, c.kmax, c.perms, -0.1);
    // This replaces the response that Fixture generated; it has to happen before the procedure
    // runs.
    if (c.zeroY) SetOneGroup(f.action.actionData, 0.0, std::vector<double>(20, 0.0), f.var);
    f.action.actionOptions.bBICOption = c.bic;
    f.action.actionOptions.lKNBICMethod = ForAllTrendKNAction::KN_BIC_PLAIN;
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(3u);
    f.action.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
    EXPECT_EQ(f.action.capPermResults.Size.Dimension1, 0);
    // A record is kept even for a k that cannot be placed, so the record of k is found at index k
    // - kmin.
    EXPECT_EQ(f.action.capResults.Size.Dimension1, c.kmax - c.kmin + 1);
    int32_t expected = c.expected;
    if (expected == -2) {
      // BIC = ln(SSE/n) + (2 + 2k) ln(n)/n, computed here from the SSEs.
      double best = std::numeric_limits<double>::infinity();
      for (int32_t k = c.kmin; k <= c.kmax; ++k) {
        const BasicTrendKNResults& r = f.action.capResults[k - c.kmin];
        const double v = std::log(r.dRSS / 20.0) + (2.0 + 2.0 * k) * std::log(20.0) / 20.0;
        EXPECT_NEAR(r.dBIC, v, 1e-12);
        if (v < best) best = v, expected = k;
      }
    }
    EXPECT_EQ(f.action.lSelectedKN, expected);
  }
  // Grid x(3) .. x(18), next = g + 3: at most 6 trendknots fit. The records
  // of larger k carry SSE +inf and no exact-fit mark.
  Fixture f(20, 0.0, 5u, 0, 9, 50);
  SetOneGroup(f.action.actionData, 0.0, std::vector<double>(20, 0.0), f.var);
  ClassesRandomFuns::RandomZeroToOne rng;
  f.action.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
  EXPECT_TRUE(f.action.capResults[6].bPerfectFit);
  EXPECT_FALSE(f.action.capResults[7].bPerfectFit);
  EXPECT_EQ(f.action.capResults[7].dRSS, std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.action.capResults[7].lKNNum, 7);
}

// With a single permutation the p-value is 1, so no test can reject. The first test compares 0
// with 2 trendknots; keeping 0 lowers the upper model to 1, so the second compares 0 with 1, and 0
// is selected. Both tests use the level 0.05 / 2 = 0.025.
TEST(ForAllTrendKNActionBasicProcedure, OnePermutationKeepsEveryNullModel) {
  Fixture f(20, 0.0, 7u, 0, 2, 1);
  ClassesRandomFuns::RandomZeroToOne rng;
  f.action.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
  EXPECT_EQ(f.action.lSelectedKN, 0);
  ASSERT_EQ(f.action.capPermResults.Size.Dimension1, 2);
  const PermutationResults& t0 = f.action.capPermResults[0];
  EXPECT_EQ(t0.lK0, 0);
  EXPECT_EQ(t0.lK1, 2);
  EXPECT_DOUBLE_EQ(t0.dPValue, 1.0);
  EXPECT_DOUBLE_EQ(t0.dAlpha, 0.05 / 2);
  EXPECT_EQ(f.action.capPermResults[1].lK1, 1);
  EXPECT_DOUBLE_EQ(f.action.capPermResults[1].dAlpha, 0.05 / 2);
}

TEST(ForAllTrendKNActionBasicProcedure, SeededTestsAreReproducibleAndFollowTheirStatistic) {
  auto run = [](uint32_t seed, ForAllTrendKNAction& a) {
    SetOneGroup(a.actionData, 0.0, BrokenLine(24, 12.0, -0.12, 0.05, 21u), 0.0025);
    SetOptions(a.actionOptions, 0, 2, 60);
    ClassesRandomFuns::RandomZeroToOne rng;
    rng.setSeed(seed);
    a.findBestFitTrendknotsBasicProcedure(&rng, 0.0);
    // Returning the next draw lets the caller see that two runs consumed the same amount of the
    // stream, not just that they reached the same answers.
    return rng.getRandom();
  };
  ForAllTrendKNAction a, b;
  const double nextA = run(99u, a), nextB = run(99u, b);
  EXPECT_EQ(nextA, nextB);
  EXPECT_EQ(a.lSelectedKN, b.lSelectedKN);
  ASSERT_EQ(a.capPermResults.Size.Dimension1, 2);
  for (int32_t t = 0; t < 2; ++t) {
    const PermutationResults& r = a.capPermResults[t];
    EXPECT_EQ(r.dPValue, b.capPermResults[t].dPValue);
    // For a test of 0 against 2 trendknots this gives 24 - 6 = 18 denominator and 2 * 2 = 4
    // numerator degrees of freedom.
    EXPECT_EQ(r.lDenominatorDF, 24 - (2 * r.lK1 + 2));
    EXPECT_EQ(r.lNumeratorDF, 2 * (r.lK1 - r.lK0));
    const double f = (a.capResults[r.lK0].dRSS / a.capResults[r.lK1].dRSS - 1.0) * r.lDenominatorDF /
                     r.lNumeratorDF;
    EXPECT_NEAR(r.dF, f, 1e-9 * std::fabs(f));
    // The p-value never reaches 0: its smallest step is one count in 60 permutations.
    EXPECT_GE(r.dPValue, 1.0 / 60);
  }
  // A strong break: the first test rejects no trendknots.
  EXPECT_EQ(a.capPermResults[0].lK0, 0);
  EXPECT_GE(a.lSelectedKN, 1);
}

TEST(ForAllTrendKNActionBasicProcedure, BadSettingsRaise) {
  struct Case {
    const char* name;
    int32_t kmin, kmax, perms, method;
    bool bic;
  };
  // The first two rows switch the criterion on so that the bad code matters; the others use a
  // valid code with it off. In the last row not even kmin fits the grid, unlike the range 0 to 9
  // above, where only the larger k fail and the procedure still selects.
  const Case cases[] = {{"criterion code 0", 0, 2, 10, 0, true},
                        {"criterion code 5", 0, 2, 10, 5, true},
                        {"no permutations", 0, 2, 0, 1, false},
                        {"empty range", 2, 1, 10, 1, false},
                        {"no placement even for kmin", 9, 9, 10, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(20, 0.0, 5u, c.kmin, c.kmax, c.perms);
    f.action.actionOptions.bBICOption = c.bic;
    f.action.actionOptions.lKNBICMethod = c.method;
    ClassesRandomFuns::RandomZeroToOne rng;
    EXPECT_THROW(f.action.findBestFitTrendknotsBasicProcedure(&rng, 0.0), KnException);
    // After a throw the selection must read -1, so that a caller who catches the exception cannot
    // take it for a chosen k.
    EXPECT_EQ(f.action.lSelectedKN, -1);
  }
}

}  // namespace
