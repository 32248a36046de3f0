// knTable's APC and AAPC operations against a recording interval engine:
// what they hand over, and what they write back. The engine's own numbers
// are tested with the engine.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "results/knRange.h"
#include "results/knTable.h"
#include "results/knTableIntervalEngine.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"

namespace {

// Records every request; returns row r(5..10) = (100 + i, 90 + i, 110 + i,
// flag, 7 + i, 0.01 * (i + 1)) for segment i, and tau rows (tau, 0, tau - 1,
// tau + 1).
class RecordingEngine : public knTableIntervalEngine {
 public:
  std::vector<knTableIntervalRequest> apc, aapc;
  // A test sets this to false to play an engine that returns numbers but no valid interval.
  bool valid = true;
  OneDimensionArray<kn::ColumnVector> CalculateAPC(const knTableIntervalRequest& r,
                                                   OneDimensionArray<kn::ColumnVector>& tauRows,
                                                   OneDimensionArray<BaseKNRegModel_ModelOutput>&, KnDump&,
                                                   bool& bValid) override {
    // Keeps a copy of the request, so a test can inspect it after the call has returned.
    apc.push_back(r);
    bValid = valid;
    OneDimensionArray<kn::ColumnVector> rows(r.lKNNum + 1);
    for (int32_t i = 0; i <= r.lKNNum; ++i) rows[i] = row(i);
    // One row per trendknot, none for a single segment. The array counts from 0 and the vector
    // from 1, hence cvTau(k + 1) for row k.
    tauRows.initialize(r.lKNNum, nullptr);
    for (int32_t k = 0; k < r.lKNNum; ++k)
      tauRows[k] = kn::ColumnVector::FromList({r.cvTau(k + 1), 0.0, r.cvTau(k + 1) - 1.0, r.cvTau(k + 1) + 1.0});
    return rows;
  }
  kn::ColumnVector CalculateAAPC(const knTableIntervalRequest& r, OneDimensionArray<BaseKNRegModel_ModelOutput>&,
                                 KnDump&, bool& bValid) override {
    aapc.push_back(r);
    bValid = valid;
    // The request is already recorded, so size() - 1 numbers the calls from 0: the first AAPC gets
    // 100, the second 101.
    kn::ColumnVector v = row(static_cast<int32_t>(aapc.size()) - 1);
    v(7) = 1e50;  // an unbounded upper limit
    return v;
  }
  // The store is never read here: any distinct non-null address serves.
  OneDimensionArray<BaseKNRegModel_ModelOutput>* NewResamples() override {
    return reinterpret_cast<OneDimensionArray<BaseKNRegModel_ModelOutput>*>(&store_);
  }
  // Nothing to free: NewResamples hands out the address of a member.
  void DeleteResamples(OneDimensionArray<BaseKNRegModel_ModelOutput>*) override {}
  bool HasResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>&) override { return false; }

  alignas(16) unsigned char store_[16] = {};
  // Entries 5 to 10 are value, lower limit, upper limit, flag, statistic and p-value. row(1) gives
  // 101, 91, 111, 1, 8 and 0.02, so a result stored in the wrong segment shows at once.
  static kn::ColumnVector row(int32_t i) {
    return kn::ColumnVector::FromList({0, 0, 0, 0, 100.0 + i, 90.0 + i, 110.0 + i, 1.0, 7.0 + i, 0.01 * (i + 1)});
  }
};

// Three segments 1990-1995-2002-2010 with slopes 0.01, 0.03, -0.02 (and,
// unless left out, their stored differences 0.02 and -0.05).
knTable ThreeSegmentModel(bool bSlopeDiffs = true) {
  knTable t;
  const double starts[] = {1990, 1995, 2002}, ends[] = {1995, 2002, 2010}, slopes[] = {0.01, 0.03, -0.02};
  for (int i = 0; i < 3; ++i) {
    knLineSegment s;
    s.SetIntercept(1.0 + i, 0.1 * (i + 1), 0, 0, true);
    s.SetSlope(slopes[i], 0.001 * (i + 1), 0, 0, true);
    s.SetRange(starts[i], ends[i]);
    t.AddLineSegment(s);
  }
  // The trendknots start without an interval, so limits found on them later were written by the
  // call under test.
  t.AddTrendknot(1995, 0, 0, false);
  t.AddTrendknot(2002, 0, 0, false);
  // Adds a p-value and a statistic, which AddTrendknot does not take, to show that writing limits
  // leaves the p-value alone.
  t.GetTrendknot(0).Set(1995, 0, 0, false, 0.03, 2.5);
  if (bSlopeDiffs) {
    t.AddSlopeDiff(0.02, 0, 0, 0, true);
    t.AddSlopeDiff(-0.05, 0, 0, 0, true);
  }
  t.SetSSE(4.5);
  t.SetDF(15);
  // Differs from the 15 of SetDF, so a request that mixes up the two degrees of freedom is
  // noticed.
  t.SetUDF(14.5);
  kn::Matrix g(21, 3);
  // Column 1 holds x: row 1 is 1990 and row 21 is 2010, so an index i counted from 0 stands for
  // 1990 + i.
  for (int32_t r = 1; r <= 21; ++r) g(r, 1) = 1989 + r;
  t.SetGraphMatrix(g);
  return t;
}

// Registers a fresh engine for each test. The registration is global and the engine is a member of
// the fixture, so TearDown must clear it or the pointer would outlive the engine.
class knTableIntervals : public ::testing::Test {
 protected:
  void SetUp() override {
    knSetTableIntervalEngine(&engine);
    // The two seeds differ so that the request shows which one was taken.
    session.SetInt(knSession::NV_PERM_SEED, 1234);
    session.SetInt(knSession::NV_EMPQ_SEED, 4321);
    session.SetInt(knSession::NV_EMPQ_SEED_TYPE, knSession::EMPQ_SEED_CONSTANT);
    session.SetInt(knSession::NV_NUM_RESAMPLES, 501);
    session.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    session.SetInt(knSession::NV_EMPQ_METHOD, 0);
  }
  void TearDown() override { knSetTableIntervalEngine(nullptr); }
  // An override of -1 leaves the choice to the session's interval method; a method code from 0 on
  // replaces it for this call.
  void APC(knTable& t, int override) {
    KnDump dump;
    t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 2, 1, override, nullptr, dump);
  }
  // The AAPC level 0.07 stands apart from the 0.05 of the other levels, so a test can tell which
  // one reached the engine.
  void AAPC(knTable& t, int i, int override) {
    KnDump dump;
    t.CalculateAAPC(i, 0.07, 0.05, 0.05, 0.05, 0.05, &session, 2, 1, override, nullptr, dump);
  }
  RecordingEngine engine;
  knSession session;
};

TEST_F(knTableIntervals, APCHandsOverTheModelAndWritesEverySegmentBack) {
  knTable t = ThreeSegmentModel();
  APC(t, -1);
  ASSERT_EQ(engine.apc.size(), 1u);
  const knTableIntervalRequest& r = engine.apc[0];
  EXPECT_EQ(r.strMethod, "EmpCDFQuantile");
  EXPECT_EQ(r.lKNNum, 2);
  EXPECT_EQ(r.lNumDiffCurve, 1);
  EXPECT_EQ(r.cvTau(1), 1995);
  EXPECT_EQ(r.cvTau(2), 2002);
  // The start of the first segment and the end of the last one, that is, the span of the whole
  // model.
  EXPECT_EQ(r.cvMaxMinX(1), 1990);
  EXPECT_EQ(r.cvMaxMinX(2), 2010);
  EXPECT_EQ(r.cvAPCInterval(1), 1.0);
  EXPECT_EQ(r.cvAPCInterval(2), 6.0);  // End - Start + 1 of segment 1
  const kn::Matrix& P = r.capmBetaChPTParam[0];
  // Two rows per segment, intercept then slope, so segment i has rows 2i + 1 and 2i + 2. Column 1
  // is the estimate and column 2 its standard error: P(4, 2) is the slope error of segment 1.
  ASSERT_EQ(P.Nrows(), 6);
  ASSERT_EQ(P.Ncols(), 4);
  EXPECT_EQ(P(3, 1), 2.0);
  EXPECT_EQ(P(4, 1), 0.03);
  EXPECT_EQ(P(4, 2), 0.002);
  EXPECT_EQ(r.cvBetaChPTParam(4), 0.03);
  // Unlike the matrix, which has the intercept 2.0 in row 3, the vector holds 0 there.
  EXPECT_EQ(r.cvBetaChPTParam(3), 0.0);
  // The first segment's intercept and slope, then one change of slope per trendknot: 2 + 2 = 4
  // entries.
  ASSERT_EQ(r.cvBetaDelta.Nrows(), 4);
  EXPECT_EQ(r.cvBetaDelta(1), 1.0);
  EXPECT_EQ(r.cvBetaDelta(2), 0.01);
  EXPECT_EQ(r.cvBetaDelta(3), 0.02);
  EXPECT_EQ(r.cvBetaDelta(4), -0.05);
  EXPECT_EQ(r.dRSS, 4.5);
  EXPECT_EQ(r.dDegreeFreedom, 15.0);
  EXPECT_EQ(r.dDF, 14.5);
  // With the constant seed type, the empirical quantile seed is used and not the permutation seed
  // 1234.
  EXPECT_EQ(r.dSeed, 4321.0);
  EXPECT_EQ(r.lNumPerm, 501);
  // The session's 0 goes out as 1: the engine's numbers start one higher.
  EXPECT_EQ(r.lEmpiricalQuantileMethod, 1);
  EXPECT_EQ(r.strSkipRandomSeed, "NO");
  EXPECT_EQ(r.mLimitsCI.Nrows(), 0);
  EXPECT_EQ(t.GetNumResamples(), 501);
  for (uint32_t i = 0; i < 3; ++i) {
    const knEstValue& a = t.GetLineSegment(i).GetAPC();
    EXPECT_EQ(a.GetValue(), 100.0 + i);
    EXPECT_EQ(a.GetLower(), 90.0 + i);
    EXPECT_EQ(a.GetUpper(), 110.0 + i);
    EXPECT_TRUE(a.HasValidCI());
    EXPECT_EQ(a.GetTestStat(), 7.0 + i);
    EXPECT_EQ(a.GetPValue(), 0.01 * (i + 1));
  }
  // Method 3: trendknot limits from the trendknot rows; value and p-value stay.
  EXPECT_EQ(t.GetTrendknot(0).GetLower(), 1994.0);
  // The engine's row for a trendknot is tau - 1 to tau + 1, so 1995 gets 1994 to 1996.
  EXPECT_EQ(t.GetTrendknot(0).GetUpper(), 1996.0);
  EXPECT_TRUE(t.GetTrendknot(0).HasValidCI());
  EXPECT_EQ(t.GetTrendknot(0).GetPValue(), 0.03);
  EXPECT_EQ(t.GetTrendknot(1).GetUpper(), 2003.0);
}

TEST(knTableCIMethodWord, SessionCodesMapOntoTheEnginesMethodWords) {
  const std::pair<int, const char*> cases[] = {{knSession::CI_PARAMETRIC, "UncorrelatedVariance"},
                                               {knSession::CI_FIRST_LAST_T, "FirstLastT"},
                                               {knSession::CI_RESAMPLE_T, "EmpCDFT"},
                                               {knSession::CI_EMPIRICAL_QUANTILE, "EmpCDFQuantile"},
                                               {knSession::CI_RESAMPLE_Z, "EmpCDFZ"}};
  for (const auto& [code, word] : cases) EXPECT_STREQ(knTable::CIMethodWord(code), word);
  // Codes just outside 0 to 4 give a null pointer, not an empty string, so a caller must test for
  // it before using the word.
  EXPECT_EQ(knTable::CIMethodWord(-1), nullptr);
  EXPECT_EQ(knTable::CIMethodWord(5), nullptr);
}

TEST_F(knTableIntervals, APCMethodWordsAndEmpiricalQuantileMethodNumbers) {
  struct Case {
    int sessionMethod, override, empq;
    std::string word;
    int32_t lEmpQ;
  };
  // The session's method counts only where the override is -1. In the second case the quantile
  // method 1 goes out as 1 + 1 = 2.
  const Case cases[] = {
      {3, 0, 0, "UncorrelatedVariance", 1},  // override 0 forces the parametric method
      {2, -1, 1, "EmpCDFT", 2},
      {4, -1, 3, "EmpCDFZ", 1},              // the APC pass turns 3 into 1
      {7, -1, 0, "", 1},                     // outside 0..4: no method word
      {1, -1, 0, "UncorrelatedVariance", 1}  // "FirstLastT": each segment's own t interval
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The engine lives through the whole loop, so the previous case's request has to go before the
    // count of 1 is checked.
    engine.apc.clear();
    session.SetInt(knSession::NV_CI_METHOD, c.sessionMethod);
    session.SetInt(knSession::NV_EMPQ_METHOD, c.empq);
    knTable t = ThreeSegmentModel();
    APC(t, c.override);
    ASSERT_EQ(engine.apc.size(), 1u);
    EXPECT_EQ(engine.apc[0].strMethod, c.word);
    EXPECT_EQ(engine.apc[0].lEmpiricalQuantileMethod, c.lEmpQ);
    // Only method 3 touches the trendknots.
    EXPECT_FALSE(t.GetTrendknot(0).HasValidCI());
  }
}

TEST_F(knTableIntervals, ASingleSegmentModelTouchesNoTrendknot) {
  knTable t;
  knLineSegment s;
  s.SetSlope(0.02, 0.001, 0, 0, true);
  s.SetRange(2000, 2010);
  t.AddLineSegment(s);
  t.AddTrendknot(2005, 0, 0, false);  // a stray estimate must stay as it is
  // Override 3 is the method that writes trendknot limits, so the stray one stays unchanged only
  // because the model has a single segment.
  APC(t, 3);
  ASSERT_EQ(engine.apc.size(), 1u);
  // The count follows the segments (1 - 1 = 0), not the one trendknot stored in the table.
  EXPECT_EQ(engine.apc[0].lKNNum, 0);
  EXPECT_EQ(engine.apc[0].cvTau.Nrows(), 0);
  EXPECT_FALSE(t.GetTrendknot(0).HasValidCI());
  EXPECT_EQ(t.GetTrendknot(0).GetLower(), 0.0);
}

TEST_F(knTableIntervals, AnAPCWithoutIntervalIsStoredAsNotComputed) {
  engine.valid = false;
  knTable t = ThreeSegmentModel();
  APC(t, 2);
  const knEstValue& a = t.GetLineSegment(1).GetAPC();
  // The value is kept even without an interval, but the row's p-value 0.02 is dropped for the
  // marker.
  EXPECT_EQ(a.GetValue(), 101.0);
  EXPECT_FALSE(a.HasValidCI());
  EXPECT_EQ(a.GetPValue(), -1e30);
}

TEST_F(knTableIntervals, AAPCRangesOutsideTheModelOrOfNoWidthAreNotValid) {
  knTable t = ThreeSegmentModel();
  // One range starts before 1990, one ends after 2010, and one has equal ends.
  const double ranges[][2] = {{1989, 2000}, {1995, 2011}, {1998, 1998}};
  for (int i = 0; i < 3; ++i) {
    t.AddAAPC(ranges[i][0], ranges[i][1], 5.0, 4.0, 6.0, true, 1.5, 0.2);
    AAPC(t, i, 0);
    const knAAPCValue& a = t.GetAAPC(i);
    EXPECT_FALSE(a.HasValidRange()) << i;
    EXPECT_EQ(a.GetAAPC().GetValue(), 5.0) << i;  // untouched
    EXPECT_EQ(a.GetAAPC().GetPValue(), 0.2) << i;
    // The level is stored even though the range is refused and the old estimate stays.
    EXPECT_EQ(a.GetSigLevel(), 0.07);
  }
  // Ranges are checked before any request is made.
  EXPECT_TRUE(engine.aapc.empty());
}

TEST_F(knTableIntervals, AAPCOverOneSegmentPassesTheRangeAndStoresTheRow) {
  knTable t = ThreeSegmentModel();
  // Exactly the second segment; its two ends are trendknots.
  t.AddAAPC(1995, 2002, 0, 0, 0, false, 0, 0);
  session.SetInt(knSession::NV_EMPQ_METHOD, 3);
  AAPC(t, 0, -1);
  ASSERT_EQ(engine.aapc.size(), 1u);
  const knTableIntervalRequest& r = engine.aapc[0];
  EXPECT_EQ(r.cvAAPCInterval(1), 1995);
  EXPECT_EQ(r.cvAAPCInterval(2), 2002);
  EXPECT_EQ(r.strMethod, "EmpCDFQuantile");
  EXPECT_EQ(r.lEmpiricalQuantileMethod, 3);  // 3 stays 3 for the AAPC
  EXPECT_EQ(r.dAAPCSigLevel, 0.07);
  EXPECT_EQ(r.dAlpha, 0.07);  // the AAPC level in place of alpha
  EXPECT_EQ(r.iAAPCIndex, 0);
  const knAAPCValue& a = t.GetAAPC(0);
  EXPECT_TRUE(a.HasValidRange());
  EXPECT_EQ(a.GetAAPC().GetValue(), 100.0);
  EXPECT_EQ(a.GetAAPC().GetUpper(), std::numeric_limits<double>::infinity());  // 1e50 stored as infinity
  EXPECT_EQ(t.GetAAPCMethodName(), KnString("EmpCDFQuantile"));
}

TEST_F(knTableIntervals, AAPCWithASlopeWithoutValidSEIsNotSignificant) {
  // Regression (issue 15): the p-value was stored as 0, which claims
  // significance; it is now "not computed".
  knTable t = ThreeSegmentModel();
  // Segment 1 lies partly inside the range below, so its missing standard error affects the AAPC.
  t.GetLineSegment(1).GetSlope().SetHasValidSE(false);
  // Three of the eight years fall before the trendknot 1995 and five after it: 3/8 x 0.01 + 5/8 x
  // 0.03 = 0.0225, an AAPC of about 2.28.
  t.AddAAPC(1992, 2000, 0, 0, 0, false, 0, 0);
  AAPC(t, 0, 0);
  const knAAPCValue& a = t.GetAAPC(0);
  // Weights 3/8 and 5/8 on slopes 0.01 and 0.03.
  EXPECT_DOUBLE_EQ(a.GetAAPC().GetValue(), 100.0 * (std::exp(3.0 / 8.0 * 0.01 + 5.0 / 8.0 * 0.03) - 1.0));
  EXPECT_FALSE(a.GetAAPC().HasValidCI());
  EXPECT_EQ(a.GetAAPC().GetPValue(), -1e30);
  EXPECT_FALSE(a.IsAAPCSignificant());
  // knTable worked out the value itself; the engine would have returned 100.
  EXPECT_TRUE(engine.aapc.empty());
}

TEST_F(knTableIntervals, FirstLastTCopiesTheCovarianceIntoTheIntervalCovariance) {
  knTable t = ThreeSegmentModel();
  // Six rows and columns, for an intercept and a slope in each of three segments.
  kn::Matrix c = kn::Identity(6) * 0.5;
  t.SetCovarMatrix(c);
  t.AddAAPC(1990, 2010, 0, 0, 0, false, 0, 0);
  // Override 1 keeps the word "FirstLastT" for an AAPC, whereas an APC pass sends
  // "UncorrelatedVariance" for the same code.
  AAPC(t, 0, 1);
  EXPECT_EQ(t.GetIntervalCovariance(), c);
  EXPECT_EQ(engine.aapc[0].mHatSigma, c);
  EXPECT_EQ(engine.aapc[0].strMethod, "FirstLastT");
  // An APC pass does not copy it.
  knTable u = ThreeSegmentModel();
  u.SetCovarMatrix(c);
  APC(u, 1);
  EXPECT_EQ(u.GetIntervalCovariance().Nrows(), 0);
}

TEST_F(knTableIntervals, AMissingSlotRaises) {
  knTable t = ThreeSegmentModel();
  KnDump dump;
  try {
    // No AddAAPC came first, so even index 0 has no slot: this call fills a slot but does not
    // create one.
    t.CalculateAAPC(0, 0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, 0, 0, nullptr, dump);
    FAIL();
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Invalid AAPC range requested.");
  }
}

TEST_F(knTableIntervals, RunAAPCCalcBuildsFullLastNAndCustomRangesInOrder) {
  knTable t = ThreeSegmentModel();
  session.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, 0);
  knAAPCRanges& ranges = session.GetAAPCRanges();
  ranges.SetFullRange(true);
  KnVector<int32_t> last;
  // With 21 x values, the last 5 begin at 2006 and the last 21 at 1990. A count must lie between 1
  // and the number of values.
  for (int32_t n : {5, 0, -3, 22, 21}) last.AddElement(n);
  ranges.SetLastObsVector(last);
  KnVector<double> starts, ends;
  starts.AddElement(1996);
  ends.AddElement(2004);
  ranges.SetStartRange(starts);
  ranges.SetEndRange(ends);
  t.RunAAPCCalc(&session, -5, false);
  ASSERT_EQ(t.GetNumAAPCs(), 4u);  // 0, -3 and 22 > 21 values take no slot
  const double expected[][2] = {{1990, 2010}, {2006, 2010}, {1990, 2010}, {1996, 2004}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.GetAAPC(i).GetRangeStart(), expected[i][0]) << i;
    EXPECT_EQ(t.GetAAPC(i).GetRangeEnd(), expected[i][1]) << i;
    // Indexes run without gaps over the ranges kept, so the custom range is number 3 although
    // three counts were skipped before it.
    EXPECT_EQ(engine.aapc[i].iAAPCIndex, i);
    EXPECT_EQ(engine.aapc[i].lCohortNumber, 0);
  }
  // The override -5 became -1: the session's method.
  EXPECT_EQ(engine.aapc[0].strMethod, "EmpCDFQuantile");
}

// A session made outside the session window (a dictionary run) leaves both
// included indexes at -9999, "not set": they stand for the first and the
// last row instead of rows outside the graph matrix.
TEST_F(knTableIntervals, RunAAPCCalcReadsAnUnsetIncludedIndexAsTheFirstOrLastRow) {
  struct Case {
    const char* name;
    bool excluded;
    int32_t first, last;
    double start, end;
  };
  // Index 2 stands for 1990 + 2 = 1992 and index 14 for 2004. Each end falls back on its own, so
  // one unset index leaves the other in force.
  const Case cases[] = {
      {"neither set", false, -9999, -9999, 1990, 2010},
      {"neither set, excluded points", true, -9999, -9999, 1990, 2010},
      {"last not set, excluded points", true, 2, -9999, 1992, 2010},
      {"first not set, excluded points", true, -9999, 14, 1990, 2004},
      {"both set, excluded points", true, 2, 14, 1992, 2004},
  };
  session.GetAAPCRanges().SetFullRange(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, c.excluded);
    session.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, c.first);
    session.SetInt(knSession::NV_LAST_INCLUDED_INDEX, c.last);
    knTable t = ThreeSegmentModel();
    t.RunAAPCCalc(&session, -1, false);
    ASSERT_EQ(t.GetNumAAPCs(), 1u);
    EXPECT_EQ(t.GetAAPC(0).GetRangeStart(), c.start);
    EXPECT_EQ(t.GetAAPC(0).GetRangeEnd(), c.end);
  }
}

TEST_F(knTableIntervals, RunAAPCCalcOfOneIndexAppendsRecomputesOrRefuses) {
  knTable t = ThreeSegmentModel();
  // An index equal to the number of stored AAPCs appends a slot.
  t.RunAAPCCalc(0, knRange(1990, 1995), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
  EXPECT_EQ(t.GetNumAAPCs(), 1u);
  // Index 0 exists now, so its range is replaced and the count stays at 1.
  t.RunAAPCCalc(0, knRange(1995, 2000), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
  EXPECT_EQ(t.GetNumAAPCs(), 1u);
  EXPECT_EQ(t.GetAAPC(0).GetRangeStart(), 1995);
  try {
    // With one AAPC stored, 0 and 1 are the usable indexes; 2 would leave a gap.
    t.RunAAPCCalc(2, knRange(1995, 2000), 0.05, 0.05, 0.05, 0.05, 0.05, 0, &session);
    FAIL();
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Requested AAPC Index greater than the number of AAPC ranges plus 1");
  }
}

// A model stored without its slope differences hands over the changes of
// slope of its segments instead of failing on the missing entries.
TEST_F(knTableIntervals, AAPCsOfAModelWithoutSlopeDifferencesUseTheSegmentSlopes) {
  session.GetAAPCRanges().SetFullRange(true);
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "not stored");
    engine.aapc.clear();
    knTable t = ThreeSegmentModel(stored);
    ASSERT_NO_THROW(t.RunAAPCCalc(&session, -1, false));
    ASSERT_EQ(engine.aapc.size(), 1u);
    const kn::ColumnVector& delta = engine.aapc[0].cvBetaDelta;
    ASSERT_EQ(delta.Nrows(), 4);
    EXPECT_DOUBLE_EQ(delta(2), 0.01);
    // Without stored entries the change is worked out as 0.03 - 0.01, which may miss 0.02 in the
    // last bits, hence the tolerance.
    EXPECT_NEAR(delta(3), 0.02, 1e-15);
    EXPECT_NEAR(delta(4), -0.05, 1e-15);
    EXPECT_TRUE(t.GetAAPC(0).HasValidRange());
  }
}

TEST_F(knTableIntervals, NoRegisteredEngineRaises) {
  // Takes away the engine that SetUp registered, so the calculation has nothing to hand its
  // request to.
  knSetTableIntervalEngine(nullptr);
  knTable t = ThreeSegmentModel();
  KnDump dump;
  EXPECT_THROW(t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, 0, 0, nullptr, dump), KnException);
}

}  // namespace
