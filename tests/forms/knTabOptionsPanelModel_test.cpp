/*
 * Drives the options panels through their model, with no window. Loaded fills a panel from graph
 * and output options, a test then edits the box texts, Validate judges one group at a time and
 * yields a message or nothing, and Write or WriteGraph carries the values into an options object
 * the caller passes. Texts stay in the panel between calls, so a bad entry made for one group is
 * still there when the next group is checked.
 */
#include "forms/knTabOptionsPanelModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/knDisplayOptionRules.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"

namespace {

using P = knTabOptionsPanelModel;
using O = OutputDisplayOptions;
using G = GraphDisplayOptions;

struct Loaded {
  G graph;
  O output;
  P panel;
  explicit Loaded(P::Facts facts = {}) {
    // Switched on before Load, since loading turns OO_MODEL_SHOW_AAPCS into the enabled state of
    // the AAPC boxes. A test that changes the flag afterwards has to load again.
    output.SetBool(O::OO_MODEL_SHOW_AAPCS, true);
    output.SetBool(O::OO_MODEL_SHOW_APCS, true);
    panel.Load(graph, output, P::ChartAxes{0, 10, 2, -1, 5, 1}, facts);
  }
  // Sets the text whether or not the box is enabled. The option must have a box, as the pointer is
  // used unchecked.
  void Set(int32_t option, const std::string& text) { panel.FindBox(option)->text = text; }
};

TEST(knDisplayOptionRulesTest, LeadingNumbersReadLikeTheBoxes) {
  struct Case {
    const char* text;
    int32_t whole;
    double decimal;
  };
  // Reading stops at the first character that does not fit: "3,5" gives 3 because a comma is no
  // decimal point, and "1e3" gives 1 because exponents are not read. The whole number drops the
  // fraction, so -3.5 becomes -3, and it is held at INT32_MAX where the decimal still carries
  // 99999999999.
  const Case cases[] = {{"12", 12, 12},     {"  7x", 7, 7},   {"-3.5", -3, -3.5}, {"+.25", 0, 0.25},
                        {"abc", 0, 0},      {"", 0, 0},       {"3,5", 3, 3},      {"1e3", 1, 1},
                        {"99999999999", INT32_MAX, 99999999999.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(knLeadingInt(c.text), c.whole) << c.text;
    EXPECT_DOUBLE_EQ(knLeadingDouble(c.text), c.decimal) << c.text;
  }
  EXPECT_EQ(knNumberText(1990), "1990");
  EXPECT_EQ(knNumberText(0.1), "0.1");
}

// The panels and the dialog share one table: what the dialog accepts no
// panel refuses.
TEST(knDisplayOptionRulesTest, PrecisionLimitsAreTheDialogs) {
  for (int32_t id : {O::OO_MODEL_FSTAT_PREC, O::OO_COMPARISON_PVALUE_PREC, O::OO_TREND_T_PVALUE_PREC,
                     O::OO_TREND_PVALUE_PREC}) {
    EXPECT_EQ(knOutputPrecisionLimits(id).lo, 3) << id;
    EXPECT_EQ(knOutputPrecisionLimits(id).hi, 10) << id;
  }
  // Both ends belong to the range: 0 and 10 hold, 11 is the first value out.
  EXPECT_TRUE(knOutputPrecisionLimits(O::OO_DATA_Y_PREC).Holds(0));
  EXPECT_TRUE(knOutputPrecisionLimits(O::OO_DATA_Y_PREC).Holds(10));
  EXPECT_FALSE(knOutputPrecisionLimits(O::OO_DATA_Y_PREC).Holds(11));
}

TEST(knTabOptionsPanelModelTest, DataGroupRefusesElevenAndWritesNothing) {
  Loaded l;
  l.Set(O::OO_DATA_Y_PREC, "11");
  l.Set(O::OO_DATA_X_PREC, "x");  // reads as 0, allowed
  const auto message = l.panel.Validate(P::kData);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->title, "Warning");
  EXPECT_EQ(message->text, "Data Tab Options: Number of decimal places for Y Values must be between 0 and 10.\n");
  l.Set(O::OO_DATA_Y_PREC, "10");
  EXPECT_FALSE(l.panel.Validate(P::kData));
  l.Set(O::OO_DATA_Y_PREC, "2");
  // Written into a copy, so the result can be told from what was loaded. The "x" passed the check
  // as 0 and is stored as 0.
  O written = l.output;
  l.panel.Write(P::kData, written);
  EXPECT_EQ(written.GetInt(O::OO_DATA_Y_PREC), 2);
  EXPECT_EQ(written.GetInt(O::OO_DATA_X_PREC), 0);
}

TEST(knTabOptionsPanelModelTest, PValuePrecisionsStartAtThreeAndMessagesKeepTheirOrder) {
  Loaded l;
  l.Set(O::OO_TREND_T_PVALUE_PREC, "2");
  l.Set(O::OO_TREND_PVALUE_PREC, "2");
  // Entered last but reported first: the messages follow the panel's own order, not the order of
  // entry.
  l.Set(O::OO_TREND_KNOT_PREC, "12");
  auto message = l.panel.Validate(P::kTrends);
  ASSERT_TRUE(message);
  // The title depends on the group: Data says "Warning" without the exclamation mark.
  EXPECT_EQ(message->title, "Warning!");
  EXPECT_EQ(message->text,
            "Trends Tab Options: Number of decimal places for Est. Trendknots must be between 0 and 10.\n"
            "Trends Tab Options: Number of decimal places for APC P-Value must be between 3 and 10.\n"
            "Trends Tab Options: Number of decimal places for AAPC P-Value must be between 3 and 10.\n");
  l.Set(O::OO_TREND_T_PVALUE_PREC, "3");
  l.Set(O::OO_TREND_PVALUE_PREC, "3");
  // 1 is enough here, while the two P-Value boxes need at least 3.
  l.Set(O::OO_TREND_KNOT_PREC, "1");
  EXPECT_FALSE(l.panel.Validate(P::kTrends));
}

// With the AAPC tables switched off the AAPC boxes are neither tested nor
// written; loading shows options 10 and 18 in the AAPC boxes.
TEST(knTabOptionsPanelModelTest, DisabledBoxesAreNotTestedNorWritten) {
  Loaded l;
  l.output.SetInt(O::OO_MODEL_SEGMENT_RANGE_PREC, 4);
  l.output.SetInt(O::OO_MODEL_AAPC_PREC, 5);
  l.panel.Load(l.graph, l.output, {}, {});
  EXPECT_EQ(l.panel.FindBox(O::OO_MODEL_SEGMENT_RANGE_PREC)->text, "4");
  EXPECT_EQ(l.panel.FindBox(O::OO_MODEL_AAPC_PREC)->text, "5");
  l.output.SetBool(O::OO_MODEL_SHOW_AAPCS, false);
  l.panel.Load(l.graph, l.output, {}, {});
  EXPECT_FALSE(l.panel.FindBox(O::OO_MODEL_AAPC_PREC)->enabled);
  // 99 is far above the upper limit of 10 seen in the other tests, so the missing message shows
  // that the box was skipped. The written copy then keeps the 5 stored earlier.
  l.Set(O::OO_MODEL_AAPC_PREC, "99");
  EXPECT_FALSE(l.panel.Validate(P::kTrends));
  O written = l.output;
  l.panel.Write(P::kTrends, written);
  EXPECT_EQ(written.GetInt(O::OO_MODEL_AAPC_PREC), 5);
}

// The APC Difference box is tested even while disabled; the Model
// Estimates group also checks the jump boxes under their own names.
TEST(knTabOptionsPanelModelTest, ModelSelectionAndModelEstimatesMessages) {
  Loaded l(P::Facts{0, false, 3});
  l.Set(O::OO_MADWD_PREC, "12");
  l.Set(O::OO_MODEL_FSTAT_PREC, "2");
  auto message = l.panel.Validate(P::kModelSelection);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text,
            "Model Selection Tab Options: Number of decimal places for Test for Number of Trendknots must be between "
            "3 and 10.\n"
            "Model Selection Tab Options: Number of decimal places for APC Differences must be between 0 and 10.\n");
  // The 12 and the 2 entered above are still in their boxes, yet this group reports just its own
  // two.
  l.Set(O::OO_MODEL_PARAM_PREC, "11");
  l.Set(O::OO_MODEL_CR_PREC, "11");
  message = l.panel.Validate(P::kModelEstimates);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text,
            "Model Estimates Tab Options: Number of decimal places for Reg. Coeffiecients must be between 0 and 10.\n"
            "Model Estimates Tab Options: Number of decimal places for Comp. Ratio must be between 0 and 10.\n");
  // Nothing was edited since the last check. The 11 in OO_MODEL_CR_PREC fails this group as well,
  // with other wording, while the 11 in OO_MODEL_PARAM_PREC gives no message here.
  message = l.panel.Validate(P::kJump);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text,
            "Jump Model Tab Options: Number of decimal places for the Comparability Ratio must be between 0 and 10.\n");
  l.Set(O::OO_COMPARISON_SIG_LEVEL_PREC, "-1");
  message = l.panel.Validate(P::kComparison);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text,
            "Two-Group Comparison Tab Options: Number of decimal places for the Significance Level must be between 0 "
            "and 10.\n");
  l.Set(O::OO_CLUSTER_APC_PREC, "50");
  EXPECT_FALSE(l.panel.Validate(P::kCrossCluster));
}

TEST(knTabOptionsPanelModelTest, GraphStopsAtTheFirstAxisProblemYBeforeX) {
  struct Case {
    const char* yMin;
    const char* yMax;
    const char* yStep;
    const char* xStep;
    const char* message;  // empty: valid
  };
  // Each row mends the fault of the row before, and the X step stays 0 until the last one, so its
  // message appears only once Y passes. Equal ends (5 and 5) are refused, and so is a step of 5 in
  // the range 5 - 0 = 5: the step must be smaller than the range.
  const Case cases[] = {
      {"5", "5", "1", "0", "The Y-Axis Minimum must be less than the Y-Axis Maximum\n"},
      {"0", "5", "0", "0", "The Y-Axis Step Value must be greater than zero\n"},
      {"0", "5", "5", "0", "The Y-Axis Step Value must fall within the Y-Axis range (Y-Axis Max - Y-Axis Min)\n"},
      {"0", "5", "1", "0", "The X-Axis Step Value must be greater than zero\n"},
      {"0", "5", "1", "2", ""},
  };
  for (const Case& c : cases) {
    Loaded l;
    // A reference into the panel, so the edits reach Validate. Both axes are still on auto after
    // this load, and their texts are tested all the same.
    P::Axes& a = l.panel.GetAxes();
    a.yMin = c.yMin;
    a.yMax = c.yMax;
    a.yStep = c.yStep;
    a.xStep = c.xStep;
    const auto message = l.panel.Validate(P::kGraph);
    if (*c.message == '\0') {
      // The streamed text is evaluated only when the expectation fails, that is when there is a
      // message, so an empty optional is not dereferenced.
      EXPECT_FALSE(message) << message->text;
    } else {
      ASSERT_TRUE(message) << c.message;
      EXPECT_EQ(message->text, c.message);
      EXPECT_EQ(message->title, "Warning!");
    }
  }
}

TEST(knTabOptionsPanelModelTest, GraphWritesManualRangesOnlyWhenAutoIsOff) {
  Loaded l;
  EXPECT_TRUE(l.panel.GetAxes().autoY);
  EXPECT_EQ(l.panel.GetAxes().yMin, "-1");
  P::Axes& a = l.panel.GetAxes();
  a.autoY = false;
  a.yMin = "0.5";
  a.yMax = "9";
  a.yStep = "0.5";
  G graph = l.graph;
  l.panel.WriteGraph(graph);
  // Switching autoY off stores 2 for the Y scale, while X was left on auto and stays 0. Loading
  // these options again below must turn 2 and 0 back into the same two states.
  EXPECT_EQ(graph.GetInt(G::GO_Y_SCALE), 2);
  EXPECT_DOUBLE_EQ(graph.GetDouble(G::GO_Y_MIN), 0.5);
  EXPECT_DOUBLE_EQ(graph.GetDouble(G::GO_Y_MAX), 9);
  EXPECT_EQ(graph.GetInt(G::GO_X_SCALE), 0);
  l.panel.Load(graph, l.output, {}, {});
  EXPECT_FALSE(l.panel.GetAxes().autoY);
  EXPECT_TRUE(l.panel.GetAxes().autoX);
}

}  // namespace
