// The graph manager's rules that depend on the output's program version,
// the session's adjustment groups and MADWD, and the Y tick interval.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KnMatrix.h"
#include "display/knAAPCTools.h"
#include "display/knOutputGraphManager.h"
#include "results/ComparabilityRatio.h"
#include "session/ExcludedDataPointValue.h"
#include "session/GraphDisplayOptions.h"
#include "session/knAdjGroupLabels.h"
#include "session/knAdjustVarFormat.h"
#include "support/knGraphFixture.h"

namespace {

using GM = knOutputGraphManager;
using GDO = GraphDisplayOptions;
using tktest::GraphModel;
using tktest::GraphRows;
using tktest::GraphRecord;
const int kNoSlots[6] = {-1, -1, -1, -1, -1, -1};
const std::string kNoNames[6];

// Models with 0 and 1 trendknot over 1985..2005 (final model: 1).
knCalcData TwoModels(const char* label = "All") {
  return GraphRecord({GraphModel(GraphRows(1985, 2005), {}, {{1985, 2005, 1.0, 0.5, 1.5}}),
                      GraphModel(GraphRows(1985, 2005), {1995},
                                 {{1985, 1995, 2.0, 1.0, 3.0}, {1995, 2005, -1, -2, 0.5}})},
                     1, label);
}

ExcludedDataPointValue Point(const char* x, const char* y) {
  ExcludedDataPointValue p;
  p.xValue = x;
  p.yValue = y;
  p.thirdValue = "0.1";
  return p;
}

class knGraphRulesTest : public tktest::GraphOutputTest {
 protected:
  void Draw(int trendknots = -1, int cohort = 0, const int* slots = kNoSlots, const std::string* names = kNoNames) {
    manager_.SetGraph(&chart_);
    manager_.SetCalcHandler(handler_.get());
    manager_.CreateBaseGraph();
    manager_.GenerateGraph(false, cohort, 1, 0, -1, trendknots, slots, names, "All", false);
  }
  GDO& Options() { return handler_->GetGraphDisplayOptions(); }
  const std::string& Footnote() { return chart_.FindTitle("Title3")->text; }
  const std::string& Title() { return chart_.FindTitle("Title1")->text; }

  knChart chart_;
  GM manager_;
};

// ---- Y tick interval ---------------------------------------------------------------

TEST(knGraphRulesTicks, TickIntervalFollowsTheLeadingDecimalsOfTheRange) {
  struct Case {
    double range, interval;
  };
  // n = 1 for a whole range or a first decimal other than 0, else one per
  // zero after the first decimal zero; the interval is 1 / 10^(n + 1).
  const Case cases[] = {{0.5, 0.01},    {0.25, 0.01},  {2.0, 0.01},   {3.5, 0.01},  {0.05, 0.1},
                        {0.005, 0.01},  {0.0005, 0.001}, {1.05, 0.1}, {0.0789, 0.1}, {0.00012, 0.001}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(GM::YAxisTickInterval(c.range), c.interval) << c.range;
}

TEST_F(knGraphRulesTest, NarrowAutomaticScalesGetTheTickInterval) {
  // 0.0345 .. 0.0789 in mode 0: the axis spans less than 5 with labels
  // at most 1 apart, so the ticks follow the range's decimals.
  std::vector<std::vector<double>> rows;
  for (int i = 0; i <= 4; ++i) {
    const double y = 0.0345 + i * 0.0111;
    rows.push_back({2000.0 + i, y, y, 0.01});
  }
  Open(Session(4), {GraphRecord({GraphModel(rows, {}, {{2000, 2004, 1, 0.5, 1.5}})}, 0)});
  Options().SetInt(GDO::GO_Y_SCALE, 0);
  Draw(0);
  const double range = chart_.axisY.maximum - chart_.axisY.minimum;
  ASSERT_LT(range, 1.0);
  EXPECT_GT(chart_.axisY.majorTickInterval, 0.0);
  EXPECT_DOUBLE_EQ(chart_.axisY.majorTickInterval, GM::YAxisTickInterval(range));
  EXPECT_DOUBLE_EQ(chart_.axisX.majorTickInterval, 1.0);
  EXPECT_DOUBLE_EQ(chart_.axisX.minorInterval, 2.0);

  // A manual scale keeps the automatic ticks.
  Options().SetInt(GDO::GO_Y_SCALE, 2);
  Options().SetDouble(GDO::GO_Y_MIN, 0.0);
  Options().SetDouble(GDO::GO_Y_MAX, 0.1);
  Options().SetDouble(GDO::GO_Y_STEP, 0.01);
  Draw(0);
  EXPECT_EQ(chart_.axisY.majorTickInterval, 0.0);

  // A range of 5 or more keeps them too (9 .. 14 here).
  Open(Session(4), {GraphRecord({GraphModel(GraphRows(1985, 2005, 10.0), {}, {{1985, 2005, 1, 0.5, 1.5}})}, 0)});
  Options().SetInt(GDO::GO_Y_SCALE, 0);
  Draw(0);
  EXPECT_GE(chart_.axisY.maximum - chart_.axisY.minimum, 5.0);
  EXPECT_EQ(chart_.axisY.majorTickInterval, 0.0);
}

// ---- comparability ratio of program 4.4 -------------------------------------------

// A comparability-ratio run: its model keeps a ratio of its own, 4.4 kept
// the run's ratio in the session.
class knGraphCR44Test : public knGraphRulesTest {
 protected:
  std::string Legend(const char* version, bool log) {
    knSession s = Session(4);
    s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_CR);
    s.SetDouble(knSession::NV_COMPARABILITY_RATIO, 1.2345);
    s.SetDouble(knSession::NV_CR_VARIANCE, 0.0004);
    s.SetDouble(knSession::NV_JUMP_CR_SIG_LEVEL, 0.05);
    s.SetBool(knSession::NV_LOG_MODEL, log);
    s.SetString(knSession::SV_PROGRAM_VERSION, version);
    knCalcData record = TwoModels();
    for (int m = 0; m < record.GetNumModels(); ++m) {
      record.GetModel(m).SetComparabilityRatio(0.875);
      record.GetModel(m).SetComparabilityIsSig(0.0);
    }
    Open(s, {record});
    Options().SetRegInt(GDO::GR_CR_ESTIMATE_PRECISION, 3);
    const int slots[6] = {1, -1, -1, -1, -1, -1};
    Draw(1, 0, slots);
    return chart_.series[0].legendText;
  }
};

TEST_F(knGraphCR44Test, Program44ShowsTheSessionsRatio) {
  kn::ColumnVector ci;
  Calculate_Comparability_Ratio_CI(ci, 1.2345, 0.0004, 0.05);
  ASSERT_DOUBLE_EQ(ci(1), 1.2345);
  EXPECT_EQ(Legend("4.4", true), "CR Model\nCR Estimate = 1.234");
  // A linear model of 4.4 shows 0.
  EXPECT_EQ(Legend("4.4", false), "CR Model\nCR Estimate = 0.000");
  // Other versions show the model's own ratio.
  EXPECT_EQ(Legend("4.41", true), "CR Model\nCR Estimate = 0.875");
  EXPECT_EQ(Legend("5.4.0", true), "CR Model\nCR Estimate = 0.875");
}

// ---- excluded points of programs 5.0 .. 5.031 ---------------------------------------

class knGraphExcludedTest : public knGraphRulesTest {
 protected:
  // Two cohorts; cohort 1 left out 2007 (y 0.25), cohort 0 only an
  // "invalid" entry.
  void OpenWithExclusion(const char* version) {
    knSession s = Session(4);
    s.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
    s.SetString(knSession::SV_PROGRAM_VERSION, version);
    s.AddExcludedDataPointValueVector(KnVector<ExcludedDataPointValue>(1, 0, Point("invalid", "0")));
    s.AddExcludedDataPointValueVector(KnVector<ExcludedDataPointValue>(1, 0, Point("2007", "0.25")));
    Open(s, {TwoModels("Group 0"), TwoModels("Group 1")});
  }
};

TEST_F(knGraphExcludedTest, OldOutputsAddTheCohortsExcludedPointToTheGraph) {
  OpenWithExclusion("5.02");
  Draw(1, 1);
  const std::vector<knChartPoint>& obs = chart_.series[0].points;
  ASSERT_EQ(obs.size(), 22u);
  EXPECT_DOUBLE_EQ(obs.back().x, 2007);
  EXPECT_DOUBLE_EQ(obs.back().y, 0.25);
  // The axes reach the point.
  EXPECT_GE(chart_.axisX.maximum, 2007);
  EXPECT_LE(chart_.axisY.minimum, 0.25);
  // Those outputs mark nothing with "#".
  EXPECT_EQ(Title().find('#'), std::string::npos) << Title();
  EXPECT_EQ(Footnote().find("# The following"), std::string::npos) << Footnote();
  // Nothing is fitted at the point.
  for (size_t i = 1; i < chart_.series.size(); ++i)
    for (const knChartPoint& p : chart_.series[i].points) EXPECT_NE(p.x, 2007);

  // An "invalid" entry adds nothing.
  Draw(1, 0);
  EXPECT_EQ(chart_.series[0].points.size(), 21u);
  EXPECT_LT(chart_.axisX.maximum, 2007);
}

TEST_F(knGraphExcludedTest, OutputsBeforeAndAfterThoseVersionsAddNothing) {
  for (const char* version : {"4.9", "5.031", "5.4.0"}) {
    OpenWithExclusion(version);
    Draw(1, 1);
    EXPECT_EQ(chart_.series[0].points.size(), 21u) << version;
    EXPECT_LT(chart_.axisX.maximum, 2007) << version;
  }
  // 5.031 and later mark a cohort with an excluded point, not the others.
  OpenWithExclusion("5.031");
  Draw(1, 1);
  EXPECT_EQ(Title(), "All: 1 Trendknot#");
  Draw(1, 0);
  EXPECT_EQ(Title(), "All: 1 Trendknot");
}

// ---- custom group names --------------------------------------------------------------

TEST_F(knGraphRulesTest, AdjustmentGroupLabelsNameTheCohortInTheTitle) {
  knSession s = Session(4);
  for (const char* label : {"Ages 0-49", "Ages 50+"}) {
    knAdjustVarFormat f;
    f.label = label;
    f.values.AddElement(0);
    s.AddAdjustmentFormat(f);
  }
  knAdjGroupLabels labels;
  labels.SetHasAdjustGroupLabels(true);
  s.SetAdjustmentGroupLabels(labels);
  Open(s, {TwoModels(), TwoModels(), TwoModels()});
  Draw(1, 1);
  EXPECT_EQ(Title(), "All: Ages 50+: 1 Trendknot");
  Draw(1, 2);  // cohort 2 modulo two groups
  EXPECT_EQ(Title(), "All: Ages 0-49: 1 Trendknot");
  Options().SetString(GDO::GS_GRAPH_TITLE, "  Rates ");
  Draw(0, 1);
  EXPECT_EQ(Title(), "Rates: All: Ages 50+: 0 Trendknots");

  // Without the labels in use the cohort name stands alone.
  labels.SetHasAdjustGroupLabels(false);
  s.SetAdjustmentGroupLabels(labels);
  Open(s, {TwoModels(), TwoModels()});
  Draw(1, 1);
  EXPECT_EQ(Title(), "All: 1 Trendknot");
}

// ---- MADWD footnotes -------------------------------------------------------------------

class knGraphMADWDTest : public knGraphRulesTest {
 protected:
  // A record whose model with iFailed trendknots failed the MADWD test.
  static knCalcData Failing(int iFailed) {
    knCalcData r = TwoModels();
    if (iFailed >= 0) r.GetModel(iFailed).SetPassedMADWD(false);
    KnVector<double> entry;
    for (double v : {1.0, 2.0, 1.0, 0.1, 0.0}) entry.AddElement(v);
    r.AddMADWDResult(entry);
    return r;
  }
  knSession MADWDSession(bool delay) {
    knSession s = Session(4);
    s.SetBool(knSession::NV_MADWD, true);
    s.SetDouble(knSession::NV_MADWD_MIN_PPD, 0.5);
    if (delay) {
      s.SetInt(knSession::NV_DELAY_DATA, 1);
      s.SetInt(knSession::NV_DELAY_MODE, 2);
    }
    return s;
  }
};

TEST_F(knGraphMADWDTest, AFailedModelShowsTheModelWarningOnly) {
  const knSession s = MADWDSession(false);
  Open(s, {Failing(0)});
  Draw(0);
  EXPECT_EQ(Footnote(), Trendknot_MS_ExcelFuncs::GetMADWDWarningMessage(s));
  // The final model passed: the usual footnotes with the minimum PPD.
  Draw(1);
  EXPECT_EQ(Footnote().rfind("* Indicates that the Annual Percent Change", 0), 0u) << Footnote();
  EXPECT_NE(Footnote().find("\r\nFinal Selected Model: 1 Trendknot.   MADWD Min. PPD: 0.5"), std::string::npos)
      << Footnote();
  // A final model that failed is no final model.
  Open(s, {Failing(1)});
  Draw(0);
  EXPECT_NE(Footnote().find("Final Selected Model: None."), std::string::npos) << Footnote();
}

TEST_F(knGraphMADWDTest, DelayGraphsWarnByTheNumberOfFailedSubModels) {
  const knSession s = MADWDSession(true);
  const int both[6] = {1, 1, -1, -1, -1, -1};
  const std::string names[6] = {"Delay", "Non-Delay"};

  // Neither failed.
  Open(s, {Failing(-1), Failing(-1)});
  Draw(1, 0, both, names);
  EXPECT_NE(Footnote().find("Final Selected Model: Delay - 1 Trendknot, Non-Delay - 1 Trendknot."), std::string::npos)
      << Footnote();
  EXPECT_EQ(Footnote().find("MADWD test"), std::string::npos) << Footnote();

  // One failed: its line is left out and the delay-model warning added.
  Open(s, {Failing(1), Failing(-1)});
  Draw(1, 0, both, names);
  const std::string one = Footnote();
  EXPECT_NE(one.find("Final Selected Model: Delay - None, Non-Delay - 1 Trendknot."), std::string::npos) << one;
  const std::string delayWarning = "\r\n" + Trendknot_MS_ExcelFuncs::GetMADWDDelayModelWarningMessage(s);
  ASSERT_GE(one.size(), delayWarning.size());
  EXPECT_EQ(one.substr(one.size() - delayWarning.size()), delayWarning);
  const int K = 4;
  for (int j = 1; j <= K + 1; ++j) EXPECT_TRUE(chart_.series[size_t(j)].points.empty()) << j;
  EXPECT_FALSE(chart_.series[size_t(K + 3)].points.empty());

  // Both failed: the final-model text and the cohort warning, nothing else.
  Open(s, {Failing(1), Failing(1)});
  Draw(1, 0, both, names);
  EXPECT_EQ(Footnote(), "Final Selected Model: Delay - None, Non-Delay - None.   MADWD Min. PPD: 0.5\r\n" +
                            Trendknot_MS_ExcelFuncs::GetMADWDCohortWarningMessage(s));
}

// A jump run whose standard sub-model failed: drawn without its line, and
// the footnotes are the model warning.
TEST_F(knGraphMADWDTest, AJumpSubModelThatFailedIsWarnedOf) {
  knSession s = MADWDSession(false);
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP_STANDARD);
  Open(s, {Failing(-1), Failing(1)});
  const int both[6] = {1, 1, -1, -1, -1, -1};
  const std::string names[6] = {"Jump Model", "Standard Trendknot Model"};
  Draw(1, 0, both, names);
  EXPECT_EQ(Footnote(), Trendknot_MS_ExcelFuncs::GetMADWDWarningMessage(s));
  const int K = 4;
  EXPECT_FALSE(chart_.series[1].points.empty());
  for (int j = 1; j <= K + 1; ++j) EXPECT_TRUE(chart_.series[size_t(K + 2 + j)].points.empty()) << j;
  EXPECT_FALSE(chart_.series[size_t(K + 2)].points.empty());  // its observed points stay

  Open(s, {Failing(-1), Failing(-1)});
  Draw(1, 0, both, names);
  EXPECT_EQ(Footnote().find("MADWD test"), std::string::npos) << Footnote();
}

}  // namespace
