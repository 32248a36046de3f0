#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/QR>

#include "CalculatorFixture.h"
#include "core/KnNullProgress.h"
#include "engine/calculator/knCalculatorJump.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knTable.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

class JumpTest : public CalculatorTest {
 protected:
  // Cohort on x = 0..n-1 (already on the shifted scale), the jump at J, the
  // full design with the jump column and its cross products.
  int16_t PrepareJump(const std::vector<double>& y, const std::vector<double>& w, double J) {
    const int n = static_cast<int>(y.size());
    SetCohort(Range(n), {y}, w);
    const int16_t G = Prepare();
    calc_->gdJumpPoint = J;
    kn::Matrix S, T;
    calc_->WLSWgt(S, T, 0.0);
    calc_->gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
    TrendKNActionOptions o;
    o.lJumpModel = 1;
    o.dJumpPoint = J;
    OneDimensionArray<kn::ColumnVector> xs(1), ys(1);
    xs[0] = calc_->gpmX->Column(2);
    ys[0] = calc_->gpmY->Column(1);
    kn::ColumnVector grid(G), ax, ay;
    for (int g = 1; g <= G; ++g) grid(g) = (*calc_->gpcvGrid)(g);
    ForAllTrendKNAction::calculateX0AllXAllY(2, xs, ys, o, grid, *calc_->gpmX0, ax, ay);
    calc_->PreCalcXWX();
    return G;
  }
};

// Smallest weighted SSE over all placements of k trendknots on the grid, by
// a QR solve of the sqrt(w)-scaled design [1, x, hinges, jump].
struct Brute {
  double sse = 1e300;
  std::vector<double> knots;
  Eigen::VectorXd beta;
};

Brute BruteForce(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w,
                 const std::vector<double>& grid, const std::vector<int>& next, int k, double J) {
  const int n = static_cast<int>(x.size());
  Brute best;
  std::vector<int> T(k);
  auto evaluate = [&] {
    Eigen::MatrixXd X(n, 3 + k);
    Eigen::VectorXd yw(n);
    for (int i = 0; i < n; ++i) {
      const double s = std::sqrt(w[i]);
      X(i, 0) = s;
      X(i, 1) = s * x[i];
      for (int j = 0; j < k; ++j) X(i, 2 + j) = s * std::max(x[i] - grid[T[j] - 1], 0.0);
      X(i, 2 + k) = s * (x[i] >= J ? 1.0 : 0.0);
      yw(i) = s * y[i];
    }
    const Eigen::VectorXd b = X.colPivHouseholderQr().solve(yw);
    const double sse = (yw - X * b).squaredNorm();
    if (sse < best.sse) {
      best.sse = sse;
      best.beta = b;
      best.knots.clear();
      for (int j = 0; j < k; ++j) best.knots.push_back(grid[T[j] - 1]);
    }
  };
  std::function<void(int, int)> rec = [&](int level, int first) {
    const int G = static_cast<int>(grid.size());
    for (int g = first; g <= G; ++g) {
      T[level] = g;
      if (level + 1 < k)
        rec(level + 1, std::max(next[g - 1], g + 1));
      else
        evaluate();
    }
  };
  if (k == 0) {
    evaluate();
    return best;
  }
  rec(0, 1);
  return best;
}

// Unequal weights: the search must weight the residuals of the best
// placement by W = S'S, like the cross products (issue 17: S' was passed).
TEST_F(JumpTest, Issue17JumpSearchWithUnequalWeightsMatchesAnIndependentWeightedFit) {
  const int n = 20;
  std::vector<double> y(n), w(n);
  for (int i = 0; i < n; ++i) {
    y[i] = 3.0 + 0.4 * i - 0.9 * std::max(i - 6.0, 0.0) + 0.8 * std::max(i - 13.0, 0.0) + (i >= 10 ? 2.0 : 0.0) +
           0.3 * std::sin(1.7 * i);
    w[i] = 0.5 + 3.0 * ((i * 7) % 5) / 4.0;
  }
  const int16_t G = PrepareJump(y, w, 10.0);
  std::vector<double> grid(G);
  std::vector<int> next(G);
  for (int g = 0; g < G; ++g) {
    grid[g] = calc_->gpcvGrid->element(g);
    next[g] = static_cast<int>(calc_->gpcvNextGrid->element(g));
  }
  for (int k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    kn::ColumnVector knots, param, ssMin(1);
    kn::Matrix ssGrd;
    KnNullProgress quiet;
    knCalculatorJump(*calc_).GridSearch_WithJumpModel(1, static_cast<int16_t>(k), knots, param, ssMin, G, ssGrd, 1,
                                                      &quiet);
    const Brute ref = BruteForce(Range(n), y, w, grid, next, k, 10.0);
    EXPECT_NEAR(ssMin(1), ref.sse, 1e-9 * ref.sse);
    ASSERT_EQ(knots.Nrows(), k);
    for (int j = 0; j < k; ++j) EXPECT_EQ(knots(j + 1), ref.knots[j]);
    ASSERT_EQ(param.Nrows(), 3 * k + 3);  // ..., slope changes, the jump last
    EXPECT_NEAR(param(3 * k + 3), ref.beta(2 + k), 1e-8);
    EXPECT_NEAR(param(1), ref.beta(0), 1e-8);
    EXPECT_NEAR(param(k + 2), ref.beta(1), 1e-8);
    EXPECT_NEAR(calc_->GetJumpInfo()(1), ref.beta(2 + k), 1e-8);
    EXPECT_EQ(calc_->GetJumpInfo().Nrows(), 9);
  }
  // Many response columns: only the sums of squares, each column's own.
  kn::Matrix& Y = *calc_->gpmY;
  kn::Matrix Y3(n, 3);
  for (int i = 1; i <= n; ++i) {
    Y3(i, 1) = Y(i, 1);
    Y3(i, 2) = Y(i, 1) * 1.1;
    Y3(i, 3) = y[n - i];
  }
  Y = Y3;
  kn::ColumnVector knots = kn::ColumnVector::FromList({7.0}), param, ssMin(3);
  kn::Matrix ssGrd(1, 1);
  knCalculatorJump(*calc_).GridSearch_WithJumpModel(3, 1, knots, param, ssMin, G, ssGrd, 1, nullptr);
  EXPECT_EQ(knots(1), 7.0);  // untouched
  for (int c = 2; c <= 3; ++c) {
    std::vector<double> yc(n);
    for (int i = 0; i < n; ++i) yc[i] = Y3(i + 1, c);
    const Brute ref = BruteForce(Range(n), yc, w, grid, next, 1, 10.0);
    EXPECT_NEAR(ssMin(c), ref.sse, 1e-9 * ref.sse);
  }
}

TEST_F(JumpTest, WithoutTheJumpItMatchesTheGridSearch) {
  const int n = 16;
  std::vector<double> y(n), w(n);
  for (int i = 0; i < n; ++i) {
    y[i] = 1.0 + 0.2 * i - 0.5 * std::max(i - 8.0, 0.0) + 0.1 * std::cos(2.3 * i);
    w[i] = 1.0 + (i % 3);
  }
  SetCohort(Range(n), {y}, w);
  const int16_t G = Prepare();
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.0);
  calc_->gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
  kn::ColumnVector k1, p1, s1(1), k2, p2, s2(1);
  kn::Matrix g1, g2;
  calc_->GridSearch(1, 2, k1, p1, s1, G, g1, nullptr);
  knCalculatorJump(*calc_).GridSearch_WithJumpModel(1, 2, k2, p2, s2, G, g2, 0, nullptr);
  EXPECT_NEAR(s2(1), s1(1), 1e-9 * s1(1));
  ASSERT_EQ(p2.Nrows(), 8);
  for (int i = 1; i <= 8; ++i) EXPECT_NEAR(p2(i), p1(i), 1e-8);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(k2(i), k1(i));
}

// A supplied variance-covariance weight matrix (error model 3) enters the
// cross products whole while S keeps only its diagonal: the engine search
// must weight its residuals by that matrix too, or the observed data's sum
// of squares disagrees with the grid search and with the permuted columns.
TEST_F(JumpTest, WithASuppliedWeightMatrixItMatchesTheGridSearch) {
  const int n = 16;
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = 1.0 + 0.2 * i - 0.5 * std::max(i - 8.0, 0.0) + 0.1 * std::cos(2.3 * i);
  SetCohort(Range(n), {y});
  kn::Matrix V(n, n);  // tridiagonal, positive definite
  for (int i = 1; i <= n; ++i) {
    V(i, i) = 2.0 + 0.25 * (i % 3);
    if (i < n) V(i, i + 1) = V(i + 1, i) = -0.6;
  }
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  calc_->gpmVarCovar = &V;
  const int16_t G = Prepare();
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.0);
  calc_->gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
  kn::ColumnVector k1, p1, s1(1), k2, p2, s2(1);
  kn::Matrix g1, g2;
  try {
    calc_->GridSearch(1, 2, k1, p1, s1, G, g1, nullptr);
    knCalculatorJump(*calc_).GridSearch_WithJumpModel(1, 2, k2, p2, s2, G, g2, 0, nullptr);
  } catch (const KnException& e) {
    FAIL() << e.GetErrorMessage();
  }
  EXPECT_NEAR(s2(1), s1(1), 1e-9 * s1(1));
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(k2(i), k1(i));
  calc_->gpmVarCovar = nullptr;
}

// Jump residuals: the fitted values carry the jump from J on (issue 17:
// they did not, so permuted data lacked the jump).
TEST_F(JumpTest, Issue17FittedValuesIncludeTheJumpAndTheGraphDrawsIt) {
  const int n = 8;
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = 1.0 + 0.5 * i + (i >= 4 ? 2.0 : 0.0);
  SetCohort(Range(n), {y});
  Prepare();
  const kn::ColumnVector param = kn::ColumnVector::FromList({1.0, 0.5, 2.0});  // a, b, jump
  const kn::ColumnVector knots;
  kn::Matrix pred(1, n), resid(1, n), S = kn::Identity(n);
  knTable t;
  // The jump at an observed x (2004 with the shift 2000).
  Session().SetDouble(knSession::NV_JUMP_LOCATION, 2004.0);
  knCalculatorJump(*calc_).Resids_JumpModel_Final(0, 2000, S, param, knots, pred, resid, t, 4.0, 2.0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_DOUBLE_EQ(pred(1, i), y[i - 1]);
    EXPECT_DOUBLE_EQ(resid(1, i), 0.0);
  }
  const kn::Matrix& g = t.GetGraphMatrix();
  ASSERT_EQ(g.Nrows(), n + 1);
  EXPECT_EQ(g(5, 1), 2004.0);
  EXPECT_EQ(g(5, 2), y[4]);
  EXPECT_EQ(g(5, 3), 3.0);  // the observation row without the jump
  EXPECT_EQ(g(6, 1), 2004.0);
  EXPECT_EQ(g(6, 2), -9999.0);
  EXPECT_EQ(g(6, 3), 5.0);  // its companion with the jump
  EXPECT_EQ(g(7, 3), 5.5);
  // Between two observations: two rows at J before the first beyond it.
  Session().SetDouble(knSession::NV_JUMP_LOCATION, 2003.5);
  knCalculatorJump(*calc_).Resids_JumpModel_Final(0, 2000, S, param, knots, pred, resid, t, 3.5, 2.0);
  const kn::Matrix& h = t.GetGraphMatrix();
  ASSERT_EQ(h.Nrows(), n + 2);
  EXPECT_EQ(h(5, 1), 2003.5);
  EXPECT_EQ(h(5, 3), 2.75);
  EXPECT_EQ(h(6, 1), 2003.5);
  EXPECT_EQ(h(6, 3), 4.75);
  EXPECT_EQ(h(6, 4), -9999.0);
  EXPECT_EQ(h(7, 1), 2004.0);
  EXPECT_EQ(h(7, 3), 5.0);
}

// A jump run of a linear model: the jump statistics are set and all seven
// comparability-ratio statistics are 0.
TEST_F(JumpTest, ALinearJumpRunSetsTheJumpAndZeroRatioStatistics) {
  const int n = 20;
  std::vector<double> y(n), x(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 2000 + i;
    y[i] = 10.0 + 0.3 * i + (i >= 10 ? 4.0 : 0.0) + 0.2 * std::sin(3.1 * i);
  }
  knSession& s = Session();
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 1);
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2010.0);
  s.SetDouble(knSession::NV_JUMP_CR_SIG_LEVEL, 0.05);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  SetCohort(x, {y});
  auto* d = new knCalcData();
  d->SetCohortJumpRun(true);
  knCalcDataHandler holder;
  try {
    calc_->SelMod(d, nullptr, 0, 0, &holder);
  } catch (const KnException& e) {
    FAIL() << e.GetErrorMessage() << " | " << e.GetSource() << " | " << e.GetCallpath();
  }
  for (int m = 0; m < d->GetNumModels(); ++m) {
    const knTable& t = d->GetModel(m);
    EXPECT_EQ(t.GetJumpLocation(), 10.0);
    EXPECT_NEAR(t.GetJumpValue(), 4.0, 0.5);
    EXPECT_GT(t.GetJumpSE(), 0.0);
    for (int st = 11; st <= 17; ++st) EXPECT_EQ(t.GetStats().GetElement(st), 0.0) << st;
  }
}

}  // namespace
