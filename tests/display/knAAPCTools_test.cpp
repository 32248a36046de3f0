/*
 * Drives the AAPC helper functions with small year-by-year models and compares their texts and
 * intervals with fixed expectations. Ranges come either from bit masks and comma lists in the
 * output options or from the session's range object, and entries the model cannot serve must
 * disappear without an error. The MADWD helpers read the session at each call, so the tests change
 * one setting and ask again. The interval selection writes both to its output arguments and into
 * the AAPC it was pointed at, and the test compares both.
 */
#include "display/knAAPCTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "results/knAAPCValue.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace {

namespace T = Trendknot_MS_ExcelFuncs;

knTable ModelOf(int first, int last) { return tktest::ModelOverYears(first, last); }

// Flattens labels and ranges into one string so that a mismatch shows the whole list. The loop
// runs over the labels and indexes the ranges with the same number, so there must be at least as
// many ranges as labels. The casts cut the ends to whole years.
std::string Joined(const std::vector<std::string>& labels, const std::vector<knRange>& ranges) {
  std::string text;
  for (size_t i = 0; i < labels.size(); ++i)
    text += labels[i] + "=" + std::to_string(static_cast<int>(ranges[i].GetStart())) + ":" +
            std::to_string(static_cast<int>(ranges[i].GetEnd())) + ";";
  return text;
}

// Range settings of the output options: a bad entry gives no range.
TEST(knAAPCTools, RangesFromTheOutputOptionsSkipBadEntries) {
  const knTable model = ModelOf(1990, 2022);
  // Bits 64, 128 and 256 switch on the first, second and third entry of the comma list. With
  // customBits 256 and "1995-2005,2000-2030,2001-2002" just the third entry is read, giving
  // 2001:2002. The model has 33 x values, so "Last 5" starts at 2022 - 5 + 1 = 2018, 33 spans
  // everything and 40 gives nothing.
  struct Case {
    bool full;
    int endBits;
    const char* ends;
    int customBits;
    const char* customs;
    const char* want;
  } cases[] = {
      {true, 64 | 128, "5,10", 0, "", "Full Range=1990:2022;Last 5 Obs.=2018:2022;Last 10 Obs.=2013:2022;"},
      {false, 64 | 128, "40,0", 0, "", ""},
      {false, 64 | 128, "-3,2.5", 0, "", ""},
      {false, 64 | 128, "33", 0, "", "Last 33 Obs.=1990:2022;"},  // bit 128 without a second entry
      {false, 128, "5,x", 0, "", ""},
      {false, 0, "", 64 | 128 | 256, "1995-2005,-2005,1995-", "1995-2005=1995:2005;"},
      {false, 0, "", 128, "1995-2005,2000-2030", ""},  // 2030 is not an x value
      {false, 0, "", 256, "1995-2005,2000-2030,2001-2002", "2001-2002=2001:2002;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    OutputDisplayOptions options;
    options.SetBool(OutputDisplayOptions::OO_AAPC_FULL_RANGE, c.full);
    options.SetInt(OutputDisplayOptions::OO_AAPC_END_RANGES, c.endBits);
    options.SetString(OutputDisplayOptions::OS_AAPC_END_RANGES, KnString(c.ends));
    options.SetInt(OutputDisplayOptions::OO_AAPC_CUSTOM_RANGES, c.customBits);
    options.SetString(OutputDisplayOptions::OS_AAPC_CUSTOM_RANGES, KnString(c.customs));
    std::vector<knRange> ranges;
    std::vector<std::string> labels;
    T::GetAAPCRanges(options, model, ranges, labels);
    EXPECT_EQ(Joined(labels, ranges), c.want);
  }
}

// The labels of the session's ranges follow the AAPCs the model computes:
// a last-N count above the included x values is left out.
TEST(knAAPCTools, RangeLabelsOfTheSessionSkipTheRangesTheModelSkips) {
  knSession session;
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  KnVector<int32_t> last;
  // 40 exceeds the 33 x values of the model and 0 counts no observation, so these two get no
  // label.
  for (int n : {40, 10, 0, 33}) last.AddElement(n);
  ranges.SetLastObsVector(last);
  KnVector<double> starts, ends;
  starts.AddElement(1995);
  // The second start has no matching end, so one custom range is expected, not two.
  starts.AddElement(2000);
  ends.AddElement(2005);
  ranges.SetStartRange(starts);
  ranges.SetEndRange(ends);
  session.SetAAPCRanges(ranges);
  std::vector<std::string> labels;
  T::CreateAAPCRangeLabels(session, ModelOf(1990, 2022), false, labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"Full Range", "Last 10", "Last 33", "Custom Range 1"}));
  // Excluded points: only the x values up to the last included one count.
  session.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  session.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, 0);
  // Indexes 0 to 30 are 31 x values, 1990 to 2020. "Last 33" no longer fits and drops out, while
  // "Last 10" and the custom range up to 2005 stay.
  session.SetInt(knSession::NV_LAST_INCLUDED_INDEX, 30);
  // The vector still holds the four labels of the first call; the three expected below require the
  // call to replace its contents rather than append.
  T::CreateAAPCRangeLabels(session, ModelOf(1990, 2022), false, labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"Full Range", "Last 10", "Custom Range 1"}));
}

TEST(knAAPCTools, MADWDWarningsEndWithTheMinimumDifference) {
  knSession session;
  session.SetDouble(knSession::NV_MADWD_MIN_PPD, 0.5);
  EXPECT_EQ(T::GetMADWDWarningMessage(session),
            "This model has failed the MADWD test.  There was at least one occurrence of consecutive line segments "
            "where the difference between the APC's was less than 0.50");
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(T::GetMADWDCohortWarningMessage(session).rfind("Some models have failed the MADWD test.", 0), 0u);
  EXPECT_EQ(T::GetMADWDDelayModelWarningMessage(session).substr(
                T::GetMADWDDelayModelWarningMessage(session).size() - 4),
            "0.50");
  EXPECT_EQ(T::GetModelIndexFromTrendknotIndex(2, session), 2);
  // With a minimum of 3, the count 2 would give 2 - 3 = -1; the helper must answer 0 instead of a
  // negative index.
  session.SetInt(knSession::NV_MIN_KNOTS, 3);
  EXPECT_EQ(T::GetModelIndexFromTrendknotIndex(2, session), 0);
}

TEST(knAAPCTools, AModelFailsMADWDOnlyWhenTheSessionUsesIt) {
  knSession session;
  knCalcData record;
  knTable t = ModelOf(2000, 2005);
  t.SetPassedMADWD(false);
  record.AddModel(t);
  KnVector<double> entry;
  // In order: 1 trendknot in the tested model, later segment 2, earlier segment 1, difference 0.1,
  // and 0 for a failed comparison.
  for (double v : {1.0, 2.0, 1.0, 0.1, 0.0}) entry.AddElement(v);
  record.AddMADWDResult(entry);
  EXPECT_FALSE(T::IsMADWDModelFailedWithModelIndex(session, &record, 0));
  session.SetBool(knSession::NV_MADWD, true);
  EXPECT_TRUE(T::IsMADWDModelFailedWithModelIndex(session, &record, 0));
  EXPECT_TRUE(T::IsMADWDModelFailedWithModelIndex(session, &record, 5));  // no such model: failed
  // A null record counts as not failed, the opposite of a missing model in an existing record.
  EXPECT_FALSE(T::IsMADWDModelFailedWithModelIndex(session, nullptr, 0));
  // The minimum of 1 turns the trendknot count 1 into model index 0, the model marked as failed
  // above.
  session.SetInt(knSession::NV_MIN_KNOTS, 1);
  EXPECT_TRUE(T::IsMADWDModelFailedWithKnIndex(session, &record, 1));
}

TEST(knAAPCTools, SelectConfidenceIntervalsTakesTheSegmentIntervalWhenTheRangeFitsOneSegment) {
  knTable model = ModelOf(1990, 2010);
  const double ends[3][2] = {{1990, 2000}, {2000, 2005}, {2005, 2010}};
  for (int j = 0; j < 3; ++j) {
    knLineSegment segment;
    segment.SetRange(ends[j][0], ends[j][1]);
    // Segment j gets the interval j - 0.5 to j + 0.5, so the interval that comes back tells which
    // segment was chosen.
    segment.SetAPC(j, j - 0.5, j + 0.5, true, 0.0, 0.5);
    model.AddLineSegment(segment);
  }
  // The range 2001-2004 lies within 2000-2005, segment 1, hence 0.5 to 1.5. The range 1995-2008
  // crosses both joins, so the stored -7 to 7 must survive.
  struct Case {
    double start, end, lower, upper;
  } cases[] = {
      {1990, 2000, -0.5, 0.5},  // the whole first segment
      {2001, 2004, 0.5, 1.5},   // inside the second
      {2000, 2005, 0.5, 1.5},   // touches the first segment at 2000 only: the second holds it
      {1995, 2008, -7.0, 7.0},  // across segments: the AAPC's own interval
  };
  for (const Case& c : cases) {
    KnVector<knAAPCValue> aapcs;
    knAAPCValue v;
    v.SetRange(c.start, c.end);
    v.SetAAPC(1.0, -7.0, 7.0, true, 0.0, 0.5);
    aapcs.AddElement(v);
    aapcs.AddElement(v);
    // The call takes upper before lower. Both start at 0, a value no case expects, so an argument
    // left unwritten would be noticed.
    double upper = 0, lower = 0;
    T::SelectConfidenceIntervals(model, aapcs, upper, lower, 1);
    EXPECT_DOUBLE_EQ(lower, c.lower) << c.start << "-" << c.end;
    EXPECT_DOUBLE_EQ(upper, c.upper) << c.start << "-" << c.end;
    EXPECT_DOUBLE_EQ(aapcs.GetElement(1).GetAAPC().GetLower(), c.lower);
    EXPECT_DOUBLE_EQ(aapcs.GetElement(1).GetAAPC().GetUpper(), c.upper);
    EXPECT_DOUBLE_EQ(aapcs.GetElement(0).GetAAPC().GetLower(), -7.0);  // only AAPC i changes
  }
  // Index 0 of an empty vector must raise KnException rather than read past the end.
  KnVector<knAAPCValue> none;
  double upper = 0, lower = 0;
  EXPECT_THROW(T::SelectConfidenceIntervals(model, none, upper, lower, 0), KnException);
}

}  // namespace
