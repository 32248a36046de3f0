#include "engine/calculator/knGridSearchKernel.h"

#include <gtest/gtest.h>

#include <Eigen/QR>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/calculator/CalculatorFixture.h"
#include "stats/RandomZeroToOne.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// Brute-force count of the placements the enumeration visits.
int64_t Count(const std::vector<int32_t>& next, int32_t G, int32_t k, int32_t level = 0, int32_t first = 1) {
  if (level == k) return 1;
  int64_t total = 0;
  for (int32_t g = first; g <= G; ++g) total += Count(next, G, k, level + 1, next[g - 1]);
  return total;
}

TEST(knGridSearchKernel, CountsTheVisitedPlacements) {
  // nEnd 2, nBetween 2, nMid 0 on 30 observations: next(g) = g + 3.
  std::vector<int32_t> next(26);
  for (int g = 1; g <= 26; ++g) next[g - 1] = g + 3;
  for (int k = 0; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(knGridSearchKernel::CountPlacements(next.data(), 26, k), Count(next, 26, k));
  }
  EXPECT_EQ(knGridSearchKernel::CountPlacements(next.data(), 26, 1), 26);
}

// Smallest SSE per response over every placement, each solved by a
// rank-revealing QR of the weighted design S X (W = S'S): the accurate
// reference. The plain enumeration forms an explicit inverse, whose SSE
// carries about cond(X'WX) times more rounding.
std::vector<double> MinSSEByQR(const knCalculator& c, int32_t k, int32_t m, int16_t G) {
  const kn::EigenRowMatrix& X0 = c.gpmX0->eigen();
  const kn::EigenRowMatrix& S = c.gmSqrtW.eigen();
  const int32_t n = static_cast<int32_t>(X0.rows());
  std::vector<double> best(m, 1e50);
  std::vector<int32_t> cols = {0, 1};
  std::function<void(int32_t, int32_t)> visit = [&](int32_t level, int32_t first) {
    if (level == k) {
      Eigen::MatrixXd X(n, k + 2);
      for (int32_t j = 0; j < k + 2; ++j) X.col(j) = X0.col(cols[j]);
      const Eigen::MatrixXd SX = S * X;
      Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(SX);
      qr.setThreshold(1e-10);
      for (int32_t j = 0; j < m; ++j) {
        const Eigen::VectorXd sy = S * c.gpmY->eigen().col(j);
        const Eigen::VectorXd r = sy - SX * qr.solve(sy);
        best[j] = std::min(best[j], r.squaredNorm());
      }
      return;
    }
    for (int32_t g = first; g <= G; ++g) {
      cols.push_back(g + 1);
      visit(level + 1, static_cast<int32_t>((*c.gpcvNextGrid)(g)));
      cols.pop_back();
    }
  };
  visit(0, 1);
  return best;
}

struct KernelCase {
  int32_t n, k, m, nMid, errorModel;
  double phi;
};

class KernelAgainstOracle : public CalculatorTest, public testing::WithParamInterface<KernelCase> {};

// The shared-factorisation search gives the placements, minima, profiles and
// coefficients of the one-solve-per-placement enumeration.
TEST_P(KernelAgainstOracle, SameResultsAsThePlainEnumeration) {
  const KernelCase c = GetParam();
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
  Session().SetInt(knSession::NV_AUTOCORRELATION, c.errorModel);
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(1234 + c.k * 7 + c.m);
  std::vector<double> x = Range(c.n, 1990.0), w(c.n);
  std::vector<std::vector<double>> ys(c.m, std::vector<double>(c.n));
  for (int i = 0; i < c.n; ++i) {
    w[i] = 0.5 + rng.getRandom();
    for (int j = 0; j < c.m; ++j)
      ys[j][i] = 2.0 + 0.1 * i - 0.3 * std::max(0.0, i - c.n / 3.0) + 0.5 * std::max(0.0, i - 2.0 * c.n / 3.0) +
                 0.4 * (rng.getRandom() - 0.5);
  }
  SetCohort(x, ys, w);
  calc_->RescaleX();
  const int16_t G = Prepare(c.phi);

  kn::ColumnVector k1, p1, s1(c.m), k2, p2, s2(c.m);
  kn::Matrix g1, g2;
  calc_->GridSearch(c.m, static_cast<int16_t>(c.k), k1, p1, s1, G, g1, nullptr);
  const kn::SymmetricMatrix best1 = calc_->gsmBestXWX;
  calc_->GridSearchReference(c.m, static_cast<int16_t>(c.k), k2, p2, s2, G, g2, nullptr);
  const std::vector<double> accurate = MinSSEByQR(*calc_, c.k, c.m, G);
  for (int j = 1; j <= c.m; ++j) {
    EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-10) << "column " << j;
    EXPECT_REL_NEAR(s1(j), s2(j), 1e-7) << "column " << j;
  }
  if (c.m > 1) return;
  ASSERT_EQ(k1.Nrows(), c.k);
  for (int j = 1; j <= c.k; ++j) EXPECT_EQ(k1(j), k2(j)) << "trendknot " << j;
  ASSERT_EQ(p1.Nrows(), p2.Nrows());
  for (int j = 1; j <= p1.Nrows(); ++j) EXPECT_EQ(p1(j), p2(j)) << "coefficient " << j;
  EXPECT_TRUE(best1 == calc_->gsmBestXWX);
  ASSERT_EQ(g1.Nrows(), G);
  for (int g = 1; g <= G; ++g)
    for (int j = 1; j <= c.k; ++j) {
      if (g2(g, j) == 1e50) {
        EXPECT_EQ(g1(g, j), 1e50);
      } else {
        EXPECT_REL_NEAR(g1(g, j), g2(g, j), 1e-7) << "profile " << g << "," << j;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KernelAgainstOracle,
    testing::Values(KernelCase{30, 1, 1, 0, 0, 0.0}, KernelCase{30, 2, 1, 0, 0, 0.0}, KernelCase{30, 3, 1, 0, 0, 0.0},
                    KernelCase{30, 4, 1, 0, 0, 0.0}, KernelCase{24, 2, 1, 1, 2, 0.4}, KernelCase{30, 3, 1, 0, 2, -0.3},
                    KernelCase{30, 2, 7, 0, 0, 0.0}, KernelCase{30, 4, 9, 0, 2, 0.5}, KernelCase{22, 3, 6, 1, 0, 0.0},
                    KernelCase{30, 0, 5, 0, 0, 0.0}),
    [](const testing::TestParamInfo<KernelCase>& i) {
      return "n" + std::to_string(i.param.n) + "_k" + std::to_string(i.param.k) + "_m" + std::to_string(i.param.m) +
             "_mid" + std::to_string(i.param.nMid) + "_err" + std::to_string(i.param.errorModel);
    });

// Collinear columns (no spacing between trendknots and midpoints: the same
// grid point twice) are dropped alike by both searches.
TEST_F(CalculatorTest, CollinearPlacementsAreDroppedAlike) {
  Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, 1);
  std::vector<double> y(15);
  for (int i = 0; i < 15; ++i) y[i] = 1.0 + 0.2 * i + 0.6 * std::max(0.0, i - 7.0) + 0.02 * std::cos(4.0 * i);
  SetCohort(Range(15), {y, y});
  const int16_t G = Prepare();
  kn::ColumnVector k1, p1, s1(2), k2, p2, s2(2);
  kn::Matrix g1, g2;
  calc_->GridSearch(2, 2, k1, p1, s1, G, g1, nullptr);
  calc_->GridSearchReference(2, 2, k2, p2, s2, G, g2, nullptr);
  const std::vector<double> accurate = MinSSEByQR(*calc_, 2, 2, G);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-10);
    EXPECT_REL_NEAR(s1(j), s2(j), 1e-7);
  }
}


// Adversarial cohorts, each searched with one and with several response
// columns by both searches: grid points between the last two observations
// (hinge columns proportional to each other), weights twelve orders of
// magnitude apart, strongly autocorrelated errors, and as many trendknots as
// grid points (a single placement). Where several placements span the same
// columns (grid points between the first two or the last two observations)
// their SSEs tie up to rounding, and the two searches may keep different ones
// of them: there only the minima and profiles are compared.
struct AdversarialCase {
  const char* name;
  int32_t n, k, nEnd, nBetween, nMid, errorModel;
  double phi;
  bool unequalWeights, tiedSpans;
};

class AdversarialAgainstOracle : public CalculatorTest, public testing::WithParamInterface<AdversarialCase> {};

TEST_P(AdversarialAgainstOracle, SameResultsAsThePlainEnumeration) {
  const AdversarialCase c = GetParam();
  Session().SetInt(knSession::NV_MIN_OBS_END, c.nEnd);
  Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, c.nBetween);
  Session().SetInt(knSession::NV_GRID_POINTS_BETWEEN, c.nMid);
  Session().SetInt(knSession::NV_AUTOCORRELATION, c.errorModel);
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(777 + c.k);
  const int32_t m = 4;
  std::vector<double> w(c.n);
  std::vector<std::vector<double>> ys(m, std::vector<double>(c.n));
  for (int i = 0; i < c.n; ++i) {
    w[i] = c.unequalWeights ? (i % 3 == 0 ? 1e6 : 1e-6 * (1 + i)) : 1.0;
    for (int j = 0; j < m; ++j)
      ys[j][i] = 1.0 + 0.05 * i + 0.2 * std::max(0.0, i - c.n / 2.0) + 0.3 * (rng.getRandom() - 0.5);
  }
  SetCohort(Range(c.n, 2000.0), ys, w);
  calc_->RescaleX();
  const int16_t G = Prepare(c.phi);
  if (c.k == 6) {
    ASSERT_EQ(G, 6);
  }
  for (int32_t cols : {1, m}) {
    SCOPED_TRACE(cols);
    kn::ColumnVector k1, p1, s1(cols), k2, p2, s2(cols);
    kn::Matrix g1, g2;
    calc_->GridSearch(cols, static_cast<int16_t>(c.k), k1, p1, s1, G, g1, nullptr);
    const kn::SymmetricMatrix best1 = calc_->gsmBestXWX;
    calc_->GridSearchReference(cols, static_cast<int16_t>(c.k), k2, p2, s2, G, g2, nullptr);
    const std::vector<double> accurate = MinSSEByQR(*calc_, c.k, cols, G);
    for (int j = 1; j <= cols; ++j) {
      EXPECT_REL_NEAR(s1(j), s2(j), 1e-7) << "column " << j;
      EXPECT_REL_NEAR(s1(j), accurate[j - 1], 1e-8) << "column " << j;
    }
    if (cols > 1) continue;
    ASSERT_EQ(k1.Nrows(), c.k);
    if (!c.tiedSpans) {
      for (int j = 1; j <= c.k; ++j) EXPECT_EQ(k1(j), k2(j)) << "trendknot " << j;
      for (int j = 1; j <= p1.Nrows(); ++j) EXPECT_EQ(p1(j), p2(j)) << "coefficient " << j;
      EXPECT_TRUE(best1 == calc_->gsmBestXWX);
    }
    for (int g = 1; g <= G; ++g)
      for (int j = 1; j <= c.k; ++j) {
        if (g2(g, j) == 1e50) {
          EXPECT_EQ(g1(g, j), 1e50);
        } else {
          EXPECT_REL_NEAR(g1(g, j), g2(g, j), 1e-7) << "profile " << g << "," << j;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdversarialAgainstOracle,
    testing::Values(AdversarialCase{"hingesNearTheEnds", 14, 2, 1, 1, 2, 0, 0.0, false, true},
                    AdversarialCase{"unequalWeights", 20, 2, 2, 2, 0, 0, 0.0, true, false},
                    AdversarialCase{"ar1Strong", 22, 3, 2, 1, 0, 2, 0.9, false, false},
                    AdversarialCase{"kEqualsG", 10, 6, 2, 0, 0, 0, 0.0, false, false},
                    AdversarialCase{"kEqualsGar1", 10, 6, 2, 0, 0, 1, -0.6, false, false}),
    [](const testing::TestParamInfo<AdversarialCase>& i) { return std::string(i.param.name); });

}  // namespace
