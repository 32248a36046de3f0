#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/KnNullProgress.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorJump.h"
#include "support/LeastSquaresQR.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

kn::SymmetricMatrix Sym2(double a, double b, double c) {
  kn::SymmetricMatrix s(2);
  s(1, 1) = a;
  s(2, 1) = b;
  s(2, 2) = c;
  return s;
}

// Cancels from the n-th cancel query on.
class CancelAfter : public KnNullProgress {
 public:
  explicit CancelAfter(int n) : left_(n) {}
  bool GetIsCancelled() override { return left_-- <= 0; }

 private:
  int left_;
};

TEST(knCalculatorInvert, GeneralisedInverseCases) {
  knCalculator c(nullptr, nullptr);
  struct Case {
    double a, b, d;       // [[a, b], [b, d]]
    bool ok;
    int16_t rank;
    double i11, i21, i22;  // expected inverse (when ok)
  } cases[] = {
      {4, 2, 3, true, 2, 0.375, -0.25, 0.5},
      {1, 1, 1, true, 1, 1.0, 0.0, 0.0},  // second column collinear
      {0, 0, 2, true, 1, 0.0, 0.0, 0.5},  // zero diagonal dropped
      {1, 2, 1, false, 1, 0, 0, 0},       // negative pivot
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "[[" << t.a << "," << t.b << "],[" << t.b << "," << t.d << "]]");
    kn::SymmetricMatrix inv;
    int16_t rank = -1;
    EXPECT_EQ(c.Invert(2, Sym2(t.a, t.b, t.d), inv, &rank), t.ok);
    EXPECT_EQ(rank, t.rank);
    if (!t.ok) continue;
    EXPECT_DOUBLE_EQ(inv(1, 1), t.i11);
    EXPECT_DOUBLE_EQ(inv(2, 1), t.i21);
    EXPECT_DOUBLE_EQ(inv(2, 2), t.i22);
  }
}

TEST(knCalculatorInvert, MatchesTheInverseOfAFullRankMatrix) {
  knCalculator c(nullptr, nullptr);
  // A = B'B + I for a fixed B: positive definite, 4 x 4.
  kn::Matrix B(4, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) B(i, j) = std::sin(1.0 + i * 3.0 + j);
  const kn::Matrix A = B.t() * B + kn::Identity(4);
  kn::SymmetricMatrix inv;
  int16_t rank = 0;
  ASSERT_TRUE(c.Invert(4, kn::SymmetricMatrix::FromLower(A), inv, &rank));
  EXPECT_EQ(rank, 4);
  const kn::Matrix expected = kn::Inverse(A);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(inv(i, j), expected(i, j), 1e-12);
}

TEST(knCalculatorWLS, RankIsZeroWhenTheMatrixIsNotPositiveSemiDefinite) {
  knCalculator c(nullptr, nullptr);
  kn::SymmetricMatrix inv;
  kn::Matrix xwy(2, 1);
  kn::ColumnVector ywy(1), beta, sse(1);
  ywy = 1.0;
  int16_t rank = -1;
  c.WLS(1, xwy, Sym2(1, 2, 1), inv, ywy, beta, sse, &rank);
  EXPECT_EQ(rank, 0);
}

TEST(knCalculatorWLS, RoundingNegativeSSEOfTheFirstColumnIsCleaned) {
  knCalculator c(nullptr, nullptr);
  // One column, A = [1], XWY = 1: SSE = YWY - 1.
  kn::SymmetricMatrix A(1), inv;
  A(1, 1) = 1.0;
  kn::Matrix xwy(1, 2);
  xwy = 1.0;
  struct Case {
    double offset, first, second;
  } cases[] = {{-5e-7, 0.0, -5e-7}, {-2e-6, -2e-6, -2e-6}, {3e-7, 3e-7, 3e-7}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.offset);
    kn::ColumnVector ywy(2), beta, sse(2);
    ywy = 1.0 + t.offset;
    int16_t rank = 0;
    c.WLS(2, xwy, A, inv, ywy, beta, sse, &rank);
    EXPECT_NEAR(sse(1), t.first, 1e-15);
    // Only the first column is cleaned.
    EXPECT_NEAR(sse(2), t.second, 1e-15);
    EXPECT_DOUBLE_EQ(beta(1), 1.0);
  }
}

TEST_F(CalculatorTest, GridOfObservedValuesAndItsSpacing) {
  SetCohort(Range(10, 1.0), {Range(10)});
  const int16_t G = calc_->FindGridPoints(2, 2, 0);
  ASSERT_EQ(G, 6);
  for (int g = 1; g <= 6; ++g) EXPECT_EQ((*calc_->gpcvGrid)(g), 2.0 + g);  // x3 .. x8
  // A trendknot at x3 (grid 1) allows the next one from x6 (grid 4) on.
  EXPECT_EQ((*calc_->gpcvNextGrid)(1), 4.0);
  EXPECT_EQ((*calc_->gpcvNextGrid)(6), 9.0);
  // Hinge columns: max(x - tau, 0).
  const kn::Matrix& X0 = *calc_->gpmX0;
  ASSERT_EQ(X0.Ncols(), 8);
  EXPECT_EQ(X0(10, 3), 7.0);
  EXPECT_EQ(X0(3, 3), 0.0);
  EXPECT_EQ(X0(4, 3), 1.0);
}

TEST_F(CalculatorTest, GridWithMidpoints) {
  SetCohort(Range(10, 1.0), {Range(10)});
  const int16_t G = calc_->FindGridPoints(2, 2, 1);
  ASSERT_EQ(G, 13);
  const kn::ColumnVector& grid = *calc_->gpcvGrid;
  EXPECT_EQ(grid(1), 2.5);  // the first interval gives only its midpoint
  EXPECT_EQ(grid(2), 3.0);  // x3 has grid index q = 2
  EXPECT_EQ(grid(12), 8.0);
  EXPECT_EQ(grid(13), 8.5);
  // Interval 2's points (and x3's interval) force the next trendknot past x4 / x5.
  EXPECT_EQ((*calc_->gpcvNextGrid)(1), 5.0);
  EXPECT_EQ((*calc_->gpcvNextGrid)(2), 7.0);
}

TEST_F(CalculatorTest, TooFewObservationsLeaveNoPlaceForATrendknot) {
  SetCohort(Range(3), {{1.0, 2.0, 4.0}});
  const int16_t G = Prepare();
  EXPECT_EQ(G, 0);
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  try {
    calc_->GridSearch(1, 1, knots, param, ssMin, G, ssGrd, nullptr);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Cannot place trendknot 1 in GridSearch.");
    EXPECT_STREQ(e.GetSource(), "knCalculator");
    EXPECT_NE(std::string(e.GetCallpath()).find("GridSearch() of knCalculator"), std::string::npos);
  }
}

TEST_F(CalculatorTest, MoreThanNineTrendknotsAreRefused) {
  SetCohort(Range(30), {Range(30)});
  const int16_t G = Prepare();
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  EXPECT_THROW(calc_->GridSearch(1, 10, knots, param, ssMin, G, ssGrd, nullptr), KnException);
}

// Noise-free data joined at x = 2010: y = 3 + 0.5 (x - 2000) + 1.5 (x - 2010)+.
TEST_F(CalculatorTest, NoiseFreeJoinIsFoundAtItsGridPoint) {
  std::vector<double> x = Range(20, 2000.0), y(20);
  for (int i = 0; i < 20; ++i) y[i] = 3.0 + 0.5 * i + 1.5 * std::max(0.0, i - 10.0);
  SetCohort(x, {y});
  calc_->RescaleX();
  const int16_t G = Prepare();
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  calc_->GridSearch(1, 1, knots, param, ssMin, G, ssGrd, nullptr);
  ASSERT_EQ(knots.Nrows(), 1);
  EXPECT_DOUBLE_EQ(knots(1) + 2000.0, 2010.0);
  EXPECT_LT(std::fabs(ssMin(1)), 1e-9);
  ASSERT_EQ(param.Nrows(), 5);
  EXPECT_NEAR(param(1), 3.0, 1e-9);              // intercept 1
  EXPECT_NEAR(param(3), 0.5, 1e-10);             // slope 1
  EXPECT_NEAR(param(5), 1.5, 1e-10);             // slope change
  EXPECT_DOUBLE_EQ(param(2), param(1) - knots(1) * param(5));  // intercept 2
  EXPECT_DOUBLE_EQ(param(4), param(3) + param(5));             // slope 2
  // The profile holds the smallest SSE per grid point; the winner's is the minimum.
  EXPECT_EQ(ssGrd.Nrows(), G);
  EXPECT_EQ(ssGrd(9, 1), ssMin(1));  // shifted x 10 is grid point 9 (x3 = 2 is grid 1)
  // The winner's X'WX is its 3 x 3 block.
  EXPECT_EQ(calc_->gsmBestXWX.Nrows(), 3);
  EXPECT_EQ(calc_->gsmBestXWX(3, 3), (*calc_->gpsmXWX0)(11, 11));
}

TEST_F(CalculatorTest, NoTrendknotsFitsOneLine) {
  std::vector<double> y(12);
  for (int i = 0; i < 12; ++i) y[i] = -2.0 + 0.25 * i + (i % 3 == 0 ? 0.1 : -0.05);
  SetCohort(Range(12), {y});
  const int16_t G = Prepare();
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  calc_->GridSearch(1, 0, knots, param, ssMin, G, ssGrd, nullptr);
  // Ordinary least squares by the normal equations.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 12; ++i) {
    sx += i;
    sy += y[i];
    sxx += i * i;
    sxy += i * y[i];
  }
  const double slope = (12 * sxy - sx * sy) / (12 * sxx - sx * sx);
  const double icpt = (sy - slope * sx) / 12;
  double sse = 0;
  for (int i = 0; i < 12; ++i) sse += std::pow(y[i] - icpt - slope * i, 2);
  ASSERT_EQ(param.Nrows(), 2);
  EXPECT_NEAR(param(1), icpt, 1e-12);
  EXPECT_NEAR(param(2), slope, 1e-12);
  EXPECT_NEAR(ssMin(1), sse, 1e-12);
  EXPECT_EQ(knots.Nrows(), 0);
}

TEST_F(CalculatorTest, SeveralResponseColumnsGiveTheirOwnMinima) {
  std::vector<std::vector<double>> ys(3, std::vector<double>(16));
  for (int i = 0; i < 16; ++i) {
    ys[0][i] = 1.0 + 0.3 * i + 0.7 * std::max(0.0, i - 5.0) + 0.05 * std::sin(3.0 * i);
    ys[1][i] = 2.0 - 0.1 * i + 0.4 * std::max(0.0, i - 11.0) + 0.05 * std::cos(2.0 * i);
    ys[2][i] = std::sin(0.7 * i);
  }
  SetCohort(Range(16), ys);
  const int16_t G = Prepare();
  kn::ColumnVector knots, param, all(3);
  kn::Matrix ssGrd(2, 2);
  ssGrd = 7.0;
  calc_->GridSearch(3, 2, knots, param, all, G, ssGrd, nullptr);
  // With more than one column only the minima are results.
  EXPECT_EQ(ssGrd.Nrows(), 2);
  EXPECT_EQ(ssGrd(1, 1), 7.0);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    SetCohort(Range(16), {ys[j]});
    const int16_t g1 = Prepare();
    kn::ColumnVector k1, p1, one(1);
    kn::Matrix s1;
    calc_->GridSearch(1, 2, k1, p1, one, g1, s1, nullptr);
    EXPECT_REL_NEAR(all(j + 1), one(1), 1e-12);
  }
}

TEST_F(CalculatorTest, EqualSumsOfSquaresKeepTheFirstPlacement) {
  // y = 0 everywhere: every placement fits exactly, with SSE exactly 0.
  SetCohort(Range(14), {std::vector<double>(14, 0.0)});
  const int16_t G = Prepare();
  for (auto search : {&knCalculator::GridSearch, &knCalculator::GridSearchReference}) {
    kn::ColumnVector knots, param, ssMin(1);
    kn::Matrix ssGrd;
    (calc_.get()->*search)(1, 2, knots, param, ssMin, G, ssGrd, nullptr);
    EXPECT_EQ(ssMin(1), 0.0);
    EXPECT_EQ(knots(1), (*calc_->gpcvGrid)(1));
    const int32_t second = static_cast<int32_t>((*calc_->gpcvNextGrid)(1));
    EXPECT_EQ(knots(2), (*calc_->gpcvGrid)(second));
  }
}

TEST_F(CalculatorTest, CancelLeavesTheTrendknotsAndCoefficientsAtZero) {
  std::vector<double> y(20);
  for (int i = 0; i < 20; ++i) y[i] = 0.1 * i * i;
  SetCohort(Range(20), {y});
  const int16_t G = Prepare();
  CancelAfter cancel(5);
  kn::ColumnVector knots, param, ssMin(1);
  kn::Matrix ssGrd;
  calc_->GridSearch(1, 2, knots, param, ssMin, G, ssGrd, &cancel);
  ASSERT_EQ(knots.Nrows(), 2);
  EXPECT_EQ(knots(1), 0.0);
  EXPECT_EQ(knots(2), 0.0);
  for (int i = 1; i <= param.Nrows(); ++i) EXPECT_EQ(param(i), 0.0);
}

// Issue 16: a placement whose X'WX is not positive semi-definite used to
// compete with the garbage SSE of its failed solve.
TEST_F(CalculatorTest, Issue16FailedPlacementDoesNotCompete) {
  const int n = 12;
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = 1.0 + 0.2 * i + 0.9 * std::max(0.0, i - 6.0) + 0.03 * std::sin(5.0 * i);
  SetCohort(Range(n), {y});
  // A supplied weight matrix with one negative weight late in the series:
  // placements near the end see an indefinite X'WX.
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  kn::Matrix vcv = kn::Identity(n);
  vcv(n - 1, n - 1) = -3.0;
  calc_->gpmVarCovar = &vcv;
  const int16_t G = Prepare();
  // Some placement fails, some succeed.
  int failed = 0, fine = 0;
  for (int g = 1; g <= G; ++g) {
    kn::SymmetricMatrix A(3), inv;
    const int cols[3] = {1, 2, g + 2};
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= r; ++c) A(r, c) = (*calc_->gpsmXWX0)(cols[r - 1], cols[c - 1]);
    int16_t rank = 0;
    (calc_->Invert(3, A, inv, &rank) ? fine : failed)++;
  }
  ASSERT_GT(failed, 0);
  ASSERT_GT(fine, 0);
  kn::ColumnVector k1, p1, s1(1), k2, p2, s2(1);
  kn::Matrix g1, g2;
  calc_->GridSearch(1, 1, k1, p1, s1, G, g1, nullptr);
  kn::SymmetricMatrix inv;
  int16_t rank = 0;
  EXPECT_TRUE(calc_->Invert(3, calc_->gsmBestXWX, inv, &rank));
  calc_->GridSearchReference(1, 1, k2, p2, s2, G, g2, nullptr);
  EXPECT_EQ(k1(1), k2(1));
  EXPECT_REL_NEAR(s1(1), s2(1), 1e-10);
}

}  // namespace

namespace {

// Rates near 75 with standard errors near 0.005 on the log scale, and a very
// strong linear trend: every k's reported SSE is that of a QR fit at the
// chosen trendknots (cross products of the raw data were off by 1e-6 and
// 1e-4 relative here), for the grid search and for the search with the jump
// column.
TEST_F(CalculatorTest, SmallStandardErrorsKeepTheSSEOfAQRFit) {
  for (const tktest::SmallErrorData& d : {tktest::LogRatesNear75(), tktest::SteepLinear()}) {
    for (int jump = 0; jump <= 1; ++jump) {
      SCOPED_TRACE(std::string(d.name) + (jump ? " jump search" : " grid search"));
      SetCohort(d.x, {d.y}, d.w);
      calc_->RescaleX();
      const int16_t G = Prepare();
      kn::Matrix S, T;
      calc_->WLSWgt(S, T, 0.0);
      calc_->gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
      KnNullProgress quiet;
      std::vector<double> x(d.x.size());
      for (size_t i = 0; i < x.size(); ++i) x[i] = (*calc_->gpmX)(static_cast<int32_t>(i) + 1, 2);
      for (int16_t k = 0; k <= 4; ++k) {
        SCOPED_TRACE(k);
        kn::ColumnVector knots, param, ssMin(1);
        kn::Matrix ssGrd;
        if (jump)
          knCalculatorJump(*calc_).GridSearch_WithJumpModel(1, k, knots, param, ssMin, G, ssGrd, 0, &quiet);
        else
          calc_->GridSearch(1, k, knots, param, ssMin, G, ssGrd, nullptr);
        std::vector<double> tau;
        for (int j = 1; j <= k; ++j) tau.push_back(knots(j));
        const int n = static_cast<int>(x.size());
        const double qr = tktest::WeightedSSEByQR(tktest::HingeDesign(x, tau), n, 2 + k, d.y, d.w);
        EXPECT_REL_NEAR(ssMin(1), qr, 1e-10);
        if (!jump) {
          kn::ColumnVector k2, p2, s2(1);
          kn::Matrix g2;
          calc_->GridSearchReference(1, k, k2, p2, s2, G, g2, nullptr);
          EXPECT_REL_NEAR(s2(1), qr, 1e-10) << "the plain enumeration";
        }
      }
    }
  }
}

// The further response columns (the permuted data of the permutation tests)
// get their minima from cross products of the responses centred on their
// weighted means: on the rates near 75 they keep two to three more digits
// than those of the raw data (off by 1e-7 and 1e-6 relative before, 6e-10
// now).
TEST_F(CalculatorTest, SmallStandardErrorsKeepTheDigitsOfFurtherColumns) {
  const tktest::SmallErrorData d = tktest::LogRatesNear75();
  std::vector<double> y2(d.y.size());
  // The same trend with other noise of the size of the standard errors.
  for (size_t i = 0; i < y2.size(); ++i) y2[i] = d.y[i] + 4e-5 * std::sin(1.7 * static_cast<double>(i));
  SetCohort(d.x, {d.y, y2}, d.w);
  calc_->RescaleX();
  const int16_t G = Prepare();
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.0);
  calc_->gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
  KnNullProgress quiet;
  const int n = static_cast<int>(d.x.size());
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = (*calc_->gpmX)(i + 1, 2);
  for (int16_t k = 0; k <= 2; ++k) {
    SCOPED_TRACE(k);
    // The smallest QR SSE of column 2 over every placement.
    double best = 1e300;
    std::vector<double> tau;
    std::function<void(int, int)> visit = [&](int level, int first) {
      if (level == k) {
        best = std::min(best, tktest::WeightedSSEByQR(tktest::HingeDesign(x, tau), n, 2 + k, y2, d.w));
        return;
      }
      for (int g = first; g <= G; ++g) {
        tau.push_back((*calc_->gpcvGrid)(g));
        visit(level + 1, static_cast<int>((*calc_->gpcvNextGrid)(g)));
        tau.pop_back();
      }
    };
    visit(0, 1);
    for (int jump = 0; jump <= 1; ++jump) {
      kn::ColumnVector knots, param, ssMin(2);
      kn::Matrix ssGrd;
      if (jump)
        knCalculatorJump(*calc_).GridSearch_WithJumpModel(2, k, knots, param, ssMin, G, ssGrd, 0, &quiet);
      else
        calc_->GridSearch(2, k, knots, param, ssMin, G, ssGrd, nullptr);
      EXPECT_REL_NEAR(ssMin(2), best, 1e-8) << (jump ? "jump search" : "grid search");
    }
  }
}

// The same cohorts against numpy's brute-force search
// (tests/data/engine/calculator/make_small_error_reference.py): the same
// trendknots and the SSE to 1e-10 relative, for k = 0..4.
TEST_F(CalculatorTest, SmallStandardErrorsMatchTheReferenceSearch) {
  std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/small_error_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name;
    int k = 0;
    double sse = 0.0, gap = 0.0;
    f >> name >> k >> sse >> gap;
    std::vector<double> years(k);
    for (double& v : years) f >> v;
    SCOPED_TRACE(line);
    const tktest::SmallErrorData d = name == "LogRatesNear75" ? tktest::LogRatesNear75() : tktest::SteepLinear();
    SetCohort(d.x, {d.y}, d.w);
    calc_->RescaleX();
    const int16_t G = Prepare();
    kn::ColumnVector knots, param, ssMin(1);
    kn::Matrix ssGrd;
    calc_->GridSearch(1, static_cast<int16_t>(k), knots, param, ssMin, G, ssGrd, nullptr);
    EXPECT_REL_NEAR(ssMin(1), sse, 1e-10);
    ASSERT_EQ(knots.Nrows(), k);
    for (int j = 1; j <= k; ++j) EXPECT_EQ(knots(j) + 1990.0, years[j - 1]) << "trendknot " << j;
    ++cases;
  }
  EXPECT_EQ(cases, 10);
}

}  // namespace
