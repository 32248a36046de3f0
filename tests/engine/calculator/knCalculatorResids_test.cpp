/*
 * Checks the fitted values, residuals and graph rows that Resids derives from given coefficients.
 * Run loads a cohort, calls Resids once and keeps the graph matrix, and the tests compare it with
 * values worked out by hand. Fitted values and weighted residuals for k trendknots sit in row k +
 * 1 of their matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KnDebugSink.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "results/knTable.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

// Coefficients of two trendknots: intercepts 1, 2, 3; slopes 4, 5, 6.
kn::ColumnVector TwoKnotParams() {
  kn::ColumnVector p(8);
  // The first three values are the intercepts, the next three the slopes, and the last two the
  // slope changes: 1.5 - 0.5 = 1 and -0.25 - 1.5 = -1.75.
  const double v[8] = {1, -2, 3, 0.5, 1.5, -0.25, 1.0, -1.75};
  for (int i = 1; i <= 8; ++i) p(i) = v[i - 1];
  return p;
}

class ResidsTest : public CalculatorTest {
 protected:
  void Run(const std::vector<double>& x, const std::vector<double>& y, const kn::ColumnVector& knots, int16_t k,
           const kn::ColumnVector& param, int32_t shift, const kn::Matrix& sqrtW) {
    // The standard errors are 0.5, 1.5, 2.5 and so on, so each value tells which observation it
    // came from.
    SetCohort(x, {y}, {}, Range(static_cast<int32_t>(x.size()), 0.5));
    pred_ = kn::Matrix(k + 1, static_cast<int32_t>(x.size()));
    resid_ = pred_;
    calc_->Resids(k, shift, sqrtW, param, knots, pred_, resid_, table_);
    graph_ = table_.GetGraphMatrix();
  }
  kn::Matrix pred_, resid_, graph_;
  knTable table_;
};

TEST_F(ResidsTest, TrendknotsBetweenObservationsAddGraphRows) {
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8};
  kn::ColumnVector knots(2);
  knots(1) = 2.5;
  knots(2) = 5.0;  // on an observation: no extra row
  kn::Matrix S = kn::Identity(8) * 2.0;
  const kn::ColumnVector p = TwoKnotParams();
  Run(x, y, knots, 2, p, 1990, S);
  ASSERT_EQ(graph_.Nrows(), 9);
  ASSERT_EQ(graph_.Ncols(), 4);
  // Row 4 is the trendknot at 2.5, fitted from the segment that starts there.
  EXPECT_EQ(graph_(4, 1), 1992.5);
  // -9999 marks a row that has no observed value.
  EXPECT_EQ(graph_(4, 2), -9999.0);
  // The segments do not meet, so the choice shows: the second gives 1.75 at 2.5, where the first
  // would give 2.25.
  EXPECT_DOUBLE_EQ(graph_(4, 3), -2.0 + 1.5 * 2.5);
  EXPECT_EQ(graph_(4, 4), 3.5);  // the SE of the next observation
  // x = 5 belongs to the third segment (the one that starts there).
  EXPECT_DOUBLE_EQ(pred_(3, 6), 3.0 - 0.25 * 5.0);
  EXPECT_DOUBLE_EQ(pred_(3, 3), 1.0 + 0.5 * 2.0);
  for (int i = 1; i <= 8; ++i) {
    // The extra row at 2.5 moves observations 4 to 8 down by one.
    const int row = i <= 3 ? i : i + 1;
    EXPECT_EQ(graph_(row, 1), 1989.0 + i);
    EXPECT_EQ(graph_(row, 2), y[i - 1]);
    EXPECT_EQ(graph_(row, 3), pred_(3, i));
    EXPECT_EQ(resid_(3, i), 2.0 * (y[i - 1] - pred_(3, i)));
  }
  const kn::ColumnVector r = table_.GetContextArray(1)[0];
  // The context array holds the unweighted residual, 6 - 1.75 = 4.25, while resid_ holds twice
  // that.
  EXPECT_EQ(r(6), y[5] - pred_(3, 6));
}

TEST_F(ResidsTest, GraphHasOneRowPerObservationAndTrendknot) {
  std::vector<double> x(12), y(12);
  for (int i = 0; i < 12; ++i) {
    x[i] = i;
    y[i] = 0.1 * i;
  }
  kn::ColumnVector knots(2);
  knots(1) = 3.5;
  knots(2) = 7.25;
  Run(x, y, knots, 2, TwoKnotParams(), 0, kn::Identity(12));
  // Neither trendknot falls on an observation, so there are 12 + 2 rows.
  EXPECT_EQ(graph_.Nrows(), 14);
  for (int r = 2; r <= graph_.Nrows(); ++r) EXPECT_GT(graph_(r, 1), graph_(r - 1, 1));
}

TEST_F(ResidsTest, LogModelExponentiatesObservedAndFittedValues) {
  Session().SetBool(knSession::NV_LOG_MODEL, true);
  const std::vector<double> x = {0, 1, 2, 3};
  const std::vector<double> y = {0.1, 0.3, 0.2, 0.4};
  kn::ColumnVector knots(0), p(2);
  p(1) = 0.05;
  p(2) = 0.1;
  Run(x, y, knots, 0, p, 2000, kn::Identity(4));
  ASSERT_EQ(graph_.Nrows(), 4);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(graph_(i, 2), std::exp(y[i - 1]));
    EXPECT_DOUBLE_EQ(graph_(i, 3), std::exp(0.05 + 0.1 * (i - 1)));
    // Only the graph is exponentiated; pred_ stays on the log scale.
    EXPECT_DOUBLE_EQ(pred_(1, i), 0.05 + 0.1 * (i - 1));  // model scale
  }
}

TEST_F(ResidsTest, CorrelatedErrorsWeightResidualsWithTheWholeFactor) {
  Session().SetInt(knSession::NV_AUTOCORRELATION, 2);
  const std::vector<double> x = {0, 1, 2};
  const std::vector<double> y = {1.0, 0.0, 2.0};
  kn::ColumnVector knots(0), p(2);
  p(1) = 0.0;
  p(2) = 0.0;
  kn::Matrix S(3, 3);
  S(1, 1) = 2.0;
  S(1, 2) = -1.0;
  S(2, 2) = 2.0;
  S(2, 3) = -1.0;
  S(3, 3) = 1.0;
  Run(x, y, knots, 0, p, 0, S);
  // All coefficients are 0, so the residuals are S * y. The second is 2 * 0 - 1 * 2 = -2; the
  // diagonal alone would give 0.
  EXPECT_EQ(resid_(1, 1), 2.0);
  EXPECT_EQ(resid_(1, 2), -2.0);
  EXPECT_EQ(resid_(1, 3), 2.0);
}

TEST_F(ResidsTest, TraceGoesToTheDebugSink) {
  std::vector<std::string> lines;
  KnDebugSinkSetCapture([&](const std::string& s) { lines.push_back(s); });
  kn::ColumnVector knots(0), p(2);
  Run({0, 1}, {1, 2}, knots, 0, p, 0, kn::Identity(2));
  // The capture refers to the local lines, so it is removed before the fatal assertion below can
  // leave the test early.
  KnDebugSinkSetCapture(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Resids --------------------------------------------\n");
}

}  // namespace
