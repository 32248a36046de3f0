#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/KnNullProgress.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorHudsonDetail.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "stats/RandomZeroToOne.h"
#include "support/ReferenceFile.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// The Hudson path of one cohort as its driver sets it up: weights, the grid
// of observed x values (the grid driver's rule, no points between
// observations), the partition table of column 1 and the Q rows up to maxK.
class Hudson : public CalculatorTest {
 protected:
  void Fit(const std::vector<double>& x, const std::vector<std::vector<double>>& ys, std::vector<double> w,
           int16_t maxK) {
    SetCohort(x, ys, std::move(w));
    kn::Matrix S, T;
    calc_->WLSWgt(S, T, 0.0);
    calc_->gmSqrtW = S;
    G_ = calc_->FindGridPoints(static_cast<int16_t>(Session().GetInt(knSession::NV_MIN_OBS_END)),
                               Session().GetInt(knSession::NV_MIN_OBS_BETWEEN), 0);
    calc_->PreCalcXWX();
    const int32_t n = static_cast<int32_t>(x.size());
    table_ = std::make_unique<knUpperTriangularMatrix>(n, n);
    calc_->Partitions(*table_);
    Q_ = std::make_unique<knQMatrix>(maxK);
    for (int16_t K = 1; K <= maxK; ++K) calc_->PrecomputeQ(K, *table_, *Q_);
  }
  // Grid search of the observed data, then Hudson's method.
  void Observed(int16_t K) {
    ss_.ReSize(2);
    calc_->GridSearch(1, K, kns_, param_, ss_, G_, grd_, &null_);
    gridSSE_ = ss_(1);
    gridKNs_ = kns_;
    gridParam_ = param_;
    calc_->Hudsons(1, K, *table_, *Q_, kns_, param_, ss_);
  }

  // The lines of data set d (1 the observed data) and its grid search, as
  // Hudson's method starts from them.
  void StartFromGrid(int d, int16_t K, kn::ColumnVector& kns, kn::ColumnVector& param, kn::ColumnVector& ss) {
    calc_->PartitionSSEs(*table_, d);
    if (d == 1)
      calc_->GridSearch(1, K, kns, param, ss, G_, grd_, &null_);
    else
      calc_->GridSearchForHudsons(2, d, K, kns, param, ss, G_, grd_, &null_);
  }

  // Hudson's method against the plain enumeration for data set d (1 the
  // observed data) and K trendknots, both from the grid search's result:
  // the SSEs within sseTol(reference), the trendknots within 1e-9, the
  // parameters within paramTol(reference) (not compared without paramTol).
  void ExpectHudsonsAgrees(int d, int16_t K, const std::function<double(double)>& sseTol,
                           const std::function<double(double)>& paramTol = {}) {
    kn::ColumnVector ss(2), kns, param;
    StartFromGrid(d, K, kns, param, ss);
    kn::ColumnVector ssRef = ss, knsRef = kns, paramRef = param;
    calc_->Hudsons(d, K, *table_, *Q_, kns, param, ss);
    calc_->HudsonsReference(d, K, *table_, *Q_, knsRef, paramRef, ssRef);
    EXPECT_NEAR(ss(d), ssRef(d), sseTol(ssRef(d)));
    ASSERT_EQ(kns.Nrows(), knsRef.Nrows());
    for (int i = 1; i <= kns.Nrows(); ++i) EXPECT_NEAR(kns(i), knsRef(i), 1e-9);
    if (!paramTol) return;
    ASSERT_EQ(param.Nrows(), paramRef.Nrows());
    for (int i = 1; i <= param.Nrows(); ++i) EXPECT_NEAR(param(i), paramRef(i), paramTol(paramRef(i)));
  }

  int16_t G_ = 0;
  std::unique_ptr<knUpperTriangularMatrix> table_;
  std::unique_ptr<knQMatrix> Q_;
  kn::ColumnVector kns_, param_, ss_, gridKNs_, gridParam_;
  kn::Matrix grd_;
  double gridSSE_ = 0.0;
  KnNullProgress null_;
};

// y = 1 + 2x up to 5.5, slope -1 after: the join lies between x = 5 and 6.
TEST_F(Hudson, FindsAJoinBetweenObservations) {
  std::vector<double> x = Range(12), y(12);
  for (int i = 0; i < 12; ++i) y[i] = x[i] <= 5.5 ? 1.0 + 2.0 * x[i] : 12.0 - (x[i] - 5.5);
  Fit(x, {y}, {}, 1);
  Observed(1);
  EXPECT_GT(gridSSE_, 0.0);
  EXPECT_LT(ss_(1), gridSSE_);
  EXPECT_EQ(ss_(1), 0.0);
  ASSERT_EQ(kns_.Nrows(), 1);
  EXPECT_NEAR(kns_(1), 5.5, 1e-6);
  // intercepts, slopes, slope change
  const double want[] = {1.0, 17.5, 2.0, -1.0, -3.0};
  ASSERT_EQ(param_.Nrows(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(param_.element(i), want[i], 1e-9) << "entry " << i + 1;
}

// Weighted noisy data against an independent continuous least-squares fit
// (tests/data/engine/calculator/hudson/make_continuous_fit.py).
TEST_F(Hudson, AgreesWithAnIndependentContinuousFit) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::vector<double> y = {2.1, 2.9, 4.2, 4.8, 6.1, 7.2, 7.9, 7.4, 6.8, 6.5, 5.7, 5.2, 5.6, 6.3, 7.1, 7.4};
  const std::vector<double> w = {1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 2.0, 1.0};
  int cases = 0;
  // Rows: K, SSE, the K trendknots, the first intercept, the first slope and
  // the K slope changes.
  for (const tktest::RefLine& line :
       tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/hudson/continuous_fit.txt")) {
    const int K = line.Int(0);
    const double sse = line.Number(1);
    const std::vector<double> numbers = line.Numbers(2);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(2 * K + 2)) << line.Where();
    const std::vector<double> tau(numbers.begin(), numbers.begin() + K), b(numbers.begin() + K, numbers.end());
    SCOPED_TRACE(testing::Message() << "K = " << K);
    Fit(x, {y}, w, static_cast<int16_t>(K));
    Observed(static_cast<int16_t>(K));
    EXPECT_LT(ss_(1), gridSSE_);
    EXPECT_NEAR(ss_(1), sse, 1e-8 * sse);
    for (int i = 1; i <= K; ++i) EXPECT_NEAR(kns_(i), tau[i - 1], 2e-6);
    EXPECT_NEAR(param_(1), b[0], 1e-5);      // first intercept
    EXPECT_NEAR(param_(K + 2), b[1], 1e-5);  // first slope
    for (int i = 1; i <= K; ++i) EXPECT_NEAR(param_(2 * K + 2 + i), b[1 + i], 1e-5);
    ++cases;
  }
  EXPECT_EQ(cases, 2);
}

// A permuted data set only lowers its own minimum; an equal minimum of the
// observed data keeps the grid search's trendknots; K = 0 changes nothing.
TEST_F(Hudson, OnlyAStrictlyBetterObservedFitReplacesTheGridResult) {
  std::vector<double> x = Range(14), y(14), z(14);
  for (int i = 0; i < 14; ++i) {
    y[i] = x[i] <= 6.0 ? 3.0 + x[i] : 9.0 - 0.5 * (x[i] - 6.0);  // join on the observation x = 6
    z[i] = 1.0 + 0.3 * x[i] + 0.7 * std::sin(1.3 * i) + (x[i] > 7.4 ? 0.9 * (x[i] - 7.4) : 0.0);
  }
  Fit(x, {y, z}, {}, 2);
  Observed(1);
  EXPECT_EQ(gridSSE_, 0.0);
  EXPECT_EQ(ss_(1), 0.0);
  EXPECT_TRUE(kns_ == gridKNs_);
  EXPECT_TRUE(param_ == gridParam_);

  for (int16_t K : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "K = " << K);
    calc_->PartitionSSEs(*table_, 2);
    kn::ColumnVector ss(2), kns = kns_, param = param_;
    ss(1) = 123.0;
    calc_->GridSearchForHudsons(2, 2, K, kns, param, ss, G_, grd_, &null_);
    const double grid = ss(2);
    EXPECT_EQ(param.Nrows(), 3 * K + 2);
    param = param_;
    calc_->Hudsons(2, K, *table_, *Q_, kns, param, ss);
    EXPECT_LE(ss(2), grid);
    if (K == 0) {
      EXPECT_EQ(ss(2), grid);
    }
    EXPECT_EQ(ss(1), 123.0);
    EXPECT_TRUE(kns == kns_);
    EXPECT_TRUE(param == param_);
  }
}

// The grid search of permuted data sets against its plain enumeration.
TEST_F(Hudson, GridSearchForHudsonsMatchesThePlainEnumeration) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(11);
  const int n = 22;
  std::vector<double> x(n), y(n), z(n), w(n);
  double xi = 3.0;
  for (int i = 0; i < n; ++i) {
    xi += 0.5 + rng.getRandom();
    x[i] = xi;
    y[i] = rng.getRandom();
    z[i] = std::sin(0.4 * xi) + 0.2 * rng.getRandom();
    w[i] = 0.5 + rng.getRandom();
  }
  Fit(x, {y, z}, w, 1);
  for (int16_t K = 0; K <= 3; ++K) {
    SCOPED_TRACE(testing::Message() << "K = " << K);
    kn::ColumnVector fast(3), ref(3), kns, param;
    calc_->GridSearchForHudsons(2, 3, K, kns, param, fast, G_, grd_, &null_);
    calc_->GridSearchForHudsonsReference(3, K, ref, G_, &null_);
    EXPECT_NEAR(fast(3), ref(3), 1e-10 * (1.0 + ref(3)));
    EXPECT_EQ(fast(1), 0.0);  // other entries untouched
  }
}

// The array form of the constrained adjustment against the matrix form, for
// every join-type combination of random cuts.
TEST(knCalculatorAdjustBetas, FastFormMatchesTheMatrixForm) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(5);
  for (int K = 1; K <= 4; ++K) {
    const int P = 2 * K + 2;
    std::vector<knPartition> parts(K + 1);
    kn::Matrix S(P, P), C(K, P);
    kn::ColumnVector theta(P);
    std::vector<double> xJ(K), xJ1(K);
    for (int s = 0; s <= K; ++s) {
      Eigen::Matrix2d L;
      L << 1.0 + rng.getRandom(), 0.0, rng.getRandom() - 0.5, 0.5 + rng.getRandom();
      parts[s].mInvXWX = L * L.transpose();
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) S(2 * s + 1 + a, 2 * s + 1 + b) = parts[s].mInvXWX(a, b);
      theta(2 * s + 1) = 2.0 * rng.getRandom();
      theta(2 * s + 2) = rng.getRandom() - 0.5;
    }
    for (int i = 0; i < K; ++i) {
      xJ[i] = 3.0 * i + 2.0 + rng.getRandom();
      xJ1[i] = xJ[i] + 1.0;
      C(i + 1, 2 * i + 1) = 1.0;
      C(i + 1, 2 * i + 2) = xJ[i];
      C(i + 1, 2 * i + 3) = -1.0;
      C(i + 1, 2 * i + 4) = -xJ[i];
    }
    const kn::Matrix DQ = C * S * C.t();
    std::vector<double> tri(2 * K - 1);
    for (int i = 0; i < K; ++i) tri[i] = DQ(i + 1, i + 1);
    for (int i = 0; i + 1 < K; ++i) tri[K + i] = DQ(i + 2, i + 1);
    std::vector<const knPartition*> seg(K + 1);
    for (int s = 0; s <= K; ++s) seg[s] = &parts[s];
    std::vector<int32_t> t(K, 1);
    while (true) {
      SCOPED_TRACE(testing::Message() << "K = " << K << " types " << t[0] << (K > 1 ? t[1] : 0) << (K > 2 ? t[2] : 0));
      kn::ColumnVector xs(K);
      std::vector<double> xa(K);
      for (int i = 0; i < K; ++i) xa[i] = xs(i + 1) = t[i] == 3 ? xJ1[i] : t[i] == 2 ? xJ[i] : 99.0;
      kn::ColumnVector corr(P);
      const double want = knCalculator::AdjustBetas(S, C, DQ, theta, corr, xs, t, static_cast<int16_t>(K));
      std::vector<double> out(P);
      const double got = knhudson::AdjustFast(K, seg.data(), tri.data(), xa.data(), t.data(), theta.data(), out.data());
      EXPECT_NEAR(got, want, 1e-12 * (1.0 + std::fabs(want)));
      for (int j = 0; j < P; ++j) EXPECT_NEAR(out[j], theta(j + 1) - (want == 0.0 ? 0.0 : corr(j + 1)), 1e-12);
      int i = K - 1;
      while (i >= 0 && t[i] == 3) t[i--] = 1;
      if (i < 0) break;
      ++t[i];
    }
  }
}

}  // namespace

namespace {

// The pruned search against the plain enumeration, for the observed data
// and permuted data sets of a noisy cohort, K = 1..4.
TEST_F(Hudson, MatchesThePlainEnumeration) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(23);
  const int n = 24;
  std::vector<double> x = Range(n), y(n), w(n);
  for (int i = 0; i < n; ++i) {
    y[i] = 2.0 + 0.4 * i - 0.9 * std::max(0.0, i - 7.3) + 0.8 * std::max(0.0, i - 15.6) + 0.6 * rng.getRandom();
    w[i] = 0.5 + rng.getRandom();
  }
  std::vector<std::vector<double>> ys = {y, y};
  Fit(x, ys, w, 4);
  for (int16_t K = 1; K <= 4; ++K) {
    for (int set = 0; set < 4; ++set) {
      SCOPED_TRACE(testing::Message() << "K = " << K << " data set " << set);
      const int d = set == 0 ? 1 : 2;
      if (d == 2) {
        for (int i = 1; i <= n; ++i) (*calc_->gpmY)(i, 2) = y[i - 1] + 0.5 * (rng.getRandom() - 0.5);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectHudsonsAgrees(
          d, K, [](double sse) { return 1e-10 * sse; }, [](double) { return 1e-8; }));
    }
  }
}

}  // namespace

namespace {

// The pruned search against the plain enumeration on hard cohorts: equal
// slopes (free joins of parallel lines have no meeting point), parallel
// lines with a jump, joins exactly on observations, weights over eight
// orders of magnitude and one dominant weight; observed data and a
// permuted data set, K = 1 .. maxK.
TEST_F(Hudson, MatchesThePlainEnumerationOnHardCohorts) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(41);
  struct Case {
    const char* name;
    int n;
    int16_t maxK;
    std::function<double(int)> y;
    std::function<double(int)> w;
  };
  const Case cases[] = {
      {"equal slopes", 19, 3, [](int i) { return i % 2 == 0 ? 1.0 : 2.0; }, [](int) { return 1.0; }},
      {"parallel lines with a jump", 16, 2, [](int i) { return 0.5 * i + (i >= 8 ? 3.0 : 0.0); },
       [](int) { return 1.0; }},
      {"joins on observations", 16, 2,
       [](int i) { return 3.0 + 0.8 * i - 1.5 * std::max(0, i - 5) + 1.1 * std::max(0, i - 10); },
       [](int) { return 1.0; }},
      {"weights over eight decades", 22, 4,
       [&](int i) { return 2.0 + 0.3 * i - 0.7 * std::max(0.0, i - 8.4) + 0.4 * rng.getRandom(); },
       [&](int) { return std::pow(10.0, 8.0 * rng.getRandom() - 4.0); }},
      {"one dominant weight", 18, 3, [&](int i) { return std::sin(0.6 * i) + 0.2 * rng.getRandom(); },
       [](int i) { return i == 9 ? 1e6 : 1.0; }},
  };
  for (const Case& c : cases) {
    std::vector<double> x = Range(c.n), y(c.n), z(c.n), w(c.n);
    for (int i = 0; i < c.n; ++i) {
      y[i] = c.y(i);
      w[i] = c.w(i);
      z[i] = y[i] + std::floor(3.0 * rng.getRandom()) - 1.0;
    }
    Fit(x, {y, z}, w, c.maxK);
    for (int16_t K = 1; K <= c.maxK; ++K) {
      for (int d = 1; d <= 2; ++d) {
        SCOPED_TRACE(testing::Message() << c.name << ", K = " << K << ", data set " << d);
        ASSERT_NO_FATAL_FAILURE(ExpectHudsonsAgrees(
            d, K, [](double sse) { return 1e-12 + 1e-10 * sse; },
            [](double p) { return 1e-6 * (1.0 + std::fabs(p)); }));
      }
    }
    if (std::string(c.name) == "joins on observations") {
      // The exact joins: SSE 0 with the trendknots on x = 5 and x = 10.
      Observed(2);
      EXPECT_EQ(ss_(1), 0.0);
      ASSERT_EQ(kns_.Nrows(), 2);
      EXPECT_NEAR(kns_(1), 5.0, 1e-6);
      EXPECT_NEAR(kns_(2), 10.0, 1e-6);
    }
  }
}

}  // namespace

namespace {

// A seeded sweep of small cohorts (cut rules 1..2 apart, integer-valued
// noise, unit or unequal weights, observed and permuted data) against the
// plain enumeration: the pruned combinations never hold the minimum.
TEST_F(Hudson, MatchesThePlainEnumerationOverASweepOfCohorts) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(1234);
  int compared = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int nEnd = 1 + trial % 2, nBetween = 1 + (trial / 2) % 2;
    Session().SetInt(knSession::NV_MIN_OBS_END, nEnd);
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, nBetween);
    const int n = 12 + static_cast<int>(rng.getRandom() * 12);
    const bool weighted = trial % 3 == 0;
    std::vector<double> x = Range(n), y(n), z(n), w(n);
    for (int i = 0; i < n; ++i) {
      y[i] = trial % 4 < 2 ? 1.0 + 0.5 * i + std::floor(3.0 * rng.getRandom()) : std::floor(3.0 * rng.getRandom());
      z[i] = y[i] + std::floor(3.0 * rng.getRandom()) - 1.0;
      w[i] = weighted ? 0.2 + 4.8 * rng.getRandom() : 1.0;
    }
    // Trendknots the grid of observed x values can place.
    const int maxK = std::min(4, (n - 2 * nEnd - 3) / (nBetween + 3) + 1);
    if (maxK < 1) continue;
    Fit(x, {y, z}, w, static_cast<int16_t>(maxK));
    for (int16_t K = 1; K <= maxK; ++K) {
      for (int d = 1; d <= 2; ++d) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", K = " << K << ", data set " << d);
        ASSERT_NO_FATAL_FAILURE(ExpectHudsonsAgrees(d, K, [](double sse) { return 1e-12 + 1e-10 * sse; }));
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 150);
}

}  // namespace

namespace {

// With no observation kept between trendknots some placements have
// segments too short for lines of their own (two trendknots on
// neighbouring observations and a third nearby); Hudsons fits them
// directly. A seeded sweep against the plain enumeration, whose direct
// fits use a column-pivoted QR; observed and permuted data, K = 1..4.
TEST_F(Hudson, MatchesThePlainEnumerationWithNoObservationBetweenTrendknots) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(777);
  int compared = 0, direct = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const int nEnd = 1 + trial % 2;
    Session().SetInt(knSession::NV_MIN_OBS_END, nEnd);
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
    const int n = 10 + static_cast<int>(rng.getRandom() * 10);
    std::vector<double> x = Range(n), y(n), z(n), w(n);
    const double k1 = 2.0 + rng.getRandom() * (n - 6), k2 = k1 + 1.0 + rng.getRandom();
    for (int i = 0; i < n; ++i) {
      y[i] = 1.0 + 0.5 * i - 1.7 * std::max(0.0, x[i] - k1) + 2.1 * std::max(0.0, x[i] - k2) +
             0.1 * (rng.getRandom() - 0.5);
      z[i] = y[i] + 0.3 * (rng.getRandom() - 0.5);
      w[i] = trial % 3 == 0 ? 0.2 + 4.8 * rng.getRandom() : 1.0;
    }
    const int maxK = std::min(4, (n - 2 * nEnd) / 2);
    Fit(x, {y, z}, w, static_cast<int16_t>(maxK));
    for (int16_t K = 1; K <= maxK; ++K) {
      direct += static_cast<int>(Q_->GetRow(K).viShort.size()) / K;
      for (int d = 1; d <= 2; ++d) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", K = " << K << ", data set " << d);
        ASSERT_NO_FATAL_FAILURE(ExpectHudsonsAgrees(
            d, K, [](double sse) { return 1e-12 + 1e-9 * sse; }, [](double p) { return 1e-6 * (1.0 + std::fabs(p)); }));
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(direct, 1000);
}

}  // namespace

namespace {

// One cohort of tests/data/engine/calculator/hudson/brute_force.txt with its
// brute-force continuous fit (make_brute_force.py).
struct BruteForceCase {
  std::string name;
  int nEnd = 0, nBetween = 0, K = 0;
  std::vector<double> x, y, w, knots;
  double sse = 0.0;
};

std::vector<BruteForceCase> ReadBruteForceCases() {
  std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/hudson/brute_force.txt");
  std::vector<BruteForceCase> cases;
  std::string line;
  auto values = [](std::istringstream& f, int count) {
    std::vector<double> v(count);
    for (double& d : v) f >> d;
    return v;
  };
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    if (tag == "case") {
      BruteForceCase c;
      int n = 0;
      f >> c.name >> c.nEnd >> c.nBetween >> c.K >> n;
      c.x.resize(n);
      cases.push_back(c);
      continue;
    }
    if (cases.empty()) break;
    BruteForceCase& c = cases.back();
    const int n = static_cast<int>(c.x.size());
    if (tag == "x") c.x = values(f, n);
    if (tag == "y") c.y = values(f, n);
    if (tag == "w") c.w = values(f, n);
    if (tag == "fit") {
      f >> c.sse;
      c.knots = values(f, c.K);
    }
  }
  return cases;
}

// Hudson's method starts from the grid search on observed x values and can
// only lower its SSE: on noise-free hinges (trendknots on observations that
// bound two minimum-size segments, a chain of three, trendknots between
// observations) and noisy data it never ends above the grid driver's
// search (the same grid) and reaches the continuous optimum of a brute-force
// search. Trendknots on observations that bound two minimum-size segments
// were out of reach of the cut rule: SSE 8.081 instead of 0 for the first
// hinge. With no or one observation kept between trendknots, a trendknot
// on an observation one observation from a trendknot inside a gap (1992 and
// 1993.497 in the first such case) was out of reach, and so, with three
// trendknots, were placements whose segments cannot each own two
// observations (the last three cases).
TEST_F(Hudson, ReachesTheContinuousOptimumAndNeverEndsAboveTheGrid) {
  const std::vector<BruteForceCase> cases = ReadBruteForceCases();
  ASSERT_EQ(cases.size(), 19u);
  for (const BruteForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session().SetInt(knSession::NV_MIN_OBS_END, c.nEnd);
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, c.nBetween);
    // The driver's x shift by the whole part of the smallest x.
    const double shift = std::trunc(c.x.front());
    std::vector<double> x = c.x;
    for (double& v : x) v -= shift;
    Fit(x, {c.y}, c.w, static_cast<int16_t>(c.K));
    Observed(static_cast<int16_t>(c.K));
    EXPECT_LE(ss_(1), gridSSE_);
    EXPECT_NEAR(ss_(1), c.sse, 1e-9 + 1e-7 * c.sse);
    ASSERT_EQ(kns_.Nrows(), c.K);
    for (int i = 1; i <= c.K; ++i) EXPECT_NEAR(kns_(i) + shift, c.knots[i - 1], 1e-4) << "trendknot " << i;
  }
}

// The logarithms of Lake Huron's levels (1875-1972, R's LakeHuron; make_lakehuron.R):
// values near 6.36 that vary by a few thousandths, so that cross products
// of the raw values lose the digits of the SSE and segment SSEs lie far
// below any fixed threshold. For 1 to 3 trendknots the SSE that Hudson's
// method reports is that of a QR fit of the hinge design at its own
// trendknots (1e-10 relative); with 2 it was 1.2e-8 below.
TEST_F(Hudson, TheSSEOfAnIllConditionedSeriesIsThatOfAQRFitAtItsTrendknots) {
  std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/hudson/lakehuron.txt");
  std::vector<double> x, y;
  for (double year = 0.0, level = 0.0; in >> year >> level;) {
    x.push_back(year - 1875.0);  // the driver's shift
    y.push_back(std::log(level));
  }
  ASSERT_EQ(x.size(), 98u);
  const int n = static_cast<int>(x.size());
  Session().SetInt(knSession::NV_MIN_OBS_END, 2);
  Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
  Fit(x, {y}, std::vector<double>(x.size(), 1.0), 3);
  for (int16_t K = 1; K <= 3; ++K) {
    SCOPED_TRACE(K);
    Observed(K);
    ASSERT_EQ(kns_.Nrows(), K);
    Eigen::MatrixXd D(n, K + 2);
    Eigen::VectorXd Y(n);
    for (int i = 0; i < n; ++i) {
      D(i, 0) = 1.0;
      D(i, 1) = x[i];
      for (int j = 0; j < K; ++j) D(i, j + 2) = std::max(x[i] - kns_(j + 1), 0.0);
      Y(i) = y[i];
    }
    const Eigen::VectorXd r = Y - D * D.colPivHouseholderQr().solve(Y);
    const double sse = r.squaredNorm();
    EXPECT_NEAR(ss_(1), sse, 1e-10 * sse) << "Hudson " << ss_(1) << ", QR " << sse;
  }
}

}  // namespace

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bound over cut prefixes (SetPruneHudsonCuts) against the refinement
// that looks at every cut: the same SSE, trendknots, parameters and count
// of configurations bit for bit, for the observed and a permuted data set,
// entering with the grid search's minimum or a far higher one (the minimum
// then falls during the loop), over cohorts with noise, trends, flat and
// tied values, unequal weights and a permuted data set with a missing
// response (no bound then).
// Some runs of cuts are skipped.
TEST_F(Hudson, PrunedCutsGiveTheResultsOfEveryCutBitForBit) {
  struct Case {
    const char* name;
    int n;
    int16_t maxK;
    int nEnd, nBetween;
    std::function<double(int, double)> y;  // observation, a uniform draw
    bool weighted;
  };
  const Case cases[] = {
      {"noise", 20, 7, 1, 1, [](int, double u) { return u; }, false},
      {"trend with three changes", 26, 7, 1, 1,
       [](int i, double u) {
         return 1.0 + 0.4 * i - 0.9 * std::max(0, i - 7) + 1.2 * std::max(0, i - 14) - 0.8 * std::max(0, i - 20) +
                0.3 * u;
       },
       true},
      {"flat", 24, 5, 2, 2, [](int, double) { return 3.0; }, false},
      {"tied values", 30, 5, 2, 2, [](int i, double u) { return std::floor(2.0 * u) + (i > 15 ? 1.0 : 0.0); },
       false},
      {"weighted trend", 40, 3, 2, 2,
       [](int i, double u) { return 5.0 - 0.05 * i + 0.1 * std::max(0, i - 22) + 0.05 * u; }, true},
      {"long noisy trend", 60, 2, 2, 2, [](int i, double u) { return 0.02 * i + 0.2 * u; }, false},
      {"missing response", 22, 4, 1, 1, [](int i, double u) { return i * u; }, false},
  };
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(4242);
  int64_t visitedPruned = 0, visitedAll = 0;
  for (const Case& c : cases) {
    Session().SetInt(knSession::NV_MIN_OBS_END, c.nEnd);
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, c.nBetween);
    std::vector<double> x = Range(c.n), y(c.n), z(c.n), w(c.n);
    for (int i = 0; i < c.n; ++i) {
      y[i] = c.y(i, rng.getRandom());
      w[i] = c.weighted ? 0.2 + 4.8 * rng.getRandom() : 1.0;
    }
    // The permuted data set: y with its values shuffled in part.
    z = y;
    for (int i = c.n - 1; i > 0; i -= 2) std::swap(z[i], z[static_cast<int>(rng.getRandom() * i)]);
    if (std::string(c.name) == "missing response") z[9] = std::nan("");
    Fit(x, {y, z}, w, c.maxK);
    for (int16_t K = 1; K <= c.maxK; ++K) {
      for (int d = 1; d <= 2; ++d) {
        for (const bool high : {false, true}) {
          SCOPED_TRACE(testing::Message() << c.name << ", K = " << K << ", data set " << d << (high ? ", high" : ""));
          kn::ColumnVector ss(2), kns, param;
          StartFromGrid(d, K, kns, param, ss);
          if (high) ss(d) = 4.0 * ss(d) + 1.0;
          kn::ColumnVector ssAll = ss, knsAll = kns, paramAll = param;
          const int64_t before = calc_->GetHudsonCutsVisited();
          calc_->SetPruneHudsonCuts(true);
          calc_->ResetHudsonConfigurations();
          calc_->Hudsons(d, K, *table_, *Q_, kns, param, ss);
          const int64_t configurations = calc_->GetHudsonConfigurations();
          const int64_t between = calc_->GetHudsonCutsVisited();
          calc_->SetPruneHudsonCuts(false);
          calc_->ResetHudsonConfigurations();
          calc_->Hudsons(d, K, *table_, *Q_, knsAll, paramAll, ssAll);
          visitedPruned += between - before;
          visitedAll += calc_->GetHudsonCutsVisited() - between;
          EXPECT_EQ(calc_->GetHudsonCutsVisited() - between, Q_->GetRow(K).lCount);
          EXPECT_EQ(configurations, calc_->GetHudsonConfigurations());
          EXPECT_TRUE(SameBits(ss(d), ssAll(d))) << ss(d) << " against " << ssAll(d);
          ASSERT_EQ(kns.Nrows(), knsAll.Nrows());
          for (int i = 1; i <= kns.Nrows(); ++i) EXPECT_TRUE(SameBits(kns(i), knsAll(i))) << "trendknot " << i;
          ASSERT_EQ(param.Nrows(), paramAll.Nrows());
          for (int i = 1; i <= param.Nrows(); ++i) EXPECT_TRUE(SameBits(param(i), paramAll(i))) << "parameter " << i;
        }
      }
    }
  }
  EXPECT_LT(visitedPruned, visitedAll);
}

}  // namespace
