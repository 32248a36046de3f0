#include <gtest/gtest.h>

#include <sys/resource.h>

#include <Eigen/Dense>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"
#include "support/ReferenceFile.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

class SelModESR : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    knSession& s = Session();
    s.SetInt(knSession::NV_FIT_METHOD, 1);
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 2);
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 199);
    s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
    s.SetInt(knSession::NV_PERM_SEED, 0);
    s.SetInt(knSession::NV_PERM_PVALUE_METHOD, 0);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  }
  // A bent cohort: slope 0.6 up to x = 9.4, then -0.5, with noise of size
  // `noise`; x from 2001.
  void Cohort(int n, double bend, double noise) {
    std::vector<double> x = Range(n, 2001.0), y(n);
    for (int i = 0; i < n; ++i)
      y[i] = 3.0 + 0.6 * i - (0.6 + bend) * std::max(0.0, i - 9.4) + noise * std::sin(2.7 * i + 0.3 * i * i);
    SetCohort(x, {y});
  }
  // Runs the driver; the holder owns the record.
  knCalcData& Run(int32_t analysis = 0, knBackgroundProgressTrackerWithBar* tracker = nullptr) {
    holder_ = std::make_unique<knCalcDataHandler>(0);
    auto* data = new knCalcData();
    try {
      calc_->SelModESR(data, tracker, analysis, 0, holder_.get());
    } catch (const KnException& e) {
      ADD_FAILURE() << e.GetErrorMessage() << " | " << e.GetSource() << " | " << e.GetCallpath();
      throw;
    }
    EXPECT_EQ(holder_->GetNumCalcData(), 1);
    return *holder_->GetCalcData(0);
  }
  // The weighted cohort of hudson/criteria_reference.txt.
  void CriteriaCohort() {
    const std::vector<double> y = {2.1, 2.9, 4.2, 4.8, 6.1, 7.2, 7.9, 7.4, 6.8, 6.5, 5.7, 5.2, 5.6, 6.3, 7.1, 7.4};
    const std::vector<double> w = {1.0, 2.0, 1.5, 1.0, 0.5, 1.0, 2.0, 1.0, 1.0, 1.5, 1.0, 0.8, 1.2, 1.0, 2.0, 1.0};
    SetCohort(Range(16, 2001.0), {y}, w);
  }
  static int16_t ArgMin(const knCalcData& d, int32_t type) {
    int16_t best = 0;
    for (int i = 1; i < d.GetNumModels(); ++i)
      if (d.GetModel(i).GetBICValue(type) < d.GetModel(best).GetBICValue(type)) best = static_cast<int16_t>(i);
    return best;
  }
  std::unique_ptr<knCalcDataHandler> holder_;
};

TEST(knCalculatorEarlyStoppingSeed, ZeroSeedsWithTheAnalysisIndex) {
  EXPECT_EQ(knCalculator::EarlyStoppingSeed(0, 3), 7163);
  EXPECT_EQ(knCalculator::EarlyStoppingSeed(12, 3), 12);
  EXPECT_EQ(knCalculator::EarlyStoppingSeed(12, 0), 12);
}

// NV_PERM_SEED = 0 with analysis 3 draws the same permutations as seed 7163.
TEST_F(SelModESR, ZeroSeedUsesSevenThousandOneHundredSixtyPlusTheAnalysis) {
  auto tests = [&](int seed, int analysis) {
    Session().SetInt(knSession::NV_PERM_SEED, seed);
    Cohort(18, 0.15, 0.6);
    const knCalcData& d = Run(analysis);
    std::vector<double> v;
    for (int i = 0; i < d.GetNumFTests(); ++i) {
      v.push_back(d.GetFTest(i).GetPermPVal());
      v.push_back(d.GetFTest(i).GetNumPerm());
    }
    return v;
  };
  const std::vector<double> a = tests(0, 3), b = tests(7163, 0), c = tests(0, 0);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Fixed number of permutations: every test counts all P data sets.
TEST_F(SelModESR, FixedPermutationCountUsesEveryDataSet) {
  Session().SetInt(knSession::NV_PERM_PVALUE_METHOD, 2);
  Session().SetInt(knSession::NV_NUM_PERMUTATIONS, 99);
  Cohort(18, 0.15, 0.6);
  const knCalcData& d = Run();
  ASSERT_GE(d.GetNumFTests(), 1);
  for (int i = 0; i < d.GetNumFTests(); ++i) {
    EXPECT_EQ(d.GetFTest(i).GetNumPerm(), 100);
    const double c = d.GetFTest(i).GetPermPVal() * 100.0;
    EXPECT_NEAR(c, std::round(c), 1e-9);
  }
}

// Early stopping: a test that stops before P stops exactly where the table
// allows it (trials, count), and its p-value is count / trials.
TEST_F(SelModESR, EarlyStoppingEndsATestWhereTheTableDecides) {
  Session().SetInt(knSession::NV_NUM_PERMUTATIONS, 1499);
  Session().SetInt(knSession::NV_MAX_KNOTS, 1);
  for (int method : {0, 1}) {
    SCOPED_TRACE(method == 0 ? "B-value rule" : "curtailed rule");
    Session().SetInt(knSession::NV_PERM_PVALUE_METHOD, method);
    Cohort(16, -0.6, 1.5);  // no bend: the null holds, counts grow fast
    const knCalcData& d = Run();
    ASSERT_EQ(d.GetNumFTests(), 1);
    const knFTest& t = d.GetFTest(0);
    const int trials = t.GetNumPerm();
    const int count = static_cast<int>(std::lround(t.GetPermPVal() * trials));
    EXPECT_LT(trials, 1500);
    EXPECT_NEAR(t.GetPermPVal(), static_cast<double>(count) / trials, 1e-12);
    const EarlyStopper* stopper = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, method == 1);
    EXPECT_TRUE(stopper->CanStop(trials, count));
    EXPECT_EQ(d.GetBestFit(), 0);
  }
}

// The information criteria choose by their own value: modified BIC, BIC3
// and WBIC each minimise their statistic over the models (the plain BIC of
// a table is -1 under codes 2 and 3).
TEST_F(SelModESR, CriteriaChooseByTheirOwnStatistic) {
  struct Case {
    int method, type;
  } cases[] = {{knSession::SEL_BIC, 0}, {knSession::SEL_MBIC, 3}, {knSession::SEL_BIC3, 1}, {knSession::SEL_WBIC, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method);
    Session().SetInt(knSession::NV_MODEL_SELECTION, c.method);
    Cohort(20, 0.9, 0.25);
    const knCalcData& d = Run();
    ASSERT_EQ(d.GetNumModels(), 3);
    EXPECT_EQ(d.GetBestFit(), ArgMin(d, c.type));
    EXPECT_GT(d.GetBestFit(), 0);  // the bend is clear; minK would be the fault
    EXPECT_EQ(d.GetNumFTests(), 0);
  }
}

// Weighted BIC on this path: the tables carry the fitting data, so the
// weight w (statistic 22) is the largest partial R-squared, not 0, and the
// WBIC (statistic 20) uses it.
TEST_F(SelModESR, WeightedBICGetsItsWeightFromTheFittingData) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_WBIC);
  Cohort(20, 0.9, 0.25);
  const knCalcData& d = Run();
  const int n = 20;
  for (int k = 0; k < d.GetNumModels(); ++k) {
    SCOPED_TRACE(testing::Message() << "k = " << k);
    const knTable& t = d.GetModel(k);
    const double w = t.GetBICValue(4);
    if (k == 0) {
      EXPECT_EQ(w, 0.0);
    } else {
      EXPECT_GT(w, 0.0);
      EXPECT_LE(w, 1.0);
    }
    const double sse = t.GetSSE();
    EXPECT_NEAR(t.GetBICValue(2), std::log(sse / n) + std::log(double(n)) * ((2.0 + w) * k + 2.0) / n, 1e-12);
    EXPECT_EQ(t.GetFitData().capcvX[0](1), 2001.0);  // unshifted x
  }
}

// Statistics 20 and 22 of the Hudson fits of a weighted cohort against an
// independent computation (tests/data/engine/calculator/hudson/
// make_criteria_reference.py): the continuous fits, their windows' partial
// R-squared on the data scale, and the WBIC.
TEST_F(SelModESR, WeightedBICMatchesAnIndependentComputation) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_WBIC);
  CriteriaCohort();
  const knCalcData& d = Run();
  ASSERT_EQ(d.GetNumModels(), 3);
  int cases = 0;
  // Rows: K, SSE, statistic 22 (weight), WBIC, modified BIC.
  for (const tktest::RefLine& line :
       tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/hudson/criteria_reference.txt")) {
    const int K = line.Int(0);
    const double sse = line.Number(1), weight = line.Number(2), wbic = line.Number(3);
    SCOPED_TRACE(testing::Message() << "K = " << K);
    const knTable& t = d.GetModel(K);
    EXPECT_NEAR(t.GetSSE(), sse, 1e-8 * sse);
    EXPECT_NEAR(t.GetBICValue(4), weight, 1e-7);  // statistic 22
    EXPECT_NEAR(t.GetBICValue(2), wbic, 1e-7);    // statistic 20
    ++cases;
  }
  EXPECT_EQ(cases, 3);
  EXPECT_EQ(d.GetBestFit(), 2);
}

// The modified BIC of a Hudson fit is that of its own design: the cross
// products of the hinges at the fitted (continuous) trendknots, not those of
// the grid placement Hudson's method moved them from
// (tests/data/engine/calculator/hudson/make_criteria_reference.py).
TEST_F(SelModESR, ModifiedBICUsesTheFittedTrendknots) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_MBIC);
  CriteriaCohort();
  const knCalcData& d = Run();
  ASSERT_EQ(d.GetNumModels(), 3);
  int cases = 0;
  // Rows: K, SSE, statistic 22 (weight), WBIC, modified BIC.
  for (const tktest::RefLine& line :
       tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/hudson/criteria_reference.txt")) {
    const int K = line.Int(0);
    const double sse = line.Number(1), mbic = line.Number(4);
    SCOPED_TRACE(testing::Message() << "K = " << K);
    EXPECT_NEAR(d.GetModel(K).GetSSE(), sse, 1e-8 * sse);
    EXPECT_NEAR(d.GetModel(K).GetBICValue(3), mbic, 1e-7);
    ++cases;
  }
  EXPECT_EQ(cases, 3);
  EXPECT_EQ(d.GetBestFit(), 2);
}

// A join between observations appears in the table at its continuous
// location (unshifted scale).
TEST_F(SelModESR, TablesReportHudsonsTrendknots) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  Session().SetInt(knSession::NV_MAX_KNOTS, 1);
  std::vector<double> x = Range(14, 2001.0), y(14);
  for (int i = 0; i < 14; ++i) y[i] = 2.0 + 0.5 * i - 1.1 * std::max(0.0, i - 6.5) + (i % 3 == 0 ? 0.01 : -0.005);
  SetCohort(x, {y});
  const knCalcData& d = Run();
  ASSERT_EQ(d.GetNumModels(), 2);
  const knTable& t = d.GetModel(1);
  ASSERT_EQ(t.GetNumTrendknots(), 1u);
  const double tau = t.GetTrendknot(0).GetValue();
  EXPECT_GT(tau, 2007.0);
  EXPECT_LT(tau, 2008.0);
  EXPECT_NE(tau, 2007.0);
  EXPECT_EQ(tau, std::floor((tau - 2001.0) * 1e6 + 0.5) / 1e6 + 2001.0);  // six decimals
}

// An exact fit at k = 1: P becomes 1, no permutation test, best fit 1.
TEST_F(SelModESR, ExactFitEndsTheSelection) {
  std::vector<double> x = Range(14, 2001.0), y(14);
  for (int i = 0; i < 14; ++i) y[i] = i <= 6 ? 1.0 + i : 7.0 - 0.5 * (i - 6);
  SetCohort(x, {y});
  const knCalcData& d = Run();
  EXPECT_EQ(d.GetBestFit(), 1);
  EXPECT_EQ(d.GetNumFTests(), 0);
  EXPECT_EQ(d.GetNumModels(), 3);
}

// Error model 3 takes the record's weight matrix, and the calculator does
// not keep the pointer afterwards; without one the cohort is refused with
// a clear message.
TEST_F(SelModESR, SuppliedVarianceMatrixIsTakenFromTheRecord) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 3);
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  const int n = 14;
  Cohort(n, 0.9, 0.2);
  knCalcData::DoubleRows V;
  for (int i = 0; i < n; ++i) {
    KnVector<double> row;
    for (int j = 0; j < n; ++j) row.AddElement(i == j ? 0.25 + 0.05 * (i % 3) : (std::abs(i - j) == 1 ? 0.02 : 0.0));
    V.AddElement(row);
  }
  kn::ColumnVector y(n);
  for (int i = 1; i <= n; ++i) y(i) = (*calc_->gpmY)(i, 1);
  holder_ = std::make_unique<knCalcDataHandler>(0);
  auto* data = new knCalcData();
  holder_->AddCalcData(data);
  ASSERT_TRUE(data->SetVarianceCovarianceMatrix(V, y, false));
  calc_->SelModESR(data, nullptr, 0, 0, nullptr);
  EXPECT_EQ(data->GetNumModels(), 3);
  EXPECT_EQ(calc_->gpmVarCovar, nullptr);
  EXPECT_TRUE(*calc_->gpmWgt == *data->GetWeightMatrix());

  Cohort(n, 0.9, 0.2);
  knCalcData plain;
  try {
    calc_->SelModESR(&plain, nullptr, 0, 0, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("variance-covariance weight matrix is missing"), std::string::npos);
    EXPECT_NE(std::string(e.GetCallpath()).find("SelModESR() of knCalculator"), std::string::npos);
  }
  EXPECT_EQ(calc_->gpmVarCovar, nullptr);
}

// A cancel before the fits: no model, the record is still filed.
TEST_F(SelModESR, CancelledCohortIsStillFiled) {
  std::atomic<bool> cancel{true};
  knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
  Cohort(16, 0.9, 0.2);
  const knCalcData& d = Run(0, &tracker);
  EXPECT_EQ(d.GetNumModels(), 0);
  EXPECT_EQ(tracker.GetPosition(), 100);
}

// n = 100 with four trendknots: the Q table is sized by the configurations
// produced (about 2.1 million), well within 500 MB.
TEST_F(SelModESR, HundredObservationsWithFourTrendknotsFitInFiveHundredMegabytes) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  Session().SetInt(knSession::NV_MIN_KNOTS, 4);
  Session().SetInt(knSession::NV_MAX_KNOTS, 4);
  const int n = 100;
  std::vector<double> x = Range(n, 1921.0), y(n);
  for (int i = 0; i < n; ++i)
    y[i] = 5.0 + 0.1 * i - 0.2 * std::max(0.0, i - 22.5) + 0.3 * std::max(0.0, i - 51.2) -
           0.25 * std::max(0.0, i - 74.8) + 0.05 * std::sin(1.9 * i);
  SetCohort(x, {y});
  const knCalcData& d = Run();
  ASSERT_EQ(d.GetNumModels(), 1);
  EXPECT_EQ(d.GetModel(0).GetNumTrendknots(), 4u);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "peak memory is not meaningful under the address sanitizer";
#endif
  EXPECT_LT(ru.ru_maxrss, 500L * 1024L);  // kilobytes
}

}  // namespace

namespace {

// The smallest SSE of the grid driver's search without points between
// observations, by plain enumeration: trendknots on x_a with a_1 >= nEnd + 1,
// a_(i+1) - a_i >= nBetween + 1, a_K <= n - nEnd; the hinge design fitted
// by QR.
double GridMinimum(const std::vector<double>& x, const std::vector<double>& y, int K, int nEnd, int nBetween) {
  const int n = static_cast<int>(x.size());
  double best = std::numeric_limits<double>::infinity();
  std::vector<int> a(K);
  std::function<void(int, int)> place = [&](int i, int from) {
    if (i == K) {
      Eigen::MatrixXd X(n, K + 2);
      Eigen::VectorXd Y(n);
      for (int r = 0; r < n; ++r) {
        X(r, 0) = 1.0;
        X(r, 1) = x[r] - x[0];
        for (int j = 0; j < K; ++j) X(r, j + 2) = std::max(0.0, x[r] - x[a[j] - 1]);
        Y(r) = y[r];
      }
      best = std::min(best, (Y - X * X.colPivHouseholderQr().solve(Y)).squaredNorm());
      return;
    }
    for (int v = from; v <= n - nEnd; ++v) {
      a[i] = v;
      place(i + 1, v + nBetween + 1);
    }
  };
  place(0, nEnd + 1);
  return best;
}

// Short series: every cohort the observations rule (K + (K - 1) B + 2E)
// admits gets all its models, permutation tests included, each no worse
// than the grid search. Hudson's cut rule used to need K more observations
// (n = 8 with two trendknots: "Partition(8,8) is out of bounds."; 17 to 21
// with four: no admissible placement).
TEST_F(SelModESR, ShortSeriesFitEveryNumberOfTrendknotsTheGridSearchFits) {
  Session().SetInt(knSession::NV_NUM_PERMUTATIONS, 9);
  Session().SetInt(knSession::NV_PERM_PVALUE_METHOD, 2);
  struct Case {
    int n;
    int16_t maxK;
  } cases[] = {{8, 2}, {9, 2}, {10, 2}, {11, 2}, {11, 3}, {12, 2}, {12, 3},
               {14, 4}, {17, 4}, {18, 4}, {19, 4}, {20, 4}, {21, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n = " << c.n << ", maxK = " << c.maxK);
    Session().SetInt(knSession::NV_MAX_KNOTS, c.maxK);
    std::vector<double> x = Range(c.n, 2001.0), y(c.n);
    for (int i = 0; i < c.n; ++i)
      y[i] = 10.0 + i - 3.0 * std::max(0, i - 2) + 4.0 * std::max(0, i - 5) + 0.3 * std::sin(1.7 * i * i);
    for (const int32_t method : {knSession::SEL_PERMUTATION, knSession::SEL_BIC}) {
      Session().SetInt(knSession::NV_MODEL_SELECTION, method);
      SetCohort(x, {y});
      const knCalcData& d = Run();
      ASSERT_EQ(d.GetNumModels(), c.maxK + 1);
      for (int16_t k = 0; k <= c.maxK; ++k) {
        const knTable& t = d.GetModel(k);
        ASSERT_EQ(t.GetNumTrendknots(), static_cast<uint32_t>(k));
        EXPECT_LE(t.GetSSE(), GridMinimum(x, y, k, 2, 2) * (1.0 + 1e-12) + 1e-12) << "k = " << k;
      }
      if (method == knSession::SEL_PERMUTATION) {
        EXPECT_GT(d.GetNumFTests(), 0);
      }
    }
  }
}

// With NV_VARYING_OBS and action 1 the maximum falls by the observations
// rule, as in the grid driver: 12 observations hold 3 trendknots, not 4.
TEST_F(SelModESR, VaryingObservationsLowerTheMaximumByTheObservationsRule) {
  Session().SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  Session().SetInt(knSession::NV_MAX_KNOTS, 4);
  Session().SetBool(knSession::NV_VARYING_OBS, true);
  Session().SetInt(knSession::NV_UNEVEN_OBS_ACTION, 1);
  Cohort(12, 1.0, 0.2);
  EXPECT_EQ(Run().GetNumModels(), 4);
}

}  // namespace
