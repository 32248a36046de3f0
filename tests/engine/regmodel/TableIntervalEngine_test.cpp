// knTable's APC and AAPC operations through the engine's method sets: the
// resample store shared by a model's calls gives what refitting every call
// gives and is filled once, repeated calls give identical limits, and a model
// read from a file (no fitting data, no interval covariance) gets its
// parametric intervals.

#include "engine/regmodel/TableIntervalEngine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "results/knRange.h"
#include "results/knTable.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"
#include "support/GeneratorUseCounter.h"

namespace {

constexpr int kN = 24;

// A one-group log-scale cohort with one trendknot, fitted with K = 1, turned
// into the fitted-model record as the fitter fills it.
knTable FittedModel(bool withContext) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(2718);
  TrendKNActionData d;
  d.capstrGroupID.initialize(1, nullptr);
  d.capcvX.initialize(1, nullptr);
  d.capcvY.initialize(1, nullptr);
  d.capcvX[0].ReSize(kN);
  d.capcvY[0].ReSize(kN);
  d.smV.ReSize(kN);
  for (int i = 1; i <= kN; ++i) {
    const double t = i - 1;
    d.capcvX[0](i) = 1995 + t;
    d.capcvY[0](i) = 4.0 + 0.03 * t - 0.07 * std::max(t - 12.0, 0.0) + 0.2 * (gen.getRandom() - 0.5);
    d.smV(i, i) = 1.0 + 0.1 * (i % 3);
  }
  BaseKNRegModel_ModelInfo info;
  info.cTrendKNActionData = d;
  info.mW.ReSize(kN, kN);
  info.mV.ReSize(kN, kN);
  info.mSqrtW.ReSize(kN, kN);
  info.mSqrtV.ReSize(kN, kN);
  for (int i = 1; i <= kN; ++i) {
    const double v = d.smV(i, i);
    info.mW(i, i) = 1 / v;
    info.mV(i, i) = v;
    info.mSqrtW(i, i) = 1 / std::sqrt(v);
    info.mSqrtV(i, i) = std::sqrt(v);
  }
  info.lIndicatorModelType = 1;
  info.lKNNum = 1;
  info.lSearchMethod = 0;
  info.lJumpModel = 0;
  info.dJumpPoint = -1;
  info.lNEnd = 2;
  info.lNBetwn = 2;
  info.lNMidpt = 0;
  info.lIndicatorLogModel = 1;
  info.dAlpha = info.dKNSigLevel = info.dAPCSigLevel = info.dAAPCSigLevel = info.dClstSigLevel = 0.05;
  BaseKNRegModel fitter;
  BaseKNRegModel_ModelOutput o;
  fitter.fit_BaseKNRegModel(o, info, 0, "NO", nullptr);

  knTable t;
  const kn::Matrix& P = o.cKNMParameterResults.capmGeneralPara[0];
  const double bounds[] = {1995, o.cvTau(1), 1995 + kN - 1};
  for (int s = 1; s <= 2; ++s) {
    knLineSegment seg;
    seg.SetIntercept(P(2 * s - 1, 1), P(2 * s - 1, 2), 0, 0, true);
    seg.SetSlope(P(2 * s, 1), P(2 * s, 2), 0, 0, true);
    seg.SetRange(bounds[s - 1], bounds[s]);
    t.AddLineSegment(seg);
  }
  t.AddTrendknot(o.cvTau(1), 0, 0, false);
  t.AddSlopeDiff(o.cvBetaDelta(3), 0, 0, 0, true);
  t.SetSSE(o.dSumSqErrors);
  t.SetDF(static_cast<int16_t>(o.dDegreeFreedom));
  t.SetUDF(o.cKNMParameterResults.dDegreeFreedom);
  t.SetCovarMatrix(o.cKNMParameterResults.mCovariance);
  kn::Matrix g(kN, 3);
  for (int i = 1; i <= kN; ++i) g(i, 1) = d.capcvX[0](i);
  t.SetGraphMatrix(g);
  if (withContext) {
    t.GetIntervalCovariance() = o.cKNMParameterResults.mCovariance;
    t.GetFitData() = d;
    t.GetModelWord(0) = "Identical";
    t.GetModelWord(1) = "Log";
    t.GetModelWord(2) = "GridSearch";
    t.SetGridCounts(2, 2, 0);
    t.GetContextArray(0) = o.capcvPredY;
    t.GetContextArray(1) = o.capcvErrors;
  }
  return t;
}

class TableIntervalEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTableIntervalEngine();
    session.SetInt(knSession::NV_PERM_SEED, 99);
    session.SetInt(knSession::NV_EMPQ_SEED, 1357);
    session.SetInt(knSession::NV_EMPQ_SEED_TYPE, knSession::EMPQ_SEED_CONSTANT);
    session.SetInt(knSession::NV_NUM_RESAMPLES, 120);
    session.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    session.SetInt(knSession::NV_EMPQ_METHOD, 0);
  }
  // Full range, the last 6 values and 2000-2010, then the APCs, all with
  // one store (shared) or each with a fresh one.
  knTable Run(bool shared) {
    knTable t = FittedModel(true);
    t.AddAAPC(1995, 2018, 0, 0, 0, false, 0, 0);
    t.AddAAPC(2013, 2018, 0, 0, 0, false, 0, 0);
    t.AddAAPC(2000, 2010, 0, 0, 0, false, 0, 0);
    OneDimensionArray<BaseKNRegModel_ModelOutput> store;
    KnDump dump;
    for (int i = 0; i < 3; ++i)
      t.CalculateAAPC(i, 0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, shared ? &store : nullptr, dump);
    t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, shared ? &store : nullptr, dump);
    return t;
  }
  static void ExpectSameAPCs(const knTable& a, const knTable& b) {
    for (uint32_t i = 0; i < a.GetNumLineSegments(); ++i) {
      const knEstValue &x = a.GetLineSegment(i).GetAPC(), &y = b.GetLineSegment(i).GetAPC();
      EXPECT_EQ(x.GetLower(), y.GetLower()) << i;
      EXPECT_EQ(x.GetUpper(), y.GetUpper()) << i;
      EXPECT_EQ(x.GetPValue(), y.GetPValue()) << i;
    }
    EXPECT_EQ(a.GetTrendknot(0).GetLower(), b.GetTrendknot(0).GetLower());
    EXPECT_EQ(a.GetTrendknot(0).GetUpper(), b.GetTrendknot(0).GetUpper());
  }
  static void ExpectSameAAPCs(const knTable& a, const knTable& b) {
    for (int i = 0; i < static_cast<int>(a.GetNumAAPCs()); ++i) {
      const knEstValue &x = a.GetAAPC(i).GetAAPC(), &y = b.GetAAPC(i).GetAAPC();
      EXPECT_EQ(x.GetValue(), y.GetValue()) << i;
      EXPECT_EQ(x.GetLower(), y.GetLower()) << i;
      EXPECT_EQ(x.GetUpper(), y.GetUpper()) << i;
      EXPECT_EQ(x.GetPValue(), y.GetPValue()) << i;
    }
  }
  knSession session;
};

TEST_F(TableIntervalEngine, OneStorePerModelGivesWhatRefittingEveryCallGives) {
  for (int empq : {0, 1, 3}) {
    SCOPED_TRACE(empq);
    session.SetInt(knSession::NV_EMPQ_METHOD, empq);
    const knTable shared = Run(true);
    const knTable refitted = Run(false);
    ExpectSameAAPCs(shared, refitted);
    // Under 3 an APC pass that resamples for itself draws by variant 1,
    // while the shared store holds the AAPCs' variant 3 draws.
    if (empq != 3) ExpectSameAPCs(shared, refitted);
    EXPECT_TRUE(shared.GetAAPC(0).GetAAPC().HasValidCI());
    EXPECT_TRUE(shared.GetTrendknot(0).HasValidCI());
    EXPECT_LE(shared.GetTrendknot(0).GetLower(), shared.GetTrendknot(0).GetUpper());
  }
}

// Three AAPC ranges and the APCs of one model: one resampling, whatever the
// empirical-quantile method (regression: under 3 the APCs resampled a
// second time, by variant 1).
TEST_F(TableIntervalEngine, AModelsSharedStoreMovesTheGeneratorOnce) {
  tktest::GeneratorUseCounter counter;
  for (int empq : {0, 1, 3}) {
    SCOPED_TRACE(empq);
    session.SetInt(knSession::NV_EMPQ_METHOD, empq);
    counter.Clear();
    const knTable t = Run(true);
    EXPECT_EQ(counter.calls, 4);
    EXPECT_EQ(counter.Touched(), 1);
    EXPECT_TRUE(t.GetTrendknot(0).HasValidCI());
  }
}

// Method 3: the APC and trendknot limits of the shared pass are those that
// the APC computation gives when handed the store the AAPC filled, and not
// those of a resampling of its own.
TEST_F(TableIntervalEngine, UnderMethod3TheAPCsReadTheAAPCsResamples) {
  session.SetInt(knSession::NV_EMPQ_METHOD, 3);
  KnDump dump;
  knTable shared = FittedModel(true);
  shared.AddAAPC(1995, 2018, 0, 0, 0, false, 0, 0);
  OneDimensionArray<BaseKNRegModel_ModelOutput> store;
  shared.CalculateAAPC(0, 0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, &store, dump);
  OneDimensionArray<BaseKNRegModel_ModelOutput> handed = store;
  ASSERT_GT(handed.Size.Dimension1, 0);
  shared.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, &store, dump);

  knTable fromAAPCStore = FittedModel(true);
  fromAAPCStore.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, &handed, dump);
  ExpectSameAPCs(shared, fromAAPCStore);

  knTable ownResampling = FittedModel(true);
  ownResampling.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, nullptr, dump);
  // (Trendknot limits are grid values and may agree by chance.)
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_NE(shared.GetLineSegment(i).GetAPC().GetLower(), ownResampling.GetLineSegment(i).GetAPC().GetLower()) << i;
}

// A store that the model filled under another empirical-quantile setting is
// not read: the APCs resample for themselves, as with no store.
TEST_F(TableIntervalEngine, AStoreFilledUnderAnotherSettingIsNotReused) {
  tktest::GeneratorUseCounter counter;
  KnDump dump;
  knTable t = FittedModel(true);
  t.AddAAPC(1995, 2018, 0, 0, 0, false, 0, 0);
  OneDimensionArray<BaseKNRegModel_ModelOutput> store;
  t.CalculateAAPC(0, 0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, &store, dump);
  session.SetInt(knSession::NV_EMPQ_METHOD, 1);
  t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, &store, dump);
  EXPECT_EQ(counter.Touched(), 2);
  knTable own = FittedModel(true);
  own.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 3, 1, -1, nullptr, dump);
  ExpectSameAPCs(t, own);
}

TEST_F(TableIntervalEngine, RepeatedAPCPassesGiveIdenticalLimits) {
  knTable t = FittedModel(true);
  KnDump dump;
  t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, 0, -1, nullptr, dump);
  const knTable first = t;
  t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, 0, -1, nullptr, dump);
  ExpectSameAPCs(first, t);
  EXPECT_EQ(t.GetNumResamples(), 120);
}

TEST_F(TableIntervalEngine, AModelReadFromAFileGetsItsParametricIntervals) {
  // No fitting data and no interval covariance: the parametric method.
  knTable t = FittedModel(false);
  session.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, 0);
  knAAPCRanges& r = session.GetAAPCRanges();
  r.SetFullRange(true);
  KnVector<double> s, e;
  s.AddElement(1996);
  e.AddElement(2003);
  r.SetStartRange(s);
  r.SetEndRange(e);
  t.RunAAPCCalc(&session, 0, false);
  ASSERT_EQ(t.GetNumAAPCs(), 2u);
  EXPECT_TRUE(t.GetAAPC(0).GetAAPC().HasValidCI());
  // 1996-2003 lies in segment 1: its AAPC is the segment's APC.
  const double b = t.GetLineSegment(0).GetSlope().GetBHat();
  EXPECT_NEAR(t.GetAAPC(1).GetAAPC().GetValue(), 100 * (std::exp(b) - 1), 1e-12);
  KnDump dump;
  t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, 0, 0, nullptr, dump);
  EXPECT_NEAR(t.GetLineSegment(0).GetAPC().GetValue(), t.GetAAPC(1).GetAAPC().GetValue(), 1e-12);
  EXPECT_NEAR(t.GetLineSegment(0).GetAPC().GetLower(), t.GetAAPC(1).GetAAPC().GetLower(), 1e-9);
  EXPECT_TRUE(t.GetLineSegment(1).GetAPC().HasValidCI());
  // "FirstLastT" over one segment is the same t interval.
  t.RunAAPCCalc(1, knRange(1996, 2003), 0.05, 0.05, 0.05, 0.05, 0.05, 1, &session);
  EXPECT_NEAR(t.GetAAPC(1).GetAAPC().GetLower(), t.GetLineSegment(0).GetAPC().GetLower(), 1e-9);
}

}  // namespace
