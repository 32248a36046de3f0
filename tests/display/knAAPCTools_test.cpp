#include "display/knAAPCTools.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

knTable ModelOf(int first, int last) {
  knTable t;
  kn::Matrix g(last - first + 1, 3);
  for (int x = first; x <= last; ++x) g(x - first + 1, 1) = x;
  t.SetGraphMatrix(g);
  return t;
}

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
  for (int n : {40, 10, 0, 33}) last.AddElement(n);
  ranges.SetLastObsVector(last);
  KnVector<double> starts, ends;
  starts.AddElement(1995);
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
  session.SetInt(knSession::NV_LAST_INCLUDED_INDEX, 30);
  T::CreateAAPCRangeLabels(session, ModelOf(1990, 2022), false, labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"Full Range", "Last 10", "Custom Range 1"}));
}

TEST(knAAPCTools, MADWDWarningsEndWithTheMinimumDifference) {
  knSession session;
  session.SetDouble(knSession::NV_MADWD_MIN_PPD, 0.5);
  EXPECT_EQ(T::GetMADWDWarningMessage(session),
            "This model has failed the MADWD test.  There was at least one occurrence of consecutive line segments "
            "where the difference between the APC's was less than 0.50");
  EXPECT_EQ(T::GetMADWDCohortWarningMessage(session).rfind("Some models have failed the MADWD test.", 0), 0u);
  EXPECT_EQ(T::GetMADWDDelayModelWarningMessage(session).substr(
                T::GetMADWDDelayModelWarningMessage(session).size() - 4),
            "0.50");
  EXPECT_EQ(T::GetModelIndexFromTrendknotIndex(2, session), 2);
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
  for (double v : {1.0, 2.0, 1.0, 0.1, 0.0}) entry.AddElement(v);
  record.AddMADWDResult(entry);
  EXPECT_FALSE(T::IsMADWDModelFailedWithModelIndex(session, &record, 0));
  session.SetBool(knSession::NV_MADWD, true);
  EXPECT_TRUE(T::IsMADWDModelFailedWithModelIndex(session, &record, 0));
  EXPECT_TRUE(T::IsMADWDModelFailedWithModelIndex(session, &record, 5));  // no such model: failed
  EXPECT_FALSE(T::IsMADWDModelFailedWithModelIndex(session, nullptr, 0));
  session.SetInt(knSession::NV_MIN_KNOTS, 1);
  EXPECT_TRUE(T::IsMADWDModelFailedWithKnIndex(session, &record, 1));
}

// The AAPC export of an output whose empirical-quantile AAPCs are stored:
// one line per range of the final model, the test statistic missing.
class knAAPCExportTest : public tktest::TempDir {};

TEST_F(knAAPCExportTest, EmpiricalQuantileAAPCsHaveNoTestStatistic) {
  const std::string data = PathOf("data.csv");
  knSession s;
  tktest::UseTwoRowDataFile(s, data);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  s.SetAAPCRanges(ranges);
  const std::string path = PathOf("out.kno");
  {
    knCalcHandler w(&s);
    w.SetValidCohorts(KnVector<bool>(1, 0, true), KnVector<KnString>(1, 0, KnString("All")));
    knCombos combos(1);
    combos.AddCombination(KnVector<int32_t>(1, 0, 0));
    w.BuildCohortIndex(1, &combos, false);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    knCalcData r;
    knTable t = ModelOf(2000, 2010);
    t.AddAAPC(2000, 2010, 1.25, 0.5, 2.0, true, 3.5, 0.001);
    t.GetAAPC(0).SetHasValidRange(true);
    r.AddModel(t);
    r.SetBestFit(0);
    w.WriteCohortCalcData(&r);
    w.WriteOffsets();
    w.WriteNumericData();
    w.CloseOutFile();
  }
  knCalcHandler handler(path.c_str(), nullptr);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 2);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 3);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  DataExportOptions options(DataExportOptions::BEST_FIT_MODEL_ONLY, DataExportOptions::LINE_LF,
                            DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_COMMA,
                            DataExportOptions::BYVAR_NUMBERS, DataExportOptions::EXPORT_TEXT_FILES, 0, false, false,
                            false, false, false, false, 0, 0, false, true);
  const std::string file = PathOf("aapc.txt");
  T::WriteAAPCExport(handler, file.c_str(), options);
  EXPECT_EQ(tktest::ReadFileBytes(file),
            "\"Trendknot Model\",\"AAPC Index\",\"Start Obs\",\"End Obs\",\"AAPC\",\"AAPC C.I. Low\",\"AAPC C.I. "
            "High\",\"Statistically Significant (0=No  1=Yes)\",\"Test Statistic\",\"P-Value\"\n"
            "0,0,0,2000,2010,1.25,0.50,2.00,1,.,0.001\n");
}


// Rows as "field|field|...", the text around each field in brackets.
class RowsOf : public T::knAAPCRowWriter {
 public:
  void AddField(const std::string& before, const std::string& field, const std::string& after) override {
    line += (line.empty() ? "" : "|") + (before.empty() ? "" : "[" + before + "]") + field +
            (after.empty() ? "" : "[" + after + "]");
  }
  void AddEndLine() override {
    rows.push_back(line);
    line.clear();
  }
  std::vector<std::string> rows;
  std::string line;
};

// Final models only, LF lines, "NA" for missing values, tab-delimited.
DataExportOptions FinalModelOptions(DataExportOptions::ByVarFormat format) {
  return DataExportOptions(DataExportOptions::BEST_FIT_MODEL_ONLY, DataExportOptions::LINE_LF,
                           DataExportOptions::MISSING_NA, DataExportOptions::FIELD_TAB, format,
                           DataExportOptions::EXPORT_TEXT_FILES, 0, false, false, false, false, false, false, 0, 0,
                           false, true);
}

// A model of one segment over first..last: slope b with standard error se.
knTable OneSegment(int first, int last, double b, double se) {
  knTable t = ModelOf(first, last);
  knLineSegment segment;
  segment.SetRange(first, last);
  segment.SetSlope(b, se, b / se, 0.0, true);
  t.AddLineSegment(segment);
  return t;
}

TEST(knAAPCTools, SelectConfidenceIntervalsTakesTheSegmentIntervalWhenTheRangeFitsOneSegment) {
  knTable model = ModelOf(1990, 2010);
  const double ends[3][2] = {{1990, 2000}, {2000, 2005}, {2005, 2010}};
  for (int j = 0; j < 3; ++j) {
    knLineSegment segment;
    segment.SetRange(ends[j][0], ends[j][1]);
    segment.SetAPC(j, j - 0.5, j + 0.5, true, 0.0, 0.5);
    model.AddLineSegment(segment);
  }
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
    double upper = 0, lower = 0;
    T::SelectConfidenceIntervals(model, aapcs, upper, lower, 1);
    EXPECT_DOUBLE_EQ(lower, c.lower) << c.start << "-" << c.end;
    EXPECT_DOUBLE_EQ(upper, c.upper) << c.start << "-" << c.end;
    EXPECT_DOUBLE_EQ(aapcs.GetElement(1).GetAAPC().GetLower(), c.lower);
    EXPECT_DOUBLE_EQ(aapcs.GetElement(1).GetAAPC().GetUpper(), c.upper);
    EXPECT_DOUBLE_EQ(aapcs.GetElement(0).GetAAPC().GetLower(), -7.0);  // only AAPC i changes
  }
  KnVector<knAAPCValue> none;
  double upper = 0, lower = 0;
  EXPECT_THROW(T::SelectConfidenceIntervals(model, none, upper, lower, 0), KnException);
}

// The comparison rows: the difference of the two cohorts' AAPCs, checked
// against the closed form for one-segment models (AAPC_i = 100 (e^b_i - 1),
// SE of the difference by the delta method, two-sided normal test).
TEST_F(knAAPCExportTest, ComparisonRowsGiveTheAAPCDifferenceOfTheTwoCohorts) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);  // the stored ranges are shown
  s.SetDouble(knSession::NV_AAPC_SIG_LEVEL, 0.05);
  knCalcHandler handler(&s);
  OutputDisplayOptions& display = handler.GetOutputDisplayOptions();
  display.SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 4);
  display.SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 4);
  display.SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  const double b1 = 0.03, se1 = 0.004, b2 = 0.01, se2 = 0.003;
  knCalcData a, b, combined;
  a.AddModel(OneSegment(2000, 2010, b1, se1));
  b.AddModel(OneSegment(2000, 2010, b2, se2));
  knTable fit = ModelOf(2000, 2010);
  fit.AddAAPC(2000, 2010, 0.0, 0.0, 0.0, true, 0.0, 0.0);
  fit.GetAAPC(0).SetHasValidRange(true);
  fit.AddAAPC(2000, 2030, 0.0, 0.0, 0.0, true, 0.0, 0.0);  // not a range of the fit
  combined.AddModel(fit);
  for (knCalcData* r : {&a, &b, &combined}) r->SetBestFit(0);
  const DataExportOptions options = FinalModelOptions(DataExportOptions::BYVAR_QUOTED_LABELS);
  RowsOf rows;
  T::WriteAllCompAAPCsForModel(handler, options, {&a, &b, &combined}, 0, {3, 4}, rows);
  ASSERT_EQ(rows.rows.size(), 2u);

  const double d = 100.0 * (std::exp(b1) - 1.0) - 100.0 * (std::exp(b2) - 1.0);
  const double se = 100.0 * std::sqrt(std::exp(2 * b1) * se1 * se1 + std::exp(2 * b2) * se2 * se2);
  const double z = 1.959963984540054;  // the normal 0.975 quantile
  const double p = std::erfc(std::fabs(d / se) / std::sqrt(2.0));
  auto f4 = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  EXPECT_EQ(rows.rows[0], "[\"]3[\"]|[\"]4[\"]|0|[\"]Combined[\"]|2000|2010|" + f4(d) + "|" + f4(d - z * se) + "|" +
                              f4(d + z * se) + "|1|" + f4(d / se) + "|" + f4(p));
  EXPECT_EQ(rows.rows[1], "[\"]3[\"]|[\"]4[\"]|0|[\"]Combined[\"]|2000|2030|NA|NA|NA|NA|NA|NA");
}

TEST_F(knAAPCExportTest, TheAAPCComparisonFileIsNeverCreated) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  knCalcHandler handler(&s);
  const DataExportOptions options = FinalModelOptions(DataExportOptions::BYVAR_NUMBERS);
  const std::string file = PathOf("comparison.txt");
  T::WriteAAPCComparisonExport(handler, file.c_str(), options);
  EXPECT_NE(access(file.c_str(), F_OK), 0);
}

}  // namespace
