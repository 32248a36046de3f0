/*
 * Checks what the output window shows, from stored results to the cell and label texts. Most tests
 * build records, write them to an output file, reopen it through a calc handler, refresh one tab
 * of the manager and read the grids back. Options and session values are changed on the opened
 * handler and take effect at the next refresh, so the order is open, set, refresh, read. Without a
 * registered grid the manager keeps the texts in its own cache; the last tests register recording
 * grids to see widths and row colours as well.
 */
#include "display/knOutputDisplayManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "display/knGridSink.h"
#include "display/knLabelSink.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knClusterMADWD.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/ExcludedDataPointValue.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"
#include "support/knGraphFixture.h"

namespace {

using M = knOutputDisplayManager;
using ODO = OutputDisplayOptions;
// Six slots, where -1 means no model is chosen for that slot. The jump and comparability tests
// pass their own arrays with 0 in the slots their records fill.
const int kNoSlots[6] = {-1, -1, -1, -1, -1, -1};

using Segment = tktest::GraphSegment;
using tktest::GraphRecord;

// One fitted model: graph matrix rows (x, observed, fitted, SE), trendknots
// and segments.
knTable Model(const std::vector<std::vector<double>>& rows, const std::vector<double>& knots,
              const std::vector<Segment>& segments) {
  knTable t = tktest::GraphModel(rows, knots, segments);
  t.SetSSE(1.5);
  return t;
}

// The columns are derived from x so that expected cells can be read off: 2000 gives observed
// 100.00, fitted 100.50 and standard error 0.25.
std::vector<std::vector<double>> Rows(std::initializer_list<double> xs) {
  std::vector<std::vector<double>> rows;
  for (double x : xs) rows.push_back({x, x - 1900.0, x - 1899.5, 0.25});
  return rows;
}

class knOutputDisplayManagerTest : public tktest::TempDir {
 protected:
  knSession Session() {
    const std::string data = PathOf("data.csv");
    knSession s;
    tktest::UseTwoRowDataFile(s, data);
    // The log model makes the tabs speak of percent changes; a linear model shows slopes instead.
    s.SetBool(knSession::NV_LOG_MODEL, true);
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);  // AAPCs shown as stored
    s.SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, false);
    s.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_STANDARD_ERROR);
    return s;
  }

  // Writes the records as cohorts 0, 1, ... and opens the output.
  void Open(const knSession& s, const std::vector<knCalcData>& records) {
    // Each call writes to the same path, so a second Open in a test replaces the earlier output.
    const std::string path = PathOf("out.kno");
    tktest::WriteRecordsOutput(s, path, records);
    // The assignment destroys the previous handler while the manager still points to it, so the
    // manager must be given the new one before it is used again.
    handler_ = std::make_unique<knCalcHandler>(path.c_str(), nullptr);
    manager_.SetCalcHandler(handler_.get());
  }

  // The options belong to the handler: set them after Open, and set them again after another Open.
  // The cells change only at the next refresh.
  void SetOption(int id, int value) { handler_->GetOutputDisplayOptions().SetInt(id, value); }

  // Reads as many cells as the manager reports rows, so the length of the result also checks the
  // row count.
  std::vector<std::string> Column(int grid, int col) const {
    std::vector<std::string> cells;
    for (int r = 0; r < manager_.GetNumGridRows(grid); ++r) cells.push_back(manager_.GetGridText(grid, col, r));
    return cells;
  }

  // The argument is a number of trendknots, not a model index; -1 asks for the final selected
  // model.
  void Data(int trendknots = -1) { manager_.RefreshDataTab(false, 0, trendknots, 0, -1, kNoSlots, "All", ""); }

  // Declared before manager_ and therefore destroyed after it, which keeps the raw pointer given
  // to the manager valid for the manager's whole life.
  std::unique_ptr<knCalcHandler> handler_;
  M manager_;
  int handlerPrecision_ = 3;
};

// ---- Data tab ---------------------------------------------------------------------------------

TEST_F(knOutputDisplayManagerTest, DataTabHasOneRowPerDistinctXInTheCache) {
  knSession s = Session();
  const knTable zero = Model(Rows({2000, 2001, 2002, 2003}), {}, {{2000, 2003, 1.25, 0.5, 2.0}});
  // The interval 0.5 to 2.0 lies above 0, so the first segment's rows get a star; -1.0 to 0.2
  // contains 0, so the second segment's rows do not. This selected model reaches 2004 while the
  // other ends at 2003, hence five rows.
  knTable one = Model(Rows({2000, 2001, 2002, 2003, 2004}), {2002}, {{2000, 2002, 1.25, 0.5, 2.0}, {2002, 2004, -0.5, -1.0, 0.2}});
  Open(s, {GraphRecord({zero, one}, 1)});
  SetOption(ODO::OO_DATA_SHOW_APCS, 1);
  SetOption(ODO::OO_DATA_SHOW_SES, 1);
  SetOption(ODO::OO_DATA_APC_PREC, 4);
  Data();
  EXPECT_EQ(manager_.GetNumGridRows(M::dgvDataGrid), 5);
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001", "2002", "2003", "2004"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 1), (std::vector<std::string>{"100.00", "101.00", "102.00", "103.00", "104.00"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 2), (std::vector<std::string>{"0.25", "0.25", "0.25", "0.25", "0.25"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 4), (std::vector<std::string>{"", "", "Trendknot 1", "", ""}));
  // The APC of each row's segment, none on the trendknot row; "*" marks a
  // significant APC (interval wholly above or below 0).
  EXPECT_EQ(Column(M::dgvDataGrid, 5), (std::vector<std::string>{"1.2500*", "1.2500*", "", "-0.5000", "-0.5000"}));
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvDataGrid, 5), "Annual Percent Change");
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvDataGrid, 1), "Observed Rate");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 6, 0), "");  // group 2 is not written
  EXPECT_TRUE(manager_.IsGridColumnVisible(M::dgvDataGrid, 2));
  EXPECT_FALSE(manager_.IsGridColumnVisible(M::dgvDataGrid, 6));
  EXPECT_EQ(manager_.GetLabelText(M::lblDataTabFootnote),
            "* Indicates that the Annual Percent Change (APC) is significantly different from zero at the alpha = "
            "0.05 level.");

  // Decimal separator 1: every full stop of a number becomes a comma.
  SetOption(ODO::OO_DECIMAL_SEPARATOR, 1);
  Data();
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 1, 0), "100,00");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 5, 0), "1,2500*");
}

TEST_F(knOutputDisplayManagerTest, ExcludedPointsAreMarkedAndNamedInTheFootnote) {
  knSession s = Session();
  s.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  // The excluded point is named by its x value as text. It lies within the included indexes 0 to
  // 3, so its row stays in the table and is just marked.
  s.PushBackExcludedDataPoint(KnString("2001"));
  s.SetInt(knSession::NV_FIRST_INCLUDED_INDEX, 0);
  s.SetInt(knSession::NV_LAST_INCLUDED_INDEX, 3);
  Open(s, {GraphRecord({Model(Rows({2000, 2001, 2002, 2003}), {}, {{2000, 2003, 1.0, 0.5, 2.0}})}, 0)});
  SetOption(ODO::OO_DATA_SHOW_SES, 1);
  Data();
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001#", "2002", "2003"}));
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 1, 1), "101.00#");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 2, 1), "0.25#");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 1, 2), "102.00");
  EXPECT_TRUE(manager_.IsLabelVisible(M::lblCovidExclusionFootnote));
  EXPECT_EQ(manager_.GetLabelText(M::lblCovidExclusionFootnote),
            "# The following Observed Y Value was excluded from the model fitting:  2001");

  // The change goes to the handler's session. The local session was merely the source for the
  // file, so changing it now would have no effect on the display. With a second point the footnote
  // switches to the plural.
  handler_->GetSession()->PushBackExcludedDataPoint(KnString("2003"));
  Data();
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001#", "2002", "2003#"}));
  EXPECT_EQ(manager_.GetLabelText(M::lblCovidExclusionFootnote),
            "# The following Observed Y Values were excluded from the model fitting:  2001, 2003");
}

// Programs from 5.0 up to 5.031 kept the excluded point of a cohort apart:
// it gets a row of its own after the data.
TEST_F(knOutputDisplayManagerTest, AnOlderOutputShowsItsExcludedPointInARowOfItsOwn) {
  knSession s = Session();
  s.SetString(knSession::SV_PROGRAM_VERSION, "V5.0.2.0");
  ExcludedDataPointValue point;
  // The old outputs keep x and y as texts. The y value is still formatted like the other cells,
  // from "7.5" to "7.50#", while the standard error and the fitted value, which were not stored,
  // show "~".
  point.xValue = "2003";
  point.yValue = "7.5";
  KnVector<ExcludedDataPointValue> group;
  group.AddElement(point);
  s.AddExcludedDataPointValueVector(group);
  Open(s, {GraphRecord({Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1.0, 0.5, 2.0}})}, 0)});
  SetOption(ODO::OO_DATA_SHOW_SES, 1);
  Data();
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001", "2002", "2003#"}));
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 1, 3), "7.50#");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 2, 3), "~");
  EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 3, 3), "~");
  EXPECT_EQ(manager_.GetLabelText(M::lblCovidExclusionFootnote),
            "# The following Observed Y Value was excluded from the model fitting:  2003");
  // From this version on the separate row is dropped, so the count falls from 4 to 3 although the
  // stored point is still in the session.
  handler_->GetSession()->SetString(knSession::SV_PROGRAM_VERSION, "V5.0.3.1");
  Data();
  EXPECT_EQ(manager_.GetNumGridRows(M::dgvDataGrid), 3);
}

TEST_F(knOutputDisplayManagerTest, AnInsertedPointLeavesTheObservedCellEmpty) {
  knSession s = Session();
  std::vector<std::vector<double>> rows = Rows({2000, 2001, 2002});
  // -9999 marks a missing observation. The observed cell becomes empty and the standard error
  // shows "~", even though the matrix holds 0.25 there; the fitted value 101.50 is still shown.
  rows[1][1] = -9999.0;  // no observation at 2001
  rows[2][3] = -1e30;    // no standard error
  Open(s, {GraphRecord({Model(rows, {}, {{2000, 2002, 1.0, 0.5, 2.0}})}, 0)});
  SetOption(ODO::OO_DATA_SHOW_SES, 1);
  Data();
  EXPECT_EQ(Column(M::dgvDataGrid, 1), (std::vector<std::string>{"100.00", "", "102.00"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 2), (std::vector<std::string>{"0.25", "~", "~"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 3), (std::vector<std::string>{"100.50", "101.50", "102.50"}));
}

TEST_F(knOutputDisplayManagerTest, ALinearModelShowsSlopesMarkedWhenSignificant) {
  knSession s = Session();
  s.SetBool(knSession::NV_LOG_MODEL, false);
  // The last two numbers are the slope and its p-value. 0.001 is below the 0.05 level, so 0.75
  // gets a star; 0.4 is not, so -0.25 gets none. The percent-change fields stay 0 because a linear
  // model does not show them.
  Segment first{2000, 2002, 0.0, 0.0, 0.0, 0.75, 0.001};
  Segment second{2002, 2004, 0.0, 0.0, 0.0, -0.25, 0.4};
  Open(s, {GraphRecord({Model(Rows({2000, 2001, 2002, 2003, 2004}), {2002}, {first, second})}, 1)});
  SetOption(ODO::OO_DATA_SHOW_APCS, 1);
  SetOption(ODO::OO_DATA_APC_PREC, 4);
  Data();
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvDataGrid, 5), "Slope");
  EXPECT_EQ(Column(M::dgvDataGrid, 5), (std::vector<std::string>{"0.7500*", "0.7500*", "", "-0.2500", "-0.2500"}));
  EXPECT_EQ(manager_.GetLabelText(M::lblDataTabFootnote),
            "* Indicates that the Slope is significantly different from zero at the alpha = 0.05 level.");
}

TEST_F(knOutputDisplayManagerTest, AJumpRecordShowsTwoRowsAtTheJumpLocation) {
  knSession s = Session();
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2002.0);
  std::vector<std::vector<double>> rows = Rows({2000, 2001, 2002, 2002, 2003});
  // The jump location 2002 occurs twice in the matrix, and the second row has no observation. It
  // is therefore the row whose standard error reads "~".
  rows[3][1] = -9999.0;
  knCalcData record = GraphRecord({Model(rows, {}, {{2000, 2003, 1.0, 0.5, 2.0}})}, 0);
  // The flag marks the record as the jump run, which the group label "Jump Model" depends on.
  record.SetCohortJumpRun(true);
  Open(s, {record});
  SetOption(ODO::OO_DATA_SHOW_SES, 1);
  const int slots[6] = {0, -1, -1, -1, -1, -1};
  manager_.RefreshDataTab(false, 0, -1, 0, -1, slots, "All", "");
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001", "2002", "2002", "2003"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 4), (std::vector<std::string>{"", "", "Jump Point", "", ""}));
  // The first row at the jump location holds a single blank, not an empty text, so the comparison
  // must keep the space.
  EXPECT_EQ(Column(M::dgvDataGrid, 2), (std::vector<std::string>{"0.25", "0.25", " ", "~", "0.25"}));
  EXPECT_EQ(manager_.GetLabelText(M::lblGroup1Label), "Jump Model");
}

// The Jump tab marks a significant jump; outputs of program 4.4 stored no
// flag, so there the interval decides.
TEST_F(knOutputDisplayManagerTest, AJumpIsMarkedByItsFlagOrForProgramFourFourByItsInterval) {
  knSession s = Session();
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2001.0);
  s.SetDouble(knSession::NV_JUMP_CR_SIG_LEVEL, 0.05);
  s.SetString(knSession::SV_PROGRAM_VERSION, "V4.4.0.0");
  knTable t = Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1.0, 0.5, 2.0}});
  t.SetJumpValue(0.25);
  t.SetJumpSE(1e-14);
  // The interval 0.1 to 0.4 excludes 0 and so says significant, while the flag below says it is
  // not. The two disagree on purpose, so the star shows which of them was used.
  t.SetJumpLowerCI(0.1);
  t.SetJumpUpperCI(0.4);
  t.SetJumpIsSig(0.0);
  knCalcData record = GraphRecord({t}, 0);
  record.SetCohortJumpRun(true);
  Open(s, {record});
  SetOption(ODO::OO_MODEL_SHOW_JUMP, 1);
  SetOption(ODO::OO_MODEL_JUMP_PREC, 2);
  const int slots[6] = {0, -1, -1, -1, -1, -1};
  manager_.RefreshJumpTab(false, 0, -1, 0, -1, slots, "All", "", 800);
  ASSERT_EQ(manager_.GetNumGridRows(M::dgvMEJumpGrid), 1);
  EXPECT_EQ(manager_.GetGridText(M::dgvMEJumpGrid, 0, 0), "Jump Model");
  EXPECT_EQ(manager_.GetGridText(M::dgvMEJumpGrid, 1, 0), "2001.00");
  EXPECT_EQ(manager_.GetGridText(M::dgvMEJumpGrid, 2, 0), "0.25*");
  EXPECT_EQ(manager_.GetGridText(M::dgvMEJumpGrid, 3, 0), "0.00");  // below 1e-13
  EXPECT_EQ(manager_.GetLabelText(M::lblMEJumpModelFootnote1),
            "* Indicates that the Jump Value is significantly different from zero at the alpha = 0.05 level.\n"
            "~ Comparability Ratio = exp(Jump Value)");
  // With a later program version the flag decides, and the same stored numbers lose their star.
  handler_->GetSession()->SetString(knSession::SV_PROGRAM_VERSION, "V5.4.0.0");
  manager_.RefreshJumpTab(false, 0, -1, 0, -1, slots, "All", "", 800);
  EXPECT_EQ(manager_.GetGridText(M::dgvMEJumpGrid, 2, 0), "0.25");
}

// A comparability-ratio row shows "-" for a bound or statistic that could
// not be calculated, and only then the footnote that says so stands under
// the grid.
TEST_F(knOutputDisplayManagerTest, AStatisticNotCalculatedIsExplainedUnderTheRatioGrid) {
  knSession s = Session();
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_CR);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2001.0);
  const int slots[6] = {0, -1, -1, -1, -1, -1};
  struct Case {
    double lower, stat;
    const char* lowerText;
    const char* statText;
    bool footnote;
  };
  // -1e30 stands for a value that could not be calculated. The complete case runs last, after two
  // that showed the footnote on the same manager, so it also checks that a refresh hides the label
  // again.
  for (const Case& c : {Case{-1e30, 2.5, "-", "2.50", true}, Case{0.9, -1e30, "0.90", "-", true},
                        Case{0.9, 2.5, "0.90", "2.50", false}}) {
    SCOPED_TRACE(std::string(c.lowerText) + " " + c.statText);
    knTable t = Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1.0, 0.5, 2.0}});
    t.SetComparabilityRatio(1.05);
    t.SetComparabilitySE(0.01);
    t.SetComparabilityStat(c.stat);
    t.SetComparabilityPValue(0.02);
    t.SetComparabilityLowerCI(c.lower);
    t.SetComparabilityUpperCI(1.2);
    knCalcData record = GraphRecord({t}, 0);
    record.SetCohortComparabilityRun(true);
    // Every case writes a new output and gets a new handler, so the options below must be set
    // again inside the loop.
    Open(s, {record});
    SetOption(ODO::OO_MODEL_SHOW_CR, 1);
    SetOption(ODO::OO_MODEL_CR_PREC, 2);
    manager_.RefreshJumpTab(false, 0, -1, 0, -1, slots, "All", "", 800);
    ASSERT_EQ(manager_.GetNumGridRows(M::dgvMECompRatioGrid), 1);
    EXPECT_EQ(manager_.GetGridText(M::dgvMECompRatioGrid, 4, 0), c.lowerText);
    EXPECT_EQ(manager_.GetGridText(M::dgvMECompRatioGrid, 6, 0), c.statText);
    EXPECT_EQ(manager_.IsLabelVisible(M::lblMECompRatioFootnote4), c.footnote);
    if (c.footnote) {
      EXPECT_EQ(manager_.GetLabelText(M::lblMECompRatioFootnote4), "- The statistic could not be calculated.");
    }
  }
}

// Jump models on delay and non-delay data: a block of rows per kind of data,
// named in the cohort column, the jump models in the first column group.
TEST_F(knOutputDisplayManagerTest, JumpModelsOnDelayDataFillARowBlockPerKindOfData) {
  knSession s = Session();
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP);
  s.SetInt(knSession::NV_DELAY_DATA, 1);
  s.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_AND_NON_DELAY);
  // 2005 lies beyond the x values of both records, so no row is marked as the jump point and the
  // blocks stay at two and three rows.
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2005.0);
  knCalcData delay = GraphRecord({Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0.5, 2}})}, 0);
  knCalcData nonDelay = GraphRecord({Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1, 0.5, 2}})}, 0);
  delay.SetCohortJumpRun(true);
  nonDelay.SetCohortJumpRun(true);
  // The order matters: the delay record of a cohort comes first, the non-delay one after it. The
  // different lengths, 2 and 3 rows, show which record filled which block.
  Open(s, {delay, nonDelay});
  const int slots[6] = {0, 0, -1, -1, -1, -1};
  manager_.RefreshDataTab(false, 0, -1, 0, -1, slots, "All", "");
  EXPECT_EQ(Column(M::dgvDataGrid, 16),
            (std::vector<std::string>{"Delay", "Delay", "Non-Delay", "Non-Delay", "Non-Delay"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 0), (std::vector<std::string>{"2000", "2001", "2000", "2001", "2002"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 1), (std::vector<std::string>{"100.00", "101.00", "100.00", "101.00", "102.00"}));
  EXPECT_TRUE(manager_.IsGridColumnVisible(M::dgvDataGrid, 16));
  EXPECT_FALSE(manager_.IsGridColumnVisible(M::dgvDataGrid, 6));
  EXPECT_EQ(manager_.GetLabelText(M::lblGroup1Label), "Jump Model");
}

// ---- Model Estimates and Trends ------------------------------------------------------------

TEST_F(knOutputDisplayManagerTest, CovarianceOfThreeSegmentsHasSixParameters) {
  knSession s = Session();
  knTable t = Model(Rows({2000, 2001, 2002, 2003, 2004, 2005, 2006}), {2002, 2004},
                    {{2000, 2002, 1, 0.5, 2}, {2002, 2004, 2, 1, 3}, {2004, 2006, 3, 2, 4}});
  kn::Matrix cov(6, 6);
  // Each entry names its own place: row 5, column 2 holds 52. The matrix counts from 1, and a
  // model has two parameters per segment, so three segments need 6 by 6.
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) cov(i, j) = i * 10 + j;
  t.SetCovarMatrix(cov);
  Open(s, {GraphRecord({t}, 2)});
  SetOption(ODO::OO_MODEL_SHOW_COVARIANCE, 1);
  SetOption(ODO::OO_MODEL_COVARIANCE_PREC, 1);
  manager_.RefreshModelTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  const int g = M::dgvMECovarGrid;
  // Six parameter columns follow the cohort and the parameter name. Grid column 3 and grid row 4
  // therefore show matrix entry (5, 2).
  EXPECT_EQ(manager_.GetNumGridColumns(g), 8);
  const char* headers[] = {"Intercept  1", "Slope  1", "Intercept  2", "Slope  2", "Intercept  3", "Slope  3"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(manager_.GetGridColumnHeaderText(g, c + 2), headers[c]);
  EXPECT_EQ(Column(g, 1), std::vector<std::string>(headers, headers + 6));
  EXPECT_EQ(manager_.GetGridText(g, 2, 0), "11.0");
  EXPECT_EQ(manager_.GetGridText(g, 7, 5), "66.0");
  EXPECT_EQ(manager_.GetGridText(g, 3, 4), "52.0");
  EXPECT_FALSE(manager_.IsGridColumnVisible(g, 0));  // a single plain cohort "All"
}

TEST_F(knOutputDisplayManagerTest, AMonthlyIntervalNamesTheTrendTables) {
  knSession s = Session();
  s.SetString(knSession::SV_INTERVAL_NAME, "Monthly");
  knTable t = Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1.0, -0.5, 2.0}});
  // The last two arguments are the test statistic 1.5 and the p-value 0.0. The statistic is not
  // shown for this kind of interval, and a p-value that would print as 0.000 is written as "<
  // 0.001".
  t.AddAAPC(2000, 2002, 1.0, -0.5, 2.0, true, 1.5, 0.0);
  t.GetAAPC(0).SetHasValidRange(true);
  handlerPrecision_ = 3;
  Open(s, {GraphRecord({t}, 0)});
  SetOption(ODO::OO_TREND_PVALUE_PREC, handlerPrecision_);
  // Both start as true, so the false expected below proves that the refresh writes them.
  bool apcMissing = true, aapcMissing = true;
  manager_.RefreshTrendsTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800, -1, apcMissing, aapcMissing);
  EXPECT_EQ(manager_.GetLabelText(M::lblTrdAPCTitle), "Monthly Percent Change (MPC)");
  EXPECT_EQ(manager_.GetLabelText(M::lblTrdAAPCTitle), "Average Monthly Percent Change (AMPC)");
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvTrdAPCGrid, 4), "MPC");
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvTrdAAPCGrid, 4), "AMPC");
  // Stored (empirical-quantile) AAPC: test statistic "--"; p printing 0.000.
  EXPECT_EQ(manager_.GetGridText(M::dgvTrdAAPCGrid, 7, 0), "--");
  EXPECT_EQ(manager_.GetGridText(M::dgvTrdAAPCGrid, 8, 0), "< 0.001");
  EXPECT_FALSE(apcMissing);
  EXPECT_FALSE(aapcMissing);
}

// ---- Model Selection ------------------------------------------------------------------------

TEST_F(knOutputDisplayManagerTest, PermutationFootnoteCountsTheOriginalData) {
  knSession s = Session();
  // The count in the footnote is one higher than the setting, 4499 + 1 = 4500, because the
  // original data set is counted too.
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 4499);
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  knCalcData r = GraphRecord({Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0, 2}})}, 0);
  // Tests 0 trendknots against 1. The record's final model has 0, so the null column carries the
  // "^".
  knFTest test(0, 1);
  test.SetPermPVal(0.0);
  test.SetNumPerm(4499);
  r.AddFTest(test);
  Open(s, {r});
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_EQ(manager_.GetLabelText(M::lblNumPermutationsFootnote),
            "*4500 permutations includes 4499 plus orignial data");
  EXPECT_TRUE(manager_.IsLabelVisible(M::lblNumPermutationsFootnote));
  EXPECT_EQ(manager_.GetGridText(M::dgvPermTestGrid, 2, 0), "0 Trendknot(s) ^");
  // "Model Tab F Stat Prec" 7: six zeros and a one.
  EXPECT_EQ(manager_.GetGridText(M::dgvPermTestGrid, 7, 0), "< 0.0000001");
  EXPECT_EQ(manager_.GetLabelText(M::lblPermTabFinalSelectedModel), "Final Selected Model: All - 0 Trendknot(s)");
}

TEST_F(knOutputDisplayManagerTest, WBICOfAnOutputBeforeFiveShowsTheUnavailableColumns) {
  knSession s = Session();
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_WBIC);
  knTable t = Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0, 2}});
  // The index of a stored value is not its column order: 0, 1, 4 and 2 appear in columns 7, 8, 9
  // and 10. Four different numbers make a swap visible.
  t.SetBICValue(0, 1.25);
  t.SetBICValue(1, 2.5);
  t.SetBICValue(2, 3.75);
  t.SetBICValue(4, 0.5);
  knCalcData r = GraphRecord({t}, 0);
  // The best model by this criterion has 0 trendknots, which puts the "^" after 2.5 in column 8.
  r.SetSelectedModelBIC3BestKNNum(0);
  Open(s, {r});
  // Reads columns 7 to 10 of the first row at the time of the call, so it can be used after each
  // refresh.
  auto row = [&] {
    std::vector<std::string> cells;
    for (int c = 7; c <= 10; ++c) cells.push_back(manager_.GetGridText(M::dgvBICGrid, c, 0));
    return cells;
  };
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_EQ(row(), (std::vector<std::string>{"1.2500000", "2.5000000 ^", "0.5000000", "3.7500000"}));
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvBICGrid, 10), "WBIC~");
  // For the older file version the value at index 0 moves to column 10 and the other three columns
  // show "--". The "~" after the heading disappears as well.
  handler_->GetSession()->SetString(knSession::SV_FILE_VERSION, "4.900");
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_EQ(row(), (std::vector<std::string>{"--", "--", "--", "1.2500000"}));
  EXPECT_EQ(manager_.GetGridColumnHeaderText(M::dgvBICGrid, 10), "WBIC");
  EXPECT_EQ(manager_.GetLabelText(M::lblBestFitFootnote2),
            "-- Statistics unavailable in KNOs created in Trendknot versions prior to 5.0.");
}

// The final selected model is a number of trendknots; the models start at
// the minimum. With minimum 1 and the 2-trendknot model selected, that
// model (the second) is the one marked and shown; with minimum = maximum =
// 2 it is the only model.
TEST_F(knOutputDisplayManagerTest, TheFinalModelIsFoundByItsNumberOfTrendknots) {
  struct Case {
    int minK;
    std::vector<int> counts;
  } cases[] = {{1, {1, 2, 3}}, {2, {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minK);
    knSession s = Session();
    s.SetInt(knSession::NV_MIN_KNOTS, c.minK);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
    std::vector<knTable> models;
    for (int k : c.counts) {
      std::vector<double> knots;
      std::vector<Segment> segments;
      // Trendknot n sits at 2000 + n. Two trendknots give the segments 2000-2001, 2001-2002 and
      // 2002-2005, each starting where the one before ended.
      double start = 2000;
      for (int i = 0; i < k; ++i) {
        knots.push_back(2001 + i);
        segments.push_back({start, 2001.0 + i, 1.0 + i, 0.5, 3.0});
        start = 2001 + i;
      }
      segments.push_back({start, 2005, 9.0, 8.0, 10.0});
      models.push_back(Model(Rows({2000, 2001, 2002, 2003, 2004, 2005}), knots, segments));
    }
    // The 2 is a number of trendknots. With a minimum of 1 it is the model at index 1, with a
    // minimum of 2 the one at index 0; taken as an index it would point to the wrong model or past
    // the end.
    Open(s, {GraphRecord(models, 2)});
    Data();
    EXPECT_EQ(Column(M::dgvDataGrid, 4),
              (std::vector<std::string>{"", "Trendknot 1", "Trendknot 2", "", "", ""}));
    manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
    std::vector<std::string> marked;
    for (const std::string& cell : Column(M::dgvBICGrid, 2))
      if (cell.find('^') != std::string::npos) marked.push_back(cell);
    EXPECT_EQ(marked, (std::vector<std::string>{"2 Trendknot(s) ^"}));
    // A number of trendknots asked for is the model of that count too.
    Data(c.counts.back());
    // Row n holds the year 2000 + n, so the last trendknot of the model asked for stands in the
    // row with its own number: row 3 in the first case, row 2 in the second.
    EXPECT_EQ(manager_.GetGridText(M::dgvDataGrid, 4, c.counts.back()), "Trendknot " + std::to_string(c.counts.back()));
  }
}

// MADWD results as the fitter stores them: the tested model's number of
// trendknots, the later and the earlier segment, the difference and the
// flag, from the last pair to the first.
TEST_F(knOutputDisplayManagerTest, MADWDRowsNameTheTestedModelAndItsSegments) {
  knSession s = Session();
  s.SetInt(knSession::NV_MIN_KNOTS, 1);
  s.SetBool(knSession::NV_MADWD, true);
  s.SetDouble(knSession::NV_MADWD_MIN_PPD, 0.5);
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  const knTable one = Model(Rows({2000, 2002, 2004}), {2002}, {{2000, 2002, 1.0, 0, 2}, {2002, 2004, 3.0, 2, 4}});
  const knTable two = Model(Rows({2000, 2001, 2002, 2004}), {2001, 2002},
                            {{2000, 2001, 1.0, 0, 2}, {2001, 2002, 1.25, 0, 2}, {2002, 2004, 3.0, 2, 4}});
  knCalcData r = GraphRecord({one, two}, 1);
  // The first entry compares segments 3 and 2 of the two-trendknot model: 3.00 - 1.25 = 1.75, at
  // least 0.5, flag 1. The second compares 2 and 1: 1.25 - 1.00 = 0.25, flag 0. The grid lists
  // them the other way round, from the first pair to the last.
  for (const std::vector<double>& entry : {std::vector<double>{2, 3, 2, 1.75, 1, 0}, std::vector<double>{2, 2, 1, 0.25, 0, 0}}) {
    KnVector<double> row;
    for (double v : entry) row.AddElement(v);
    r.AddMADWDResult(row);
  }
  Open(s, {r});
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  const int g = M::dgvMADWDGrid;
  ASSERT_EQ(manager_.GetNumGridRows(g), 2);
  // "#2" is the position among the models, not the trendknot count: with a minimum of 1, two
  // trendknots are index 1, shown as 2.
  EXPECT_EQ(Column(g, 1), (std::vector<std::string>{"#2", "#2"}));
  EXPECT_EQ(Column(g, 2), (std::vector<std::string>{"2 Trendknot(s)", "2 Trendknot(s)"}));
  EXPECT_EQ(Column(g, 3), (std::vector<std::string>{"2000-2001 (1.00)", "2001-2002 (1.25)"}));
  EXPECT_EQ(Column(g, 4), (std::vector<std::string>{"2001-2002 (1.25)", "2002-2004 (3.00)"}));
  EXPECT_EQ(Column(g, 5), (std::vector<std::string>{"0.25", "1.75"}));
  EXPECT_EQ(Column(g, 6), (std::vector<std::string>{"0.50", "0.50"}));
  EXPECT_EQ(Column(g, 7), (std::vector<std::string>{"Fail", "Pass"}));
  // The answer follows the passed flag of the models, not the "Fail" in a row above, so it stays
  // false until a model is marked as failed.
  EXPECT_FALSE(manager_.GetAnyMADWDModelFailed());  // both models passed

  // The tab reports whether any model of the cohort failed.
  knTable failed = two;
  failed.SetPassedMADWD(false);
  knCalcData withFailure = GraphRecord({one, failed}, 1);
  withFailure.AddMADWDResult(r.GetMADWDResults().GetElement(0));
  Open(s, {withFailure});
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_TRUE(manager_.GetAnyMADWDModelFailed());
  // The setting is changed in the local session, so the output must be written and opened again
  // before it counts.
  s.SetBool(knSession::NV_MADWD, false);
  Open(s, {withFailure});
  manager_.RefreshBestFitTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_FALSE(manager_.GetAnyMADWDModelFailed());  // no MADWD test in the run
}

// A final cluster of several age groups lists all of them.
TEST_F(knOutputDisplayManagerTest, AClusterRowJoinsItsAgeGroupLabels) {
  knSession s = Session();
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
  knCalcData r = GraphRecord({Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0, 2}})}, 0);
  r.SetBestNumClusters(2);
  // A pair holds the first and last age group of a cluster, counted from 0: groups 0 to 1 form
  // cluster 1, and group 2 alone forms cluster 2. The label lists below follow the same order.
  r.AddClusterPair(0, 1);
  r.AddClusterPair(2, 2);
  KnVector<KnVector<KnString>> labels;
  KnVector<KnString> first;
  first.AddElement(KnString("00-04"));
  first.AddElement(KnString("05-09"));
  labels.AddElement(first);
  labels.AddElement(KnVector<KnString>(1, 0, KnString("10-14")));
  r.SetAllClusterAgeGroupLabels(labels);
  Open(s, {r});
  manager_.RefreshCrossClusterTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  EXPECT_EQ(Column(M::dgvClusters1, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(M::dgvClusters1, 1), (std::vector<std::string>{"00-04, 05-09", "10-14"}));
}

// Multiple-model view: the entries' rows follow one another, named by
// entry and coloured alternately; the Model Selection grids list a cohort
// once however many of its models are shown.
TEST_F(knOutputDisplayManagerTest, MultipleModelViewListsEachEntryAndEachCohortOnce) {
  knSession s = Session();
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
  const knTable zero = Model(Rows({2000, 2001, 2002}), {}, {{2000, 2002, 1, 0.5, 2}});
  const knTable one = Model(Rows({2000, 2001, 2002}), {2001}, {{2000, 2001, 1, 0.5, 2}, {2001, 2002, 2, 1, 3}});
  Open(s, {GraphRecord({zero, one}, 1)});
  // Both entries belong to cohort 0 and differ in the model, index 0 and index 1. Each contributes
  // its own three rows to the data grid.
  manager_.AddMultiViewCohort(0, 0, "All", "All", "0 Trendknots", "Trendknots", 0, 0);
  manager_.AddMultiViewCohort(0, 1, "All", "All", "1 Trendknot", "Trendknots", 0, 0);
  manager_.RefreshDataTab(true, 0, -1, 0, -1, kNoSlots, "", "");
  EXPECT_EQ(Column(M::dgvDataGrid, 16),
            (std::vector<std::string>{"All - 0 Trendknots", "All - 0 Trendknots", "All - 0 Trendknots",
                                      "All - 1 Trendknot", "All - 1 Trendknot", "All - 1 Trendknot"}));
  EXPECT_EQ(Column(M::dgvDataGrid, 4), (std::vector<std::string>{"", "", "", "", "Trendknot 1", ""}));
  EXPECT_TRUE(manager_.IsGridColumnVisible(M::dgvDataGrid, 16));
  manager_.RefreshBestFitTab(true, 0, -1, 0, -1, kNoSlots, "", "", 800);
  // Two rows, one for each model of the cohort. Listing the cohort once per entry would give four.
  EXPECT_EQ(Column(M::dgvBICGrid, 0), (std::vector<std::string>{"All - Trendknots", "All - Trendknots"}));
  EXPECT_EQ(Column(M::dgvModelSelectedGrid, 0), (std::vector<std::string>{"All - Trendknots"}));
}

// ---- the manager's own rules -------------------------------------------------------------------

class RecordingGrid : public knGridSink {
 public:
  // Keeps texts by column and row. Reading a cell that was not written gives an empty text, as the
  // manager's cache does.
  void SetCell(int c, int r, const std::string& t) override { cells[{c, r}] = t; }
  std::string GetCell(int c, int r) const override {
    auto i = cells.find({c, r});
    return i == cells.end() ? "" : i->second;
  }
  void SetColumnHeaderText(int, const std::string&) override {}
  std::string GetColumnHeaderText(int) const override { return ""; }
  void SetColumnVisible(int, bool) override {}
  bool IsColumnVisible(int) const override { return true; }
  void SetColumnCount(int n) override { columns = n; }
  int GetColumnCount() const override { return columns; }
  void SetRowCount(int n) override { rows = n; }
  int GetRowCount() const override { return rows; }
  void SetVisible(bool) override {}
  void SetColumnWidth(int c, int w) override { widths[c] = w; }
  int GetColumnWidth(int c) const override { return widths.count(c) ? widths.at(c) : 0; }
  void SetColumnHeaderHeight(int h) override { headerHeight = h; }
  // A row that was not painted has no entry at all, which lets a test tell "no colour" from a
  // colour.
  void SetRowBackColor(int r, const std::string& colour) override { colours[r] = colour; }
  std::map<std::pair<int, int>, std::string> cells;
  std::map<int, int> widths;
  std::map<int, std::string> colours;
  int rows = 0, columns = 0, headerHeight = 0;
};

TEST(knOutputDisplayManagerRules, ControlsAndLayoutLimits) {
  M manager;
  // Factors below 1 are raised to 1, so the display can grow but not shrink.
  manager.SetFontFactor(0.8);
  EXPECT_EQ(manager.GetFontFactor(), 1.0);
  manager.SetFontFactor(1.5);
  EXPECT_EQ(manager.GetFontFactor(), 1.5);

  RecordingGrid grid;
  manager.AddGridControl(M::dgvTrdAPCGrid, &grid);
  manager.SetGridColumnWidth(M::dgvTrdAPCGrid, 2, 400);
  manager.SetGridColumnWidth(M::dgvTrdAPCGrid, 3, 120);
  EXPECT_EQ(grid.widths[2], 250);
  EXPECT_EQ(grid.widths[3], 120);
  // 40000 is above the largest accepted height, and such a value falls back to 4 instead of the
  // upper limit.
  manager.SetGridColumnHeaderHeight(M::dgvTrdAPCGrid, 40000);
  EXPECT_EQ(grid.headerHeight, 4);
  // A registered grid gets the texts; the cache does not.
  manager.SetGridValue(M::dgvTrdAPCGrid, 1, 0, "x");
  EXPECT_EQ(grid.GetCell(1, 0), "x");
  EXPECT_EQ(manager.GetGridText(M::dgvTrdAPCGrid, 1, 0), "x");
  // Once the grid is unregistered, reads go to the cache, which did not receive "x"; the width
  // falls back to 0 for the same reason.
  manager.ClearControls();
  EXPECT_EQ(manager.GetGridText(M::dgvTrdAPCGrid, 1, 0), "");
  EXPECT_EQ(manager.GetGridColumnWidth(M::dgvTrdAPCGrid, 2), 0);

  // Off-screen: a label's visibility is what was last stored.
  manager.SetLabelVisibility(M::lblTrdAAPCFootnote, true);
  EXPECT_TRUE(manager.IsLabelVisible(M::lblTrdAAPCFootnote));
  manager.SetLabelVisibility(M::lblTrdAAPCFootnote, false);
  EXPECT_FALSE(manager.IsLabelVisible(M::lblTrdAAPCFootnote));
  // Row 120 lies past the initial 100 rows, so the cache grows to 120 + 50 + 1 = 171.
  manager.SetGridValue(M::dgvClusterSummary, 3, 120, "Q");
  EXPECT_EQ(manager.GetNumMaxRows(), 171);
  EXPECT_EQ(manager.GetGridText(M::dgvClusterSummary, 3, 120), "Q");
}

// A cluster comparison with a failed age-group comparison: that row and
// its comparison's row are painted IndianRed.
TEST_F(knOutputDisplayManagerTest, AFailedClusterComparisonIsPaintedIndianRed) {
  knSession s = Session();
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
  s.SetBool(knSession::NV_CLUSTER_MADWD, true);
  s.SetDouble(knSession::NV_MADWD_MIN_PPD, 0.5);
  knCalcData r = GraphRecord({Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0, 2}})}, 0);
  r.SetBestNumClusters(1);
  r.AddClusterPair(0, 2);
  knClusterMADWD madwd;
  // The arguments are the comparison's number, the two age groups, the difference and whether it
  // passed. Comparison 1 has one pass and one failure, comparison 2 a single pass, which gives two
  // rows in one grid and three in the other.
  madwd.AddClusterComparison(1, 1, 2, 0.75, true);
  madwd.AddClusterComparison(1, 2, 3, 0.1234567, false);
  madwd.AddClusterComparison(2, 4, 5, 2.0, true);
  r.SetClusterMDWD(&madwd);
  std::vector<knCalcData> records(1);
  records[0] = r;  // assignment keeps the cluster MADWD results
  Open(s, records);
  // Stops here if the comparisons did not survive writing and reopening, since the grids below
  // would then have nothing to show.
  ASSERT_NE(handler_->GetCalcData(0).GetClusterMADWDResults(), nullptr);
  ASSERT_TRUE(handler_->GetSession()->GetBool(knSession::NV_CLUSTER_MADWD));
  handler_->GetOutputDisplayOptions().SetInt(ODO::OO_CLUSTER_MADWD_PREC, 3);
  RecordingGrid comparisons, groups;
  // The grids must be registered before the refresh, because texts and colours are sent to them
  // while the tab is being filled.
  manager_.AddGridControl(M::dgvClusterMADWD1, &comparisons);
  manager_.AddGridControl(M::dgvClusterMADWD2, &groups);
  manager_.RefreshCrossClusterTab(false, 0, -1, 0, -1, kNoSlots, "All", "", 800);
  ASSERT_EQ(comparisons.rows, 2);
  ASSERT_EQ(groups.rows, 3);
  EXPECT_EQ(comparisons.GetCell(0, 0), "1");
  // One failed age-group pair is enough to paint the whole comparison, although its other pair
  // passed with 0.75.
  EXPECT_EQ(comparisons.colours[0], "IndianRed");
  EXPECT_EQ(comparisons.colours[1], "ARGB(192, 255, 192)");
  EXPECT_EQ(groups.GetCell(0, 1), "Age Group 2 vs Age Group 3");
  EXPECT_EQ(groups.GetCell(1, 1), "0.123");  // cut, not rounded
  EXPECT_EQ(groups.GetCell(2, 1), "0.500");
  EXPECT_EQ(groups.GetCell(3, 1), "Fail");
  // Uses count because the index operator of a map would insert an empty colour for row 0. A
  // passed age-group row is left unpainted, unlike a passed comparison.
  EXPECT_EQ(groups.colours.count(0), 0u);
  EXPECT_EQ(groups.colours[1], "IndianRed");
}

TEST_F(knOutputDisplayManagerTest, ModelIndexOfATrendknotCount) {
  knSession s = Session();
  s.SetInt(knSession::NV_MIN_KNOTS, 1);
  Open(s, {GraphRecord({Model(Rows({2000, 2001}), {}, {{2000, 2001, 1, 0, 2}})}, 0)});
  // The index is the count minus the minimum: 2 - 1 = 1. Where that is negative, as for 0, for -1
  // and later for 2 with a minimum of 3, the first model is used.
  EXPECT_EQ(manager_.GetModelIndexFromTrendknotIndex(2), 1);
  EXPECT_EQ(manager_.GetModelIndexFromTrendknotIndex(0), 0);
  EXPECT_EQ(manager_.GetModelIndexFromTrendknotIndex(-1), 0);
  handler_->GetSession()->SetInt(knSession::NV_MIN_KNOTS, 3);
  EXPECT_EQ(manager_.GetModelIndexFromTrendknotIndex(2), 0);
}

}  // namespace
