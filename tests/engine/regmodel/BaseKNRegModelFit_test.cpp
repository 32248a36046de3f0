/*
 * Fits straight lines with trendknots through fit_BaseKNRegModel and checks the estimates, sums of
 * squares and tables against stored reference values, noise-free data with a known answer, and a
 * separate QR solution. oneGroup turns x, y and variances into the model info, the fit fills an
 * output object, and the tests read that output. The fit's third argument separates a full fit (0)
 * from a search-only fit (1), which skips the tables, and its fourth asks for the extra resampling
 * responses. The switch bKeepXUnshifted lives outside the info, so a test that sets it must also
 * put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "stats/KNRegModelPreparation.h"
#include "support/LeastSquaresQR.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"
#include "engine/regmodel/RegModelTestData.h"

namespace {

using regtest::Values;
using regtest::vec;
using regtest::diag;

// One group with variances v (W = V^-1, diagonal).
BaseKNRegModel_ModelInfo oneGroup(const Values& x, const Values& y, const Values& v, int32_t K) {
  BaseKNRegModel_ModelInfo info;
  info.cTrendKNActionData.capstrGroupID.initialize(1, nullptr);
  info.cTrendKNActionData.capcvX.initialize(1, nullptr);
  info.cTrendKNActionData.capcvY.initialize(1, nullptr);
  info.cTrendKNActionData.capcvX[0] = vec(x);
  info.cTrendKNActionData.capcvY[0] = vec(y);
  info.cTrendKNActionData.smV = kn::SymmetricMatrix::FromLower(diag(v));
  Values w, sw, sv;
  for (double d : v) {
    w.push_back(1.0 / d);
    sw.push_back(std::sqrt(1.0 / d));
    // Taken as the reciprocal of the computed square root of the weight, so that it inverts mSqrtW
    // as closely as doubles allow. A variance of 4 gives w = 0.25, sw = 0.5 and sv = 2.
    sv.push_back(1.0 / std::sqrt(1.0 / d));
  }
  info.mW = diag(w);
  info.mV = diag(v);
  info.mSqrtW = diag(sw);
  info.mSqrtV = diag(sv);
  info.lIndicatorModelType = 1;
  info.lKNNum = K;
  info.lNEnd = 2;
  info.lNBetwn = 2;
  info.lNMidpt = 0;
  info.lIndicatorLogModel = 1;
  info.dAlpha = info.dKNSigLevel = info.dAPCSigLevel = info.dAAPCSigLevel = info.dClstSigLevel = 0.05;
  return info;
}

struct Cohort {
  Values x, y, v;
  std::map<std::string, double> expected;
};

Cohort loadCohort() {
  Cohort c;
  // Rows: year, response, variance.
  for (const Values& row : tktest::ReadNumberRows(std::string(TK_TEST_DATA_DIR) + "/fit_reference_data.txt")) {
    // ASSERT macros need a void function, so a malformed row is reported here and then skipped.
    // The row count checked by the caller catches the loss.
    EXPECT_EQ(row.size(), 3u);
    if (row.size() != 3) continue;
    c.x.push_back(row[0]);
    c.y.push_back(row[1]);
    c.v.push_back(row[2]);
  }
  // Lines: key value.
  const std::string expected = std::string(TK_TEST_DATA_DIR) + "/fit_reference_expected.txt";
  for (const auto& [key, values] : tktest::ReadKeyedNumbers(expected)) {
    EXPECT_EQ(values.size(), 1u) << key;
    // A key without a value stays out of the map, so a later lookup with at() throws instead of
    // comparing with 0.
    if (!values.empty()) c.expected[key] = values[0];
  }
  return c;
}

TEST(BaseKNRegModelFit, RealLookingCohortMatchesAnIndependentWeightedLeastSquaresFit) {
  const Cohort c = loadCohort();
  ASSERT_EQ(c.x.size(), 30u);
  auto e = [&](const char* k) { return c.expected.at(k); };
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  model.fit_BaseKNRegModel(out, oneGroup(c.x, c.y, c.v, 1), 0, "NO", nullptr);

  ASSERT_EQ(out.cvTau.Nrows(), 1);
  EXPECT_EQ(out.cvTau(1), e("tau"));
  EXPECT_REL_NEAR(out.dSumSqErrors, e("sse"), 1e-8);
  // One trendknot costs four parameters: intercept, slope, slope change and the trendknot's own
  // position.
  EXPECT_EQ(out.lNumParameters, 4);
  EXPECT_EQ(out.dDegreeFreedom, e("df"));
  EXPECT_REL_NEAR(out.dMSE, e("mse"), 1e-8);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_REL_NEAR(out.cvBetaDelta(i), e(("beta" + std::to_string(i)).c_str()), 1e-8);
  // Plain WLS standard errors from the fit's own X'WX (moved to raw years).
  const kn::Matrix inv = kn::Inverse(out.mXWX);
  // The standard error of coefficient i is sqrt(MSE * inv(i, i)), with the diagonal of the
  // inverted X'WX.
  for (int32_t i = 1; i <= 3; ++i)
    EXPECT_REL_NEAR(std::sqrt(out.dMSE * inv(i, i)), e(("wls_se" + std::to_string(i)).c_str()), 1e-8);
  // Segment intercepts and slopes with their standard errors.
  const kn::Matrix& g = out.cKNMParameterResults.capmGeneralPara[0];
  const char* names[] = {"a1", "s1", "a2", "s2"};
  // Rows alternate intercept and slope, segment by segment. Column 1 holds the estimate and column
  // 2 its standard error, which gets the looser tolerance.
  for (int32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(names[r - 1]);
    EXPECT_REL_NEAR(g(r, 1), e(names[r - 1]), 1e-8);
    EXPECT_REL_NEAR(g(r, 2), e((std::string(names[r - 1]) + "_se").c_str()), 1e-6);
  }
  // These degrees of freedom belong to the parameter covariance and have their own reference
  // value, apart from the residual ones checked above.
  EXPECT_NEAR(out.cKNMParameterResults.dDegreeFreedom, e("cov_df"), 1e-9);
  EXPECT_REL_NEAR(out.dSumSqTotal, e("ss_total"), 1e-8);
  EXPECT_REL_NEAR(out.dSumSqModel, e("ss_model"), 1e-8);
  EXPECT_REL_NEAR(out.dSumSqResid, e("ss_resid"), 1e-8);
  EXPECT_REL_NEAR(out.dRSquare, e("r2"), 1e-8);
  // Tables: two segments, one default AAPC range over the data.
  EXPECT_EQ(out.mAPC.Nrows(), 2);
  EXPECT_EQ(out.mAAPCIntervals(1, 1), 1990.0);
  EXPECT_EQ(out.mAAPCIntervals(1, 2), 2019.0);
  EXPECT_EQ(out.mAAPC.Nrows(), 1);
  // Working vectors are released.
  EXPECT_EQ(out.cvYAll.Nrows(), 0);
  // The output carries its own copy of the model info, and the weight matrix in that copy is
  // emptied too, so W cannot be read back from a finished full fit.
  EXPECT_EQ(out.cBaseKNRegModel_ModelInfo.mW.Storage(), 0);
}

Values range(int32_t a, int32_t b) {
  Values v;
  for (int32_t i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// Noise-free two segments on x = 1..20: slope 0.5, then -1 after x = 10.
Values twoSegments(const Values& x) {
  Values y;
  // Written in the form the model fits, so the coefficients are 3, 0.5 and -1.5. At v = 10 the
  // value is 8, and at v = 12 it is 3 + 6 - 3 = 6, a slope of -1.
  for (double v : x) y.push_back(3.0 + 0.5 * v - 1.5 * (v > 10 ? v - 10 : 0.0));
  return y;
}

TEST(BaseKNRegModelFit, NoiseFreeTwoSegmentsAreFittedExactly) {
  const Values x = range(1, 20);
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  model.fit_BaseKNRegModel(out, oneGroup(x, twoSegments(x), Values(20, 1.0), 1), 0, "NO", nullptr);
  EXPECT_EQ(out.cvTau(1), 10.0);
  EXPECT_NEAR(out.dSumSqErrors, 0.0, 1e-20);
  EXPECT_NEAR(out.cvBetaDelta(1), 3.0, 1e-10);
  EXPECT_NEAR(out.cvBetaDelta(2), 0.5, 1e-12);
  // The third coefficient is the change of slope, while the table below holds each segment's own
  // slope: 0.5 - 1.5 = -1. The table stays on the slope scale although the log indicator is set.
  EXPECT_NEAR(out.cvBetaDelta(3), -1.5, 1e-12);
  EXPECT_NEAR(out.mAPC(1, 3), 0.5, 1e-12);
  EXPECT_NEAR(out.mAPC(2, 3), -1.0, 1e-12);
}

TEST(BaseKNRegModelFit, JumpPointAtTheSmallestXSwitchesTheJumpOff) {
  const Values x = range(1, 20);
  BaseKNRegModel_ModelInfo info = oneGroup(x, twoSegments(x), Values(20, 1.0), 1);
  info.lJumpModel = 1;
  // No observation lies before x = 1, so there is no level to jump from. The parameter count stays
  // at 4 and the output's copy of the info shows the jump switched off.
  info.dJumpPoint = 1.0;
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  model.fit_BaseKNRegModel(out, info, 1, "NO", nullptr);
  EXPECT_EQ(out.lNumParameters, 4);
  EXPECT_EQ(out.cBaseKNRegModel_ModelInfo.lJumpModel, 0);
  // The caller's info still asks for the jump, because the first fit cleared the flag only in its
  // own copy. With data on both sides of 15.5 the jump adds a fifth parameter.
  info.dJumpPoint = 15.5;
  model.fit_BaseKNRegModel(out, info, 1, "NO", nullptr);
  EXPECT_EQ(out.lNumParameters, 5);
}

TEST(BaseKNRegModelFit, SearchOnlyFitKeepsTheTablesAndTheDataScale) {
  const Values x = range(1, 20);
  BaseKNRegModel_ModelInfo info = oneGroup(x, twoSegments(x), Values(20, 1.0), 1);
  info.dShiftX = 1990.0;  // the caller subtracted 1990 before the call
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  model.fit_BaseKNRegModel(out, info, 1, "NO", nullptr);
  EXPECT_EQ(out.cvTau(1), 10.0);  // not moved by dShiftX
  // Twenty observations less four parameters.
  EXPECT_EQ(out.dDegreeFreedom, 16.0);
  EXPECT_NEAR(out.dSumSqErrors, 0.0, 1e-20);
  EXPECT_EQ(out.mAPC.Storage(), 0);
  EXPECT_EQ(out.cKNMParameterResults.lMBETA, 0);
  // The full fit on the same info adds dShiftX back, so the trendknot 10 is reported as 10 + 1990
  // = 2000, and the tables appear.
  model.fit_BaseKNRegModel(out, info, 0, "NO", nullptr);
  EXPECT_EQ(out.cvTau(1), 2000.0);
  EXPECT_EQ(out.mAPC.Nrows(), 2);
}

TEST(BaseKNRegModelFit, NoResidualDegreesOfFreedomLeavesTheMeanSquareAlone) {
  const Values x = range(1, 4);
  BaseKNRegModel_ModelInfo info = oneGroup(x, {1, 2, 4, 3}, Values(4, 1.0), 1);
  // Both spacing settings drop from 2 to 1 for this four-point data set.
  info.lNEnd = 1;
  info.lNBetwn = 1;
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  // A marker value: four observations less four parameters leave 0 degrees of freedom, so the fit
  // must skip the division and keep what was there.
  out.dMSE = 123.0;
  model.fit_BaseKNRegModel(out, info, 1, "NO", nullptr);
  EXPECT_EQ(out.dDegreeFreedom, 0.0);
  EXPECT_EQ(out.dMSE, 123.0);
}

TEST(BaseKNRegModelFit, MoreTrendknotsThanGridPointsIsNoPlacementNotAnExactFit) {
  const Values x = range(1, 20);
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  // Starts at 0 so that a value left over from before the call would look like a perfect fit. The
  // fit has to overwrite it with infinity when no placement exists.
  out.dSumSqErrors = 0.0;
  model.fit_BaseKNRegModel(out, oneGroup(x, twoSegments(x), Values(20, 1.0), 30), 0, "NO", nullptr);
  EXPECT_FALSE(out.bTauFound);
  EXPECT_EQ(out.dSumSqErrors, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(out.bExactFit);
  EXPECT_EQ(out.mAPC.Storage(), 0);
}

TEST(BaseKNRegModelFit, ResamplingOptionIsCaseSensitive) {
  const Values x = range(1, 20);
  BaseKNRegModel_ModelInfo info = oneGroup(x, twoSegments(x), Values(20, 1.0), 1);
  // capcvY holds the responses of a resampling fit: element 0 is the observed one, and later
  // elements are fitted on the same x and weights.
  info.capcvY.initialize(2, nullptr);
  info.capcvY[0] = vec(twoSegments(x));
  Values y2 = twoSegments(x);
  for (double& v : y2) v *= 2.0;
  info.capcvY[1] = vec(y2);
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  model.fit_BaseKNRegModel(out, info, 1, "calcforresampling", nullptr);
  // A word in the wrong case raises no error; the extra responses are simply not fitted.
  EXPECT_EQ(out.capcvBeta.Size.Dimension1, 0);
  model.fit_BaseKNRegModel(out, info, 1, "CalcForResampling", nullptr);
  ASSERT_EQ(out.capcvBeta.Size.Dimension1, 2);
  // capcvBeta holds segment slopes, not coefficients. Doubling the response gives 2 * 0.5 = 1 and
  // 2 * -1 = -2, where the coefficient for the slope change would be -3.
  EXPECT_NEAR(out.capcvBeta[1](1), 1.0, 1e-10);
  EXPECT_NEAR(out.capcvBeta[1](2), -2.0, 1e-10);
  EXPECT_EQ(out.capcvTau[1](1), 10.0);
}

TEST(BaseKNRegModelFit, FitsOnTwoThreadsWithDifferentShiftSwitchesDoNotInterfere) {
  const Cohort c = loadCohort();
  BaseKNRegModel_ModelOutput ref;
  BaseKNRegModel().fit_BaseKNRegModel(ref, oneGroup(c.x, c.y, c.v, 1), 0, "NO", nullptr);
  double seen[2][2] = {{0, 0}, {0, 0}};
  bool flags[2] = {false, false};
  auto work = [&](int t) {
    // Each thread sets its own value of the switch. If the threads shared one variable, the later
    // write would change the other thread's fits.
    bKeepXUnshifted = t == 1;
    for (int rep = 0; rep < 20; ++rep) {
      BaseKNRegModel_ModelOutput out;
      BaseKNRegModel().fit_BaseKNRegModel(out, oneGroup(c.x, c.y, c.v, 1), 0, "NO", nullptr);
      seen[t][0] = out.cvTau(1);
      seen[t][1] = out.cvBetaDelta(2);
    }
    // Read back after all twenty fits, which shows that neither the other thread nor the fits
    // themselves changed the setting.
    flags[t] = bKeepXUnshifted;
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_FALSE(flags[0]);
  EXPECT_TRUE(flags[1]);
  // The main thread's value is untouched by the worker that set its own to true.
  EXPECT_FALSE(bKeepXUnshifted);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(seen[t][0], ref.cvTau(1));
    // The slope does not depend on where x starts, so both settings must agree with the reference
    // up to rounding.
    EXPECT_REL_NEAR(seen[t][1], ref.cvBetaDelta(2), 1e-8);
  }
}

TEST(BaseKNRegModelFit, ErrorModelOneEstimatesPhiFromThePreliminaryFit) {
  const Cohort c = loadCohort();
  TrendKNActionData d = oneGroup(c.x, c.y, c.v, 1).cTrendKNActionData;
  PhiFitSettings s;
  s.lIndicatorModelType = 1;
  s.lKNNum = 1;
  s.lNEnd = 2;
  s.lNBetwn = 2;
  s.lIndicatorLogModel = 1;
  // Registered before get_Phi is called, since error model 1 estimates phi from a preliminary fit.
  BaseKNRegModel::registerPreliminaryFit();
  const double phi = KNRegModelPreparation::get_Phi(1, d, 0.3, s);
  EXPECT_REL_NEAR(phi, c.expected.at("phi"), 1e-8);
  // Under error model 2 nothing is estimated, and the phi passed in comes back unchanged.
  EXPECT_EQ(KNRegModelPreparation::get_Phi(2, d, 0.3, s), 0.3);
  // The estimated phi builds the AR(1) error model of the full fit.
  const int32_t n = static_cast<int32_t>(c.v.size());
  kn::Matrix sw, sv, w, v;
  // The outputs come as sqrt W, sqrt V, W, V. All four have the same type, so a swapped pair would
  // still compile.
  KNRegModelPreparation::getSqrtWSqrtVW(sw, sv, w, v, vec(c.v), phi, 1);
  BaseKNRegModel_ModelInfo info = oneGroup(c.x, c.y, c.v, 1);
  info.mW = w;
  info.mV = v;
  info.mSqrtW = sw;
  info.mSqrtV = sv;
  BaseKNRegModel_ModelOutput out;
  BaseKNRegModel().fit_BaseKNRegModel(out, info, 0, "NO", nullptr);
  EXPECT_EQ(out.lNumObs, n);
  EXPECT_TRUE(std::isfinite(out.dSumSqErrors));
  EXPECT_EQ(out.mAPC.Nrows(), 2);
}

}  // namespace

namespace {

// Rates near 75 with standard errors near 0.005 on the log scale, and a very
// strong linear trend: the SSE of every k, of the plain fit and of the
// resampling fit's observed response, on x as it is or moved to start at 0,
// is that of a QR fit at the chosen trendknots.
TEST(BaseKNRegModelFit, SmallStandardErrorsKeepTheSSEOfAQRFit) {
  for (const tktest::SmallErrorData& d : {tktest::LogRatesNear75(), tktest::SteepLinear()}) {
    Values v;
    for (double w : d.w) v.push_back(1.0 / w);
    // The reference on x - 1990 (exact in doubles): the same model, better conditioned.
    Values x0;
    for (double x : d.x) x0.push_back(x - 1990.0);
    const int n = static_cast<int>(d.x.size());
    for (bool unshifted : {false, true}) {
      for (int32_t K = 0; K <= 4; ++K) {
        for (const char* option : {"NO", "CalcForResampling"}) {
          SCOPED_TRACE(testing::Message() << d.name << " K = " << K << " " << option
                                          << (unshifted ? " x kept" : " x moved"));
          BaseKNRegModel_ModelInfo info = oneGroup(d.x, d.y, v, K);
          if (std::string(option) != "NO") {
            info.capcvY.initialize(2, nullptr);
            info.capcvY[0] = vec(d.y);
            Values other = d.y;
            // With an intercept in the model, 2y + 1 doubles every residual and makes the SSE four
            // times as large, so reporting the wrong response's SSE would show at once.
            for (double& y : other) y = 2.0 * y + 1.0;
            info.capcvY[1] = vec(other);
          }
          bKeepXUnshifted = unshifted;
          BaseKNRegModel_ModelOutput out;
          BaseKNRegModel().fit_BaseKNRegModel(out, info, 1, option, nullptr);
          // Put back right after the fit, because other tests on this thread rely on the default.
          bKeepXUnshifted = false;
          Values tau;
          // The trendknots come back on the original x scale, so they are moved by the same 1990
          // as the reference design.
          for (int32_t k = 1; k <= K; ++k) tau.push_back(out.cvTau(k) - 1990.0);
          // The design has 2 + K columns: intercept, slope and one hinge for each trendknot. For K
          // = 0 it is a plain line.
          const double qr = tktest::WeightedSSEByQR(tktest::HingeDesign(x0, tau), n, 2 + K, d.y, d.w);
          EXPECT_REL_NEAR(out.dSumSqErrors, qr, 1e-10);
        }
      }
    }
  }
}

}  // namespace
