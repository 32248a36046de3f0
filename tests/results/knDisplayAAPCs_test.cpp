// knDisplayAAPCs against a recording interval engine: which models get their
// AAPCs rebuilt, with which method and ranges, and which keep the stored
// ones. The numbers of a rebuilt AAPC are tested end to end with the real
// engine in tests/tools/OutputFileDump_test.cpp.

#include "results/knDisplayAAPCs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "results/knCalcData.h"
#include "results/knTable.h"
#include "results/knTableIntervalEngine.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"

namespace {

// Records the method word and range of every AAPC request; the AAPC it
// returns is 50 + the request's number.
class RecordingEngine : public knTableIntervalEngine {
 public:
  struct Call {
    std::string method;
    double start, end;
  };
  std::vector<Call> calls;
  OneDimensionArray<kn::ColumnVector> CalculateAPC(const knTableIntervalRequest&, OneDimensionArray<kn::ColumnVector>&,
                                                   OneDimensionArray<BaseKNRegModel_ModelOutput>&, KnDump&,
                                                   bool& bValid) override {
    bValid = false;
    return {};
  }
  kn::ColumnVector CalculateAAPC(const knTableIntervalRequest& r, OneDimensionArray<BaseKNRegModel_ModelOutput>&,
                                 KnDump&, bool& bValid) override {
    calls.push_back({r.strMethod, r.cvAAPCInterval(1), r.cvAAPCInterval(2)});
    bValid = true;
    const double v = 50.0 + static_cast<double>(calls.size());
    return kn::ColumnVector::FromList({0, 0, 0, 0, v, v - 1, v + 1, 1, 3, 0.002});
  }
  OneDimensionArray<BaseKNRegModel_ModelOutput>* NewResamples() override {
    return reinterpret_cast<OneDimensionArray<BaseKNRegModel_ModelOutput>*>(&store_);
  }
  void DeleteResamples(OneDimensionArray<BaseKNRegModel_ModelOutput>*) override {}
  bool HasResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>&) override { return false; }
  alignas(16) unsigned char store_[16] = {};
};

// One segment over 1990-2010 (21 rows of x in the graph matrix) with one
// stored AAPC over 1991-1992 of value 7.
knTable StoredModel(int iTrendknots = 0) {
  knTable t;
  for (int k = 0; k < iTrendknots; ++k) t.AddTrendknot(1995.0 + k, 1994.0 + k, 1996.0 + k, true);
  knLineSegment s;
  s.SetSlope(0.01, 0.001, 0, 0, true);
  s.SetRange(1990, 2010);
  t.AddLineSegment(s);
  t.SetUDF(19);
  kn::Matrix g(21, 3);
  for (int32_t r = 1; r <= 21; ++r) g(r, 1) = 1989 + r;
  t.SetGraphMatrix(g);
  t.AddAAPC(1991, 1992, 7.0, 6.0, 8.0, true, 1.0, 0.5);
  return t;
}

// Three models (indexes 0, 1, 2 = 1, 2, 3 trendknots with NV_MIN_KNOTS 1),
// the one with 2 trendknots selected.
knCalcData Record() {
  knCalcData d;
  for (int i = 0; i < 3; ++i) d.AddModel(StoredModel(i + 1));
  d.SetBestFit(2);
  return d;
}

class knDisplayAAPCsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    knSetTableIntervalEngine(&engine);
    session.SetInt(knSession::NV_MIN_KNOTS, 1);
    knAAPCRanges& ranges = session.GetAAPCRanges();
    ranges.SetFullRange(true);
    KnVector<int32_t> last;
    last.AddElement(5);
    ranges.SetLastObsVector(last);
    KnVector<double> starts, ends;
    starts.AddElement(1995);
    ends.AddElement(2000);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
  }
  void TearDown() override { knSetTableIntervalEngine(nullptr); }
  RecordingEngine engine;
  knSession session;
};

TEST_F(knDisplayAAPCsTest, EachIntervalMethodRebuildsOrKeepsTheStoredAAPCs) {
  struct Case {
    const char* name;
    int method;
    bool finalOnly;
    bool good;
    // Per model index: the method word it is rebuilt with, "" when it keeps
    // the stored AAPC.
    const char* words[3];
  };
  const Case cases[] = {
      {"parametric", knSession::CI_PARAMETRIC, false, true,
       {"UncorrelatedVariance", "UncorrelatedVariance", "UncorrelatedVariance"}},
      {"first-last t", knSession::CI_FIRST_LAST_T, false, true, {"FirstLastT", "FirstLastT", "FirstLastT"}},
      {"empirical quantile", knSession::CI_EMPIRICAL_QUANTILE, false, true, {"", "", ""}},
      // The run gave intervals to model index 1 (2 trendknots - minimum 1)
      // only; model index 2, whose index equals the best fit's number of
      // trendknots, has none stored and is rebuilt.
      {"empirical quantile, final model only", knSession::CI_EMPIRICAL_QUANTILE, true, true,
       {"UncorrelatedVariance", "", "UncorrelatedVariance"}},
      {"resampling t", knSession::CI_RESAMPLE_T, false, true, {"", "", ""}},
      {"resampling z", knSession::CI_RESAMPLE_Z, false, true, {"", "", ""}},
      {"a cohort not analysed", knSession::CI_PARAMETRIC, false, false, {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.SetInt(knSession::NV_CI_METHOD, c.method);
    session.SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, c.finalOnly);
    knCalcData record = Record();
    record.SetIsThisAGoodCohort(c.good);
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(m);
      engine.calls.clear();
      const std::string word = c.words[m];
      const KnVector<knAAPCValue> shown = knDisplayAAPCs::Of(record, m, session);
      // Of leaves the record as it was.
      ASSERT_EQ(record.GetModel(m).GetNumAAPCs(), 1u);
      EXPECT_EQ(record.GetModel(m).GetAAPC(0).GetAAPC().GetValue(), 7.0);
      if (word.empty()) {
        EXPECT_EQ(knDisplayAAPCs::Override(record, m, session), knDisplayAAPCs::kStored);
        EXPECT_TRUE(engine.calls.empty());
        ASSERT_EQ(shown.GetNumElements(), 1u);
        EXPECT_EQ(shown[0].GetRangeStart(), 1991);
        EXPECT_EQ(shown[0].GetAAPC().GetValue(), 7.0);
        continue;
      }
      // Full range, the last 5 x values, the custom range; the stored range
      // is gone.
      ASSERT_EQ(engine.calls.size(), 3u);
      ASSERT_EQ(shown.GetNumElements(), 3u);
      const double ranges[3][2] = {{1990, 2010}, {2006, 2010}, {1995, 2000}};
      for (uint32_t a = 0; a < 3; ++a) {
        EXPECT_EQ(engine.calls[a].method, word);
        EXPECT_EQ(shown[a].GetRangeStart(), ranges[a][0]);
        EXPECT_EQ(shown[a].GetRangeEnd(), ranges[a][1]);
        EXPECT_EQ(shown[a].GetAAPC().GetValue(), 51.0 + a);
        EXPECT_TRUE(shown[a].GetAAPC().HasValidCI());
      }
    }
  }
}

TEST_F(knDisplayAAPCsTest, RefreshRebuildsTheRecordsModelInPlace) {
  session.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  knCalcData record = Record();
  EXPECT_TRUE(knDisplayAAPCs::Refresh(record, 1, session));
  ASSERT_EQ(record.GetModel(1).GetNumAAPCs(), 3u);
  EXPECT_EQ(record.GetModel(1).GetAAPC(0).GetRangeEnd(), 2010);
  EXPECT_EQ(record.GetModel(0).GetNumAAPCs(), 1u);
  session.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  EXPECT_FALSE(knDisplayAAPCs::Refresh(record, 0, session));
  EXPECT_EQ(record.GetModel(0).GetAAPC(0).GetRangeEnd(), 1992);
}

// A jump or comparability-ratio record's graph matrix holds two more rows
// than the included observations: with excluded points the x values run to
// the last included index + 2.
TEST_F(knDisplayAAPCsTest, AJumpOrComparabilityRecordTakesTheJumpRows) {
  session.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  session.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  session.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, 0);
  session.SetInt(knSession::NV_LAST_INCLUDED_INDEX, 15);
  session.GetAAPCRanges().SetLastObsVector(KnVector<int32_t>());
  session.GetAAPCRanges().SetStartRange(KnVector<double>());
  session.GetAAPCRanges().SetEndRange(KnVector<double>());
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    knCalcData record = Record();
    record.SetCohortJumpRun(kind == 1);
    record.SetCohortComparabilityRun(kind == 2);
    const KnVector<knAAPCValue> shown = knDisplayAAPCs::Of(record, 0, session);
    ASSERT_EQ(shown.GetNumElements(), 1u);
    EXPECT_EQ(shown[0].GetRangeEnd(), kind == 0 ? 2005 : 2007);
  }
}

TEST_F(knDisplayAAPCsTest, ARebuildWithoutAnIntervalEngineRaises) {
  knSetTableIntervalEngine(nullptr);
  session.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  const knCalcData record = Record();
  EXPECT_THROW(knDisplayAAPCs::Of(record, 0, session), KnException);
  session.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  EXPECT_EQ(knDisplayAAPCs::Of(record, 0, session).GetNumElements(), 1u);
}

}  // namespace
