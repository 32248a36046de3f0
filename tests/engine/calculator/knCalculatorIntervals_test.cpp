#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CalculatorFixture.h"
#include "engine/calculator/knCalculatorIntervals.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knTableIntervalEngine.h"
#include "results/knTable.h"
#include "support/GeneratorUseCounter.h"

namespace {

using calctest::CalculatorTest;

class IntervalsTest : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    // Observations 2000..2009 on the shifted scale (shift 2000).
    SetCohort(calctest::Range(10), {std::vector<double>(10, 1.0)});
    calc_->SetXRescale(2000);
    SetModels(0);
    data_.SetBestFit(1);
    calc_->SetIntervalDispatch([this](knTable& m, const knCalculator::IntervalRequest& r) {
      calls_.push_back({&m == &data_.GetModel(0) ? 0 : &m == &data_.GetModel(1) ? 1 : 2, r.iAAPC, r.iMethod});
    });
  }
  // Three models with minK, minK + 1 and minK + 2 trendknots.
  void SetModels(int minK) {
    data_.Reset();
    for (int k = minK; k < minK + 3; ++k) {
      knTable t;
      for (int j = 1; j <= k; ++j) t.AddTrendknot(2000.0 + 3 * j, 2000.0, 2009.0, true);
      data_.AddModel(t);
    }
  }
  // AAPCs over the full range for the final selected model only: model 1
  // of the three gets them, alone.
  void ExpectOnlyTheFinalModelGetsAAPCs() {
    knAAPCRanges r;
    r.SetFullRange(true);
    Session().SetAAPCRanges(r);
    knCalculatorIntervals(*calc_).Compute_APC_AAPC_CIs(data_, nullptr, 0, true, 4.0);
    EXPECT_EQ(data_.GetModel(0).GetNumAAPCs(), 0u);
    EXPECT_EQ(data_.GetModel(1).GetNumAAPCs(), 1u);
    EXPECT_EQ(data_.GetModel(2).GetNumAAPCs(), 0u);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].model, 1);
  }
  struct Call {
    int model, aapc, method;
  };
  knCalcData data_;
  std::vector<Call> calls_;
};

TEST_F(IntervalsTest, EntriesInOrderFullRangeLastNCustom) {
  knAAPCRanges r;
  r.SetFullRange(true);
  KnVector<int32_t> last;
  for (int v : {5, 0, 11, -2, 10}) last.AddElement(v);
  r.SetLastObsVector(last);
  KnVector<double> s, e;
  s.AddElement(2006.0);
  e.AddElement(2002.0);  // taken as given
  r.SetStartRange(s);
  r.SetEndRange(e);
  Session().SetAAPCRanges(r);
  Session().SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  knCalculatorIntervals(*calc_).Compute_APC_AAPC_CIs(data_, nullptr, 0, false, 4.0);
  for (int m = 0; m < 3; ++m) {
    const knTable& t = data_.GetModel(m);
    ASSERT_EQ(t.GetNumAAPCs(), 4u);
    const double expect[4][2] = {{2000, 2009}, {2005, 2009}, {2000, 2009}, {2006, 2002}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(t.GetAAPC(i).GetRange().GetStart(), expect[i][0]);
      EXPECT_EQ(t.GetAAPC(i).GetRange().GetEnd(), expect[i][1]);
    }
  }
  // Per model: AAPC entries 0..3, then the APC intervals (-1).
  ASSERT_EQ(calls_.size(), 15u);
  EXPECT_EQ(calls_[3].aapc, 3);
  EXPECT_EQ(calls_[4].aapc, -1);
  EXPECT_EQ(calls_[5].model, 1);
  EXPECT_EQ(calls_[0].method, 3);
}

TEST_F(IntervalsTest, FinalModelOnlyTouchesOneModel) {
  ExpectOnlyTheFinalModelGetsAAPCs();
}

// The best fit counts trendknots: with minK = 1 a best fit of 2 is the
// model at position 1.
TEST_F(IntervalsTest, FinalModelOnlyFindsTheBestFitAboveTheMinimum) {
  Session().SetInt(knSession::NV_MIN_KNOTS, 1);
  SetModels(1);
  data_.SetBestFit(2);
  ExpectOnlyTheFinalModelGetsAAPCs();
}

// The x list: observation x (unshifted, whatever the graphs hold) plus the
// excluded points between them, sorted (issue 17: one point out of order
// dropped every later point; graph rows counted as observations).
TEST_F(IntervalsTest, Issue17XListIsTheObservationsPlusTheSortedExcludedPoints) {
  Session().SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  for (const char* v : {"2007.5", "2003.5", "2004", "1990", "2012"}) Session().PushBackExcludedDataPoint(v);
  const std::vector<double> x = knCalculatorIntervals(*calc_).AAPCXList(2000);
  const std::vector<double> expect = {2000, 2001, 2002, 2003, 2003.5, 2004, 2005, 2006, 2007, 2007.5, 2008, 2009};
  EXPECT_EQ(x, expect);
  knAAPCRanges r;
  KnVector<int32_t> last;
  last.AddElement(3);
  r.SetLastObsVector(last);
  Session().SetAAPCRanges(r);
  knCalculatorIntervals(*calc_).Compute_APC_AAPC_CIs(data_, nullptr, 0, true, 4.0);
  EXPECT_EQ(data_.GetModel(1).GetAAPC(0).GetRange().GetStart(), 2007.5);
}

// A fresh calculator reaches the results model's intervals on its own: no
// test registers the model engine, and the default dispatch is used.
class EngineIntervalsTest : public CalculatorTest {
 protected:
  // A cohort of 14 years, models with 0 and 1 trendknots selected by WBIC,
  // empirical-quantile intervals over the full range and the last 4 values.
  const knCalcData& Run(int empq) {
    knSession& s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, 1);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_WBIC);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    s.SetInt(knSession::NV_EMPQ_METHOD, empq);
    s.SetInt(knSession::NV_NUM_RESAMPLES, 201);
    s.SetBool(knSession::NV_LOG_MODEL, true);
    s.SetBool(knSession::NV_VARYING_OBS, false);
    knAAPCRanges r;
    r.SetFullRange(true);
    KnVector<int32_t> last;
    last.AddElement(4);
    r.SetLastObsVector(last);
    s.SetAAPCRanges(r);
    std::vector<double> x, y;
    for (int i = 0; i < 14; ++i) {
      x.push_back(2000.0 + i);
      y.push_back(3.0 + 0.04 * i - 0.09 * std::max(i - 7.0, 0.0) + 0.01 * ((i * 7) % 5 - 2));
    }
    SetCohort(x, {y});
    auto* data = new knCalcData();
    holders_.push_back(std::make_unique<knCalcDataHandler>());
    calc_->SelMod(data, nullptr, 0, 0, holders_.back().get());
    return *data;
  }
  std::vector<std::unique_ptr<knCalcDataHandler>> holders_;
};

TEST_F(EngineIntervalsTest, AFreshCalculatorsEmpiricalQuantileRunComputesTheIntervals) {
  EXPECT_NE(knGetTableIntervalEngine(), nullptr);
  const knCalcData& data = Run(1);
  ASSERT_EQ(data.GetBestFit(), 1);
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    const knTable& t = data.GetModel(m);
    EXPECT_EQ(std::string(t.GetAAPCMethodName().GetCString()), "EmpCDFQuantile");
    ASSERT_EQ(t.GetNumAAPCs(), 2u);
    for (uint32_t a = 0; a < 2; ++a) {
      const knEstValue& v = t.GetAAPC(a).GetAAPC();
      EXPECT_TRUE(v.HasValidCI());
      EXPECT_LT(v.GetLower(), v.GetUpper());
    }
    for (uint32_t j = 0; j < t.GetNumLineSegments(); ++j) {
      const knEstValue& apc = t.GetLineSegment(j).GetAPC();
      EXPECT_TRUE(apc.HasValidCI());
      EXPECT_LT(apc.GetLower(), apc.GetValue());
      EXPECT_GT(apc.GetUpper(), apc.GetValue());
    }
    for (uint32_t j = 0; j < t.GetNumTrendknots(); ++j) EXPECT_TRUE(t.GetTrendknot(j).HasValidCI());
  }
}

// Two AAPC ranges and the APCs of each model: the model is resampled once,
// whatever the empirical-quantile method (regression: under 3 the APCs
// resampled every model a second time).
TEST_F(EngineIntervalsTest, EveryModelIsResampledOnceForAllItsIntervals) {
  for (int empq : {0, 1, 3}) {
    SCOPED_TRACE(empq);
    tktest::GeneratorUseCounter counter;
    const knCalcData& data = Run(empq);
    ASSERT_EQ(data.GetNumModels(), 2);
    EXPECT_EQ(counter.touchedByModel[0], 1);
    EXPECT_EQ(counter.touchedByModel[1], 1);
    EXPECT_EQ(counter.Touched(), 2);
    EXPECT_TRUE(data.GetModel(1).GetTrendknot(0).HasValidCI());
  }
}

}  // namespace
