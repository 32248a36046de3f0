#include "ui/knOutputWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QKeySequence>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "results/knCalcHandler.h"
#include "core/KnMatrix.h"
#include "results/knTable.h"
#include "results/knCalcData.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/knHelpContext.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knShownGrids.h"
#include "support/knScriptedPrompter.h"
#include "ui/knByVarFilterDialog.h"
#include "ui/knGraphWindows.h"
#include "ui/knCohortTreeDelegate.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputPropertiesDialog.h"
#include "ui/knStackedPage.h"
#include "tools/TableDump.h"
#include "tools/TkRun.h"

namespace {

std::string Field(const QString& text) {
  std::string out;
  for (char c : text.toStdString()) {
    if (c == '\t') out += ' ';
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// The grids of one tab as the table dump writes them.
std::string GridsOf(knOutputWindow& window, const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) {
    QTableWidget* table = window.GetGrid(id);
    if (table == nullptr || table->isHidden()) continue;
    out += "### grid " + std::to_string(id) + "\n";
    std::vector<int> columns;
    for (int c = 0; c < table->columnCount(); ++c)
      if (!table->isColumnHidden(c)) columns.push_back(c);
    for (size_t i = 0; i < columns.size(); ++i)
      out += (i > 0 ? "\t" : "") + Field(table->horizontalHeaderItem(columns[i])->text());
    out += '\n';
    for (int r = 0; r < table->rowCount(); ++r) {
      for (size_t i = 0; i < columns.size(); ++i) {
        const QTableWidgetItem* item = table->item(r, columns[i]);
        out += (i > 0 ? "\t" : "") + (item == nullptr ? std::string() : Field(item->text()));
      }
      out += '\n';
    }
  }
  return out;
}

// The dump's grid sections of one tab, names dropped from the section lines.
std::string DumpedGrids(const std::string& output, int cohort, const std::string& tab, int model = -1) {
  std::ostringstream text;
  TableDump::Options options;
  options.cohort = cohort;
  options.tab = tab;
  options.model = model;
  TableDump::Write(output.c_str(), options, text);
  std::istringstream in(text.str());
  std::string line, out;
  bool inGrid = false;
  while (std::getline(in, line)) {
    if (line.rfind("### grid ", 0) == 0) {
      inGrid = true;
      out += line.substr(0, line.find(' ', 9)) + "\n";
    } else if (line.rfind("#", 0) == 0) {
      inGrid = false;
    } else if (inGrid) {
      out += line + "\n";
    }
  }
  return out;
}

class knOutputWindowTest : public tktest::TempDir {
 protected:
  // An output opened in its window: the reading handler, then the window
  // over it (asking through prompter when one is given), and when a size is
  // given resized to it and shown.
  struct OpenedOutput {
    OpenedOutput(const std::string& out, QSize size, const knCohortDisplayFilter& filter, knPrompter* prompter)
        : handler(out.c_str(), nullptr), window(handler, filter) {
      if (prompter != nullptr) window.SetPrompter(prompter);
      if (size.isEmpty()) return;
      window.resize(size);
      window.show();
    }
    knCalcHandler handler;
    knOutputWindow window;
  };
  static std::unique_ptr<OpenedOutput> Open(const std::string& out, QSize size = {},
                                            const knCohortDisplayFilter& filter = {}, knPrompter* prompter = nullptr) {
    return std::make_unique<OpenedOutput>(out, size, filter, prompter);
  }

  // A jump and comparability-ratio run of the sample.
  static constexpr const char* kJumpOptions =
      "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
      "comparability ratio value=1.05\ncr variance=0.0001\nmaximum trendknots=1\n";
  // The sample as it is and that run, with the names of their golden tables.
  struct Variant {
    const char* name;
    const char* options;
  };
  static constexpr Variant kVariants[] = {{"sample", ""}, {"jump", kJumpOptions}};

  std::string RunSample(const std::string& options = "") { return tktest::RunSample(dir_, "sample.kno", options); }
  // A clustering run of six age groups over 20 years (two groups of three).
  std::string RunClustering() {
    tktest::WriteTwoTrendClusteringSession(dir_);
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({PathOf("k.kns"), "-o", PathOf("k.kno"), "--quiet"}, err), TkRun::kExitOk)
        << err.str();
    return PathOf("k.kno");
  }
};

using M = knOutputDisplayManager;

// A tab of result grids: its index, its name in tk-tables' text and its grids.
struct ResultTab {
  int index;
  const char* name;
  std::vector<int> grids;
};
const ResultTab kDataTab{knOutputWindow::kData, "data", {M::dgvDataGrid, M::dgvVarianceCovarianceMatrix}};
const ResultTab kTrendsTab{
    knOutputWindow::kTrends,
    "trends",
    {M::dgvTrdEstimatedTrendknotsGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid, M::dgvTrdAAPCCompGrid}};

// Every tab of the sample's output shows what the result tables give for
// the checked cohort's final model, read back cell by cell.
TEST_F(knOutputWindowTest, TabsShowTheResultTablesOfTheCheckedModel) {
  const std::string out = RunSample();
  const auto opened = Open(out);
  knOutputWindow& window = opened->window;
  window.resize(1200, 800);
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 6 / 6");
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 1);
  EXPECT_EQ(window.GetTree().GetCohortIndex(), 0);
  EXPECT_EQ(window.GetTabs()->tabText(0).toStdString(), "Graph");

  const ResultTab tabs[] = {
      kDataTab,
      {knOutputWindow::kModelEstimates,
       "model",
       {M::dgvMEModelStatGrid, M::dgvMEEstimatedTrendknotsGrid, M::dgvMECoeffsStdParamsGrid,
        M::dgvMECoeffsGenParamsGrid, M::dgvMECovarGrid, M::dgvMECorrGrid}},
      kTrendsTab,
      {knOutputWindow::kModelSelection,
       "selection",
       {M::dgvModelSelectedGrid, M::dgvPermTestGrid, M::dgvBICGrid, M::dgvSelectionResultsGrid, M::dgvMADWDGrid}},
  };
  window.show();
  for (const int cohort : {0, 3}) {
    // Check the final model of the cohort by a click on its node.
    const auto& records = window.GetTree().Records();
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].giCohortIndex == cohort && records[i].gbShowBestFitTrendknotIcon) {
        window.ClickRecord(static_cast<int32_t>(i));
        break;
      }
    }
    ASSERT_EQ(window.GetTree().GetCohortIndex(), cohort);
    for (const ResultTab& tab : tabs) {
      window.GetTabs()->setCurrentIndex(tab.index);
      const std::string expected = DumpedGrids(out, cohort, tab.name);
      ASSERT_FALSE(expected.empty()) << tab.name;
      EXPECT_EQ(GridsOf(window, tab.grids), expected) << tab.name << " cohort " << cohort;
      if (cohort == 0) tktest::SaveScreenshot(window, std::string("output_window_") + tab.name);
    }
  }
  window.GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  tktest::SaveScreenshot(window, "output_window_graph");
}

// The golden tables of tests/data/tools (written by tk-tables): per cohort
// and tab, the text of each grid (header line, then rows) and label.
struct GoldenTab {
  int cohort = 0;
  std::string tab;
  std::vector<std::pair<int, std::string>> grids;
  std::vector<std::pair<std::string, std::string>> labels;
};

std::vector<GoldenTab> ReadGolden(const std::string& path) {
  std::vector<GoldenTab> tabs;
  std::istringstream in(tktest::ReadFileBytes(path));
  std::string line;
  int cohort = -1;
  std::string* block = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("# cohort ", 0) == 0) {
      cohort = std::stoi(line.substr(9));
      block = nullptr;
      // Comparisons of a pairwise run are read by their own test.
      if (line.find(" comparison ") != std::string::npos) cohort = -1;
    } else if (line.rfind("## tab ", 0) == 0) {
      block = nullptr;
      if (cohort >= 0) tabs.push_back(GoldenTab{cohort, line.substr(7), {}, {}});
    } else if (line.rfind("### grid ", 0) == 0 && cohort >= 0) {
      tabs.back().grids.emplace_back(std::stoi(line.substr(9)), std::string());
      block = &tabs.back().grids.back().second;
    } else if (line.rfind("### label ", 0) == 0 && cohort >= 0) {
      tabs.back().labels.emplace_back(line.substr(10), std::string());
      block = &tabs.back().labels.back().second;
    } else if (block != nullptr) {
      *block += line + "\n";
    }
  }
  return tabs;
}

const std::pair<const char*, int> kLabelIds[] = {
    {"lblBestFitFootnote1", M::lblBestFitFootnote1},
    {"lblBestFitFootnote2", M::lblBestFitFootnote2},
    {"lblCohortWarningFootnote", M::lblCohortWarningFootnote},
    {"lblComparisonTestGrid", M::lblComparisonTestGrid},
    {"lblComparisonTestGridFootnote", M::lblComparisonTestGridFootnote},
    {"lblGroup1Label", M::lblGroup1Label},
    {"lblGroup2Label", M::lblGroup2Label},
    {"lblGroup3Label", M::lblGroup3Label},
    {"lblMECompRatioFootnote1", M::lblMECompRatioFootnote1},
    {"lblMEJumpModelFootnote1", M::lblMEJumpModelFootnote1},
    {"lblPairwiseNumPermutationsFootnote", M::lblPairwiseNumPermutationsFootnote},
    {"lblTrdAAPCCompFootnote", M::lblTrdAAPCCompFootnote},
    {"lblTrdAAPCFootnote", M::lblTrdAAPCFootnote},
    {"lblTrdAAPCTitle", M::lblTrdAAPCTitle},
    {"lblTrdAPCFootnote", M::lblTrdAPCFootnote},
    {"lblTrdAPCTitle", M::lblTrdAPCTitle},
    {"lblPermutationTabNote", M::lblPermutationTabNote},
    {"lblPermTabFinalSelectedModel", M::lblPermTabFinalSelectedModel},
    {"lblNumPermutationsFootnote", M::lblNumPermutationsFootnote},
    {"lblComparisonTabNote", M::lblComparisonTabNote},
};

int LabelId(const std::string& name) {
  for (const auto& [n, id] : kLabelIds)
    if (name == n) return id;
  return -1;
}

int TabIndex(const std::string& tab) {
  if (tab == "data") return knOutputWindow::kData;
  if (tab == "model") return knOutputWindow::kModelEstimates;
  if (tab == "trends") return knOutputWindow::kTrends;
  if (tab == "selection") return knOutputWindow::kModelSelection;
  return knOutputWindow::kAdvanced;
}

// Every tab of the sample's output and of a jump / comparability-ratio run
// shows, for every cohort selected in the tree, the golden result tables:
// each grid read back cell by cell, each footnote and title, and no grid
// that the golden text does not have.
TEST_F(knOutputWindowTest, EveryTabReadsBackTheGoldenTables) {
  for (const Variant& c : kVariants) {
    SCOPED_TRACE(c.name);
    const std::string out = RunSample(c.options);
    const std::vector<GoldenTab> golden = ReadGolden(tktest::DataPath(std::string("tools/tables_") + c.name + ".txt"));
    ASSERT_FALSE(golden.empty());
    const auto opened = Open(out, {1200, 800});
    knOutputWindow& window = opened->window;
    int checked = 0;
    for (const GoldenTab& tab : golden) {
      SCOPED_TRACE("cohort " + std::to_string(tab.cohort) + " tab " + tab.tab);
      if (tab.grids.empty() && tab.labels.empty()) continue;
      window.SelectCohort(tab.cohort);
      ASSERT_EQ(window.GetTree().GetCohortIndex(), tab.cohort);
      ASSERT_LT(TabIndex(tab.tab), window.GetTabs()->count());
      window.GetTabs()->setCurrentIndex(TabIndex(tab.tab));
      std::vector<int> shown;
      for (const auto& [id, text] : tab.grids) {
        QTableWidget* table = window.GetGrid(id);
        ASSERT_NE(table, nullptr) << "grid " << id;
        EXPECT_FALSE(table->isHidden()) << "grid " << id;
        EXPECT_EQ(GridsOf(window, {id}), "### grid " + std::to_string(id) + "\n" + text) << "grid " << id;
        shown.push_back(id);
        ++checked;
      }
      for (const auto& [name, text] : tab.labels) {
        QLabel* label = window.GetLabel(LabelId(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_FALSE(label->isHidden()) << name;
        EXPECT_EQ(Field(label->text()) + "\n", text) << name;
        ++checked;
      }
      // No other grid of the tab is shown.
      QWidget* page = window.GetTabs()->currentWidget();
      for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
        const int id = table->objectName().mid(4).toInt();
        if (!table->isHidden() && table->rowCount() > 0) {
          EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << "grid " << id << " is shown";
        }
      }
    }
    EXPECT_GT(checked, 20);
  }
}

// Checking another model redraws the shown tab (the graph) at once and every
// other tab when it is shown.
TEST_F(knOutputWindowTest, CheckingAnotherModelRefreshesTheTabs) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1200, 800});
  knOutputWindow& window = opened->window;
  ASSERT_EQ(window.GetTabs()->currentIndex(), knOutputWindow::kGraph);
  knOutputGraphView* graph = window.GetGraphView();
  ASSERT_TRUE(graph->HasGraph());
  EXPECT_EQ(graph->GetChart().FindTitle("Title1")->text, "Male \\ North: 0 Trendknots");
  EXPECT_FALSE(graph->GetImage().isNull());
  window.GetTabs()->setCurrentIndex(knOutputWindow::kModelEstimates);
  QTableWidget* stats = window.GetGrid(M::dgvMEModelStatGrid);
  ASSERT_EQ(stats->item(0, 1)->text().toStdString(), "0");
  window.GetTabs()->setCurrentIndex(knOutputWindow::kGraph);

  // The node of cohort 0 with two trendknots.
  const auto& records = window.GetTree().Records();
  int32_t two = -1;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].giCohortIndex == 0 && records[i].gbHasCheckbox && records[i].giTrendknotIndex == 2)
      two = static_cast<int32_t>(i);
  ASSERT_GE(two, 0);
  window.ClickRecord(two);
  EXPECT_EQ(window.GetTree().GetTrendknotIndex(), 2);
  EXPECT_EQ(graph->GetChart().FindTitle("Title1")->text, "Male \\ North: 2 Trendknots");
  // The hidden tab still shows the old model until it is shown.
  EXPECT_EQ(stats->item(0, 1)->text().toStdString(), "0");
  window.GetTabs()->setCurrentIndex(knOutputWindow::kModelEstimates);
  EXPECT_EQ(stats->item(0, 1)->text().toStdString(), "2");
  EXPECT_EQ(GridsOf(window, {M::dgvMEModelStatGrid, M::dgvMEEstimatedTrendknotsGrid, M::dgvMECoeffsStdParamsGrid,
                             M::dgvMECoeffsGenParamsGrid, M::dgvMECovarGrid, M::dgvMECorrGrid}),
            DumpedGrids(out, 0, "model", 2));
  window.GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  EXPECT_EQ(GridsOf(window, {M::dgvTrdEstimatedTrendknotsGrid, M::dgvTrdAPCGrid, M::dgvTrdAAPCGrid}),
            DumpedGrids(out, 0, "trends", 2));
}

// A pairwise run: the first comparison of the first group is checked in its
// final relationship, and its tabs show the result tables of that entry.
// At 1300 pixels the Pairwise tab's comparison grid shows its last column
// whole, inside the tab without scrolling.
TEST_F(knOutputWindowTest, ThePairwiseGridFitsATabOf1300Pixels) {
  const std::string out = RunSample("pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n");
  const auto opened = Open(out, {1300, 800});
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  QApplication::processEvents();
  QTableWidget* grid = window.GetGrid(M::dgvComparisonTestGrid);
  ASSERT_NE(grid, nullptr);
  ASSERT_FALSE(grid->isHidden());
  int last = -1;
  for (int c = 0; c < grid->columnCount(); ++c)
    if (!grid->isColumnHidden(c)) last = c;
  ASSERT_GE(last, 0);
  const int lastRight = grid->columnViewportPosition(last) + grid->columnWidth(last);
  EXPECT_LE(lastRight, grid->viewport()->width());
  auto* scroll = qobject_cast<QScrollArea*>(window.GetTabs()->currentWidget());
  ASSERT_NE(scroll, nullptr);
  const QPoint right = grid->mapTo(scroll->viewport(), QPoint(grid->width(), 0));
  EXPECT_LE(right.x(), scroll->viewport()->width());
  tktest::SaveScreenshot(window.grab(), "output_tab_pairwise_1300");
}

TEST_F(knOutputWindowTest, PairwiseRunShowsTheCheckedComparison) {
  const std::string out = RunSample("pairwise=parallel\nmaximum trendknots=1\nci method=parametric\n");
  const auto opened = Open(out, {1200, 800});
  knOutputWindow& window = opened->window;
  ASSERT_EQ(window.GetTabs()->count(), 6);
  EXPECT_EQ(window.GetTabs()->tabText(5).toStdString(), "Pairwise Comparison");
  EXPECT_EQ(window.GetTree().GetComparisonEntry(), 1);
  EXPECT_GE(window.GetTree().GetComparisonRelationshipIndex(), 0);
  std::string dump;
  {
    std::ostringstream text;
    TableDump::Options options;
    options.cohort = 0;
    options.tab = "comparison";
    TableDump::Write(out.c_str(), options, text);
    dump = text.str();
  }
  const auto at = dump.find("# cohort 0 comparison 1");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(dump.substr(at));
  std::string line, expected;
  std::getline(in, line);
  bool inGrid = false;
  while (std::getline(in, line) && line.rfind("# cohort", 0) != 0) {
    if (line.rfind("### grid ", 0) == 0) {
      inGrid = true;
      expected += line.substr(0, line.find(' ', 9)) + "\n";
    } else if (line.rfind("#", 0) == 0) {
      inGrid = false;
    } else if (inGrid) {
      expected += line + "\n";
    }
  }
  window.GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(GridsOf(window, {M::dgvComparisonTestGrid}), expected);
  tktest::SaveScreenshot(window, "output_window_pairwise");
  // The Data tab names the two cohorts over their column groups, side by
  // side over the grid.
  window.resize(1600, 900);
  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QLabel* first = window.GetLabel(M::lblGroup1Label);
  QLabel* second = window.GetLabel(M::lblGroup2Label);
  ASSERT_FALSE(first->isHidden());
  ASSERT_FALSE(second->isHidden());
  EXPECT_FALSE(first->text().isEmpty());
  EXPECT_NE(first->text(), second->text());
  EXPECT_EQ(first->geometry().top(), second->geometry().top());
  EXPECT_EQ(second->geometry().left(), first->geometry().right() + 1);
  EXPECT_EQ(first->geometry().bottom() + 1, window.GetGrid(M::dgvDataGrid)->geometry().top());
  EXPECT_TRUE(window.GetLabel(M::lblGroup3Label)->isHidden());
  tktest::SaveScreenshot(window, "output_window_pairwise_data");
}

TEST_F(knOutputWindowTest, TreeChecksFollowClicksAndNextModel) {
  const std::string out = RunSample();
  const auto opened = Open(out);
  knOutputWindow& window = opened->window;
  QTreeWidget* tree = window.GetTreeWidget();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // A user's check on another model's box moves the only check there.
  QTreeWidgetItem* cohort = tree->topLevelItem(0)->child(0);
  QTreeWidgetItem* model = cohort->child(0);
  model->setCheckState(0, Qt::Checked);
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 1);
  EXPECT_EQ(window.GetTree().FirstChecked(), model->data(0, Qt::UserRole).toInt());
  // Unchecking it again keeps it checked (an ordinary run keeps one check).
  model->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(model->checkState(0), Qt::Checked);
  // Previous Model from the first model wraps to the last one.
  tree->setCurrentItem(model);
  window.StepModel(false);
  const int last = window.GetTree().NextModel(0, false);
  EXPECT_EQ(window.GetTree().FirstChecked(), last);
}

// Next and Previous Model step on from the model the window shows, on
// opening and after another cohort was chosen, whatever node the tree's
// keyboard focus would pick.
TEST_F(knOutputWindowTest, NextModelStepsOnFromTheCheckedModel) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1200, 800});
  knOutputWindow& window = opened->window;
  const knCohortTree& tree = window.GetTree();
  struct Case {
    int32_t cohort;  // chosen before the step; -1: as the window opened
    bool forward;
  };
  for (const Case& c : {Case{-1, true}, Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE("cohort " + std::to_string(c.cohort) + (c.forward ? ", next" : ", previous"));
    if (c.cohort >= 0) window.SelectCohort(c.cohort);
    window.GetTreeWidget()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const int32_t shown = tree.FirstChecked();
    ASSERT_GE(shown, 0);
    window.StepModel(c.forward);
    EXPECT_EQ(tree.FirstChecked(), tree.NextModel(shown, c.forward));
    EXPECT_NE(tree.FirstChecked(), shown);
  }
}

// The footnote of a comparability-ratio statistic that could not be
// calculated stands under the ratio grid of the Jump Model tab.
TEST_F(knOutputWindowTest, TheRatioGridExplainsAStatisticNotCalculated) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 0);
  s.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_CR);
  s.SetDouble(knSession::NV_JUMP_LOCATION, 2001.0);
  knTable t;
  t.SetNObs(2);
  kn::Matrix gm(2, 4);
  for (int r = 1; r <= 2; ++r) {
    gm(r, 1) = 1999.0 + r;
    gm(r, 2) = gm(r, 3) = r;
    gm(r, 4) = 0.1;
  }
  t.SetGraphMatrix(gm);
  knLineSegment segment;
  segment.SetRange(2000.0, 2001.0);
  t.AddLineSegment(segment);
  t.SetComparabilityRatio(1.05);
  t.SetComparabilitySE(0.01);
  t.SetComparabilityStat(-1e30);
  t.SetComparabilityPValue(0.02);
  t.SetComparabilityLowerCI(-1e30);
  t.SetComparabilityUpperCI(1.2);
  knCalcData record;
  record.SetCohortLabel(KnVector<KnString>(1, 0, KnString("All")));
  record.AddModel(t);
  record.SetBestFit(0);
  record.SetCohortComparabilityRun(true);
  const std::string out = PathOf("cr.kno");
  tktest::WriteRecordsOutput(s, out, {record});
  const auto opened = Open(out, {1200, 700});
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  QApplication::processEvents();
  ASSERT_EQ(window.GetTabs()->count(), 6);
  ASSERT_NE(window.GetGrid(M::dgvMECompRatioGrid), nullptr);
  ASSERT_FALSE(window.GetGrid(M::dgvMECompRatioGrid)->isHidden());
  QLabel* footnote = window.GetLabel(M::lblMECompRatioFootnote4);
  ASSERT_NE(footnote, nullptr);
  EXPECT_FALSE(footnote->isHidden());
  EXPECT_EQ(footnote->text().toStdString(), "- The statistic could not be calculated.");
  window.grab().save(tktest::ScreenshotPath("output_tab_ratio_not_calculated"));
}

TEST_F(knOutputWindowTest, CopyPutsTabSeparatedRowsOnTheClipboard) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  const auto opened = Open(out, {}, {}, &prompter);
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QTableWidget* data = window.GetGrid(M::dgvDataGrid);
  ASSERT_NE(data, nullptr);
  data->selectRow(1);
  window.CopyGrid(M::dgvDataGrid, true);
  EXPECT_EQ(prompter.GetClipboardText(),
            "X Value\tObserved Age-Adjusted Rate\tStandard Error\tModeled Age-Adjusted Rate\tTrendknot Location\r\n"
            "1991\t61.78\t1.24\t61.96\t\r\n");
  data->clearSelection();
  window.CopyGrid(M::dgvDataGrid, false);
  const std::string all = prompter.GetClipboardText();
  EXPECT_EQ(all.rfind("1990\t64.07\t1.28\t62.94\t\r\n", 0), 0u);
  EXPECT_EQ(static_cast<int>(std::count(all.begin(), all.end(), '\n')), data->rowCount());
}

// A grid's context menu: "Select Current Grid" selects every row, and
// "Copy Selected Cells with Headers" copies them under the headers.
TEST_F(knOutputWindowTest, GridMenuSelectsTheGridAndCopiesWithHeaders) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  const auto opened = Open(out, {}, {}, &prompter);
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QTableWidget* data = window.GetGrid(M::dgvDataGrid);
  ASSERT_NE(data, nullptr);
  std::vector<std::string> texts;
  for (QAction* a : data->actions()) texts.push_back(a->text().remove('&').toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Select Current Grid", "Copy", "Copy Selected Cells with Headers"}));
  data->actions()[0]->trigger();
  EXPECT_EQ(data->selectionModel()->selectedRows().size(), data->rowCount());
  data->actions()[2]->trigger();
  const std::string all = prompter.GetClipboardText();
  EXPECT_EQ(all.rfind("X Value\tObserved Age-Adjusted Rate\t", 0), 0u);
  EXPECT_EQ(static_cast<int>(std::count(all.begin(), all.end(), '\n')), data->rowCount() + 1);
}

// The Trends tab (APCs and AAPCs) is offered for a log-linear model only.
TEST_F(knOutputWindowTest, TheTrendsTabIsForLogLinearModelsOnly) {
  for (const bool logLinear : {true, false}) {
    SCOPED_TRACE(logLinear ? "log-linear" : "linear");
    const std::string out =
        tktest::RunSample(dir_, logLinear ? "log.kno" : "linear.kno", logLinear ? "" : "model=linear\n");
    const auto opened = Open(out);
    EXPECT_EQ(opened->window.GetTabs()->isTabEnabled(knOutputWindow::kTrends), logLinear);
    EXPECT_TRUE(opened->window.GetTabs()->isTabEnabled(knOutputWindow::kData));
  }
}

// A click on a model's check box makes it the tree's selection, so Next
// Model steps on from it.
TEST_F(knOutputWindowTest, CheckingAModelSelectsItsNode) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1000, 700});
  knOutputWindow& window = opened->window;
  QTreeWidget* tree = window.GetTreeWidget();
  QTreeWidgetItem* model = tree->topLevelItem(1)->child(2)->child(0);
  ASSERT_NE(model, nullptr);
  const int32_t record = model->data(0, Qt::UserRole).toInt();
  ASSERT_TRUE(window.GetTree().Records()[static_cast<size_t>(record)].gbHasCheckbox);
  model->setCheckState(0, Qt::Checked);
  EXPECT_EQ(tree->currentItem(), model);
  window.StepModel(true);
  EXPECT_EQ(window.GetTree().FirstChecked(), window.GetTree().NextModel(record, true));
}

// Help in the by-variable value dialog opens its topic; the properties
// text is in a fixed-width font and names a short run's execution time.
TEST_F(knOutputWindowTest, ByVariableHelpAndTheOutputProperties) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  tktest::knHelpContext help(prompter);
  const auto opened = Open(out, {}, {}, &prompter);
  {
    knByVarFilterDialog dialog(prompter, *opened->handler.GetSession());
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Help), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Help)->text().toStdString(), "Help");
    box->button(QDialogButtonBox::Help)->click();
    dialog.show();
    tktest::SaveScreenshot(dialog.grab(), "byvar_dialog_help");
  }
  EXPECT_EQ(prompter.GetOpenedUrls(), (std::vector<std::string>{tktest::knHelpContext::HelpTopicUrl(42)}));

  knOutputPropertiesDialog properties(&opened->handler, prompter);
  auto* text = properties.findChild<QTextEdit*>("rtbProperties");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
  const std::string shown = text->toPlainText().toStdString();
  const size_t at = shown.find("KNO Execution Time");
  ASSERT_NE(at, std::string::npos);
  const std::string line = shown.substr(at, shown.find('\n', at) - at);
  EXPECT_NE(line.find("second"), std::string::npos) << line;
  // The values stand in one column: where the value of a line starts.
  auto valueColumn = [&](const std::string& name) {
    const size_t named = shown.find(name);
    const size_t start = shown.rfind('\n', named) + 1;
    return shown.find_first_not_of(' ', named + name.size()) - start;
  };
  EXPECT_EQ(valueColumn("KNO Execution Time"), valueColumn("Field Delimiter")) << shown;
  EXPECT_EQ(valueColumn("KNO Execution Time"), valueColumn("Trendknot Regression Program Version")) << shown;
  EXPECT_EQ(shown.find('\t'), std::string::npos);
  properties.show();
  tktest::SaveScreenshot(properties.grab(), "output_properties");
}

// "See Help to Learn More" stands under the APC and the AAPC footnotes and
// opens the help topic of the intervals in use.
TEST_F(knOutputWindowTest, TheTrendsFootnotesLinkToTheirHelp) {
  tktest::knScriptedPrompter prompter;
  tktest::knHelpContext help(prompter);
  struct Case {
    const char* name;
    const char* options;
    int apcTopic, aapcTopic;
  };
  std::vector<std::string> urls;
  for (const Case& c : {Case{"parametric.kno", "ci method=parametric\n", 44, 0},
                        Case{"empirical.kno", "ci method=empirical quantile\nmaximum trendknots=1\nnumber of resamples=200\n", 40, 40}}) {
    SCOPED_TRACE(c.name);
    const std::string out = tktest::RunSample(dir_, c.name, c.options);
    const auto opened = Open(out, {1200, 900}, {}, &prompter);
    knOutputWindow& window = opened->window;
    window.GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
    QApplication::processEvents();
    for (const bool aapc : {false, true}) {
      QLabel* link = window.GetSeeHelpLink(aapc);
      ASSERT_NE(link, nullptr);
      EXPECT_TRUE(link->isVisible());
      EXPECT_TRUE(link->text().contains("See Help to Learn More"));
      const QLabel* footnote = window.GetLabel(aapc ? M::lblTrdAAPCFootnote : M::lblTrdAPCFootnote);
      EXPECT_GT(link->geometry().top(), footnote->geometry().top());
      emit link->linkActivated("help");
      urls.push_back(tktest::knHelpContext::HelpTopicUrl(aapc ? c.aapcTopic : c.apcTopic));
    }
    EXPECT_EQ(prompter.GetOpenedUrls(), urls);
    tktest::SaveScreenshot(window.grab(), std::string("output_tab_trends_help_") + c.name);
  }
}

TEST_F(knOutputWindowTest, FilterPanelAppliesAndRefusesNoCategory) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  const auto opened = Open(out, {1000, 700}, {}, &prompter);
  knOutputWindow& window = opened->window;
  window.ToggleFilterPanel();
  ASSERT_TRUE(window.IsFilterPanelShown());
  const auto& c = window.GetFilterControls();
  EXPECT_TRUE(c.valid->isChecked());
  EXPECT_TRUE(c.allModels->isChecked());
  EXPECT_FALSE(c.invalid->isEnabled());  // every cohort of the sample was analysed
  c.finalModel->setChecked(true);
  ASSERT_TRUE(window.ApplyFilterPanel(false));
  int models = 0;
  for (const auto& r : window.GetTree().Records()) models += r.gbHasCheckbox ? 1 : 0;
  EXPECT_EQ(models, 6);
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 1);
  // A text that no label holds leaves no cohort.
  c.allModels->setChecked(true);
  c.search->setText("nowhere");
  ASSERT_TRUE(window.ApplyFilterPanel(false));
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 0 / 6");
  c.search->setText("NORTH");
  ASSERT_TRUE(window.ApplyFilterPanel(false));
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 2 / 6");
  tktest::SaveScreenshot(window, "output_window_filter_panel");
  // No category: the warning, and the panel stays open.
  c.valid->setChecked(false);
  c.madwd->setChecked(false);
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(window.ApplyFilterPanel(true));
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "You must select at least one Cohort model type to display!");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Warning!");
  EXPECT_TRUE(window.IsFilterPanelShown());
  c.valid->setChecked(true);
  EXPECT_TRUE(window.ApplyFilterPanel(true));
  EXPECT_FALSE(window.IsFilterPanelShown());
}

TEST_F(knOutputWindowTest, FilterThatHidesEveryCohortHidesTheTabs) {
  const std::string out = RunSample();
  knCohortDisplayFilter filter;
  filter.iValidCohortsToView = knCohortDisplayFilter::kSpecificModel;
  filter.iSpecificModelTrendknotIndex = 99;
  const auto opened = Open(out, {}, filter);
  knOutputWindow& window = opened->window;
  window.show();
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 0 / 6");
  EXPECT_TRUE(window.GetTabs()->isHidden());
  window.SetupCohortTree(knCohortDisplayFilter());
  EXPECT_FALSE(window.GetTabs()->isHidden());
}

}  // namespace


// A clustering run has the Cross Cluster tab with the final clusters.
TEST_F(knOutputWindowTest, ClusteringRunShowsTheCrossClusterTab) {
  const std::string out = RunClustering();
  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;
  ASSERT_EQ(window.GetTabs()->count(), 6);
  EXPECT_EQ(window.GetTabs()->tabText(knOutputWindow::kAdvanced).toStdString(), "Cross Cluster");
  window.GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  QTableWidget* clusters = window.GetGrid(M::dgvClusters1);
  ASSERT_NE(clusters, nullptr);
  ASSERT_GE(clusters->rowCount(), 2);
  EXPECT_EQ(clusters->item(0, 1)->text().toStdString(), "Cluster 1 (a1 to a3)");
  EXPECT_EQ(window.GetLabel(M::lblInitialCompressionTitle)->text().toStdString(), "Pre-Clustering Age Groups");
  // Without the clusters' MADWD its title stays hidden; the final clusters'
  // two grids stand side by side under their title.
  EXPECT_TRUE(window.GetLabel(M::lblClusterMADWDTitle)->isHidden());
  QTableWidget* segments = window.GetGrid(M::dgvClusters2);
  ASSERT_FALSE(segments->isHidden());
  EXPECT_EQ(segments->geometry().top(), clusters->geometry().top());
  EXPECT_EQ(segments->geometry().left(), clusters->geometry().right() + 1);
  EXPECT_EQ(clusters->geometry().top(), window.GetLabel(M::lblFSMClusters)->geometry().bottom() + 1);
  tktest::SaveScreenshot(window.grab(), "output_tab_cross_cluster");
}

// Pictures of every tab at a usual window size (kept under screenshots/;
// the Trends tab of the sample is the README's picture).
// "View Cluster Graph" at the top of the Cross Cluster tab opens the
// cluster graph window of the current cohort: one graph per cluster.
TEST_F(knOutputWindowTest, TheCrossClusterTabOpensTheClusterGraphs) {
  const std::string out = RunClustering();
  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kAdvanced);
  QApplication::processEvents();
  QPushButton* button = window.GetClusterGraphButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "View Cluster Graph");
  ASSERT_TRUE(button->isVisible());
  EXPECT_LT(button->geometry().bottom(), window.GetLabel(M::lblInitialCompressionTitle)->geometry().top());
  tktest::SaveScreenshot(window.grab(), "output_tab_cross_cluster_button");
  int graphs = -1;
  bool showsApcs = false;
  // The window draws its charts before it shows: wait for it.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &window, [&] {
    auto* w = qobject_cast<knClusterGraphWindow*>(QApplication::activeModalWidget());
    if (w == nullptr) return;
    poll.stop();
    graphs = w->GetVisibleGraphs();
    w->GetShowAPCs()->setChecked(true);
    showsApcs = !w->GetAPCLabels().empty() && w->GetAPCLabels()[0]->isVisible();
    tktest::SaveScreenshot(w->grab(), "cluster_graph_from_output");
    w->reject();
  });
  poll.start();
  button->click();
  EXPECT_EQ(graphs, 2);
  EXPECT_TRUE(showsApcs);
}

// Every tab of the sample and of a jump / comparability-ratio run, on the
// third cohort: its name, the graph drawn, every grid shown filled; and a
// picture of each for a person to look at.
TEST_F(knOutputWindowTest, ScreenshotsOfEveryTab) {
  for (const Variant& c : kVariants) {
    SCOPED_TRACE(c.name);
    const std::string out = RunSample(c.options);
    const auto opened = Open(out, {1400, 900});
    knOutputWindow& window = opened->window;
    window.SelectCohort(2);
    std::vector<std::string> names;
    for (int t = 0; t < window.GetTabs()->count(); ++t) names.push_back(window.GetTabs()->tabText(t).toStdString());
    std::vector<std::string> expected = {"Graph", "Data", "Model Estimates", "Trends", "Model Selection"};
    if (std::string(c.name) == "jump") expected.push_back("Jump Model");
    EXPECT_EQ(names, expected);
    for (int t = 0; t < window.GetTabs()->count(); ++t) {
      SCOPED_TRACE(names[static_cast<size_t>(t)]);
      window.GetTabs()->setCurrentIndex(t);
      QApplication::processEvents();
      EXPECT_EQ(window.GetTree().GetCohortIndex(), 2);
      if (t == knOutputWindow::kGraph) {
        EXPECT_TRUE(window.GetGraphView()->HasGraph());
        EXPECT_FALSE(window.GetGraphView()->GetChart().series.empty());
      } else {
        EXPECT_GT(tktest::ExpectShownGridsFilled(*window.GetTabs()->currentWidget()), 0);
      }
      std::string tab = window.GetTabs()->tabText(t).toLower().toStdString();
      std::replace(tab.begin(), tab.end(), ' ', '_');
      const QPixmap picture = window.grab();
      EXPECT_FALSE(picture.isNull());
      tktest::SaveScreenshot(picture, std::string("output_tab_") + c.name + "_" + tab);
      if (std::string(c.name) == "sample" && tab == "trends") {
        // The README's picture: the filled part, in 256 colours.
        const QImage small = picture.toImage().copy(0, 0, 980, 380).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        tktest::SaveScreenshot(QPixmap::fromImage(small), "output_window_trends_small");
      }
    }
  }
}

// The by-variable values chosen in the dialog of the filter panel decide
// which cohorts the tree shows.
TEST_F(knOutputWindowTest, ByVariableValuesChosenInTheDialogFilterTheTree) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  const auto opened = Open(out, {1000, 800}, {}, &prompter);
  knOutputWindow& window = opened->window;
  window.ToggleFilterPanel();
  const auto& c = window.GetFilterControls();
  ASSERT_TRUE(c.byVars->isEnabled());
  EXPECT_FALSE(c.byVarSelect->isEnabled());
  c.byVars->setChecked(true);
  ASSERT_TRUE(c.byVarSelect->isEnabled());
  // The dialog: Female only, and North and South.
  QTimer::singleShot(0, &window, [&] {
    auto* dialog = qobject_cast<knByVarFilterDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Select By-Var Values To Show");
    ASSERT_EQ(dialog->GetByVarList()->count(), 2);
    dialog->GetValueList()->item(0)->setCheckState(Qt::Unchecked);
    dialog->GetByVarList()->setCurrentRow(1);
    ASSERT_EQ(dialog->GetValueList()->count(), 3);
    dialog->GetValueList()->item(1)->setCheckState(Qt::Unchecked);
    tktest::SaveScreenshot(dialog->grab(), "output_window_byvar_dialog");
    dialog->OnOk();
  });
  ASSERT_TRUE(window.ChooseByVarValues());
  EXPECT_EQ(c.byVarSummary->text().toStdString(), "2 Cohorts Selected");
  ASSERT_TRUE(window.ApplyFilterPanel(false));
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 2 / 6");
  std::vector<int32_t> cohorts;
  for (const auto& r : window.GetTree().Records())
    if (r.gbHasCheckbox && (cohorts.empty() || cohorts.back() != r.giCohortIndex)) cohorts.push_back(r.giCohortIndex);
  EXPECT_EQ(cohorts, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(window.GetTree().GetCohortIndex(), 3);
  tktest::SaveScreenshot(window.grab(), "output_window_filter_by_values");
}

// Multiple-model view: every checked model is shown at once, in the grids
// one row block per model and in the graph one set of series per model.
TEST_F(knOutputWindowTest, MultipleModelViewShowsEveryCheckedModel) {
  const std::string out = RunSample();
  knCohortDisplayFilter filter;
  filter.bViewMultipleCohortsSimultaneously = true;
  const auto opened = Open(out, {1400, 900}, filter);
  knOutputWindow& window = opened->window;
  ASSERT_EQ(window.GetTree().GetNumberOfTreeChecks(), 1);
  // Check the final model of cohort 2 as well.
  const auto& records = window.GetTree().Records();
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].giCohortIndex == 2 && records[i].gbShowBestFitTrendknotIcon) window.ClickRecord(static_cast<int32_t>(i));
  ASSERT_EQ(window.GetTree().GetNumberOfTreeChecks(), 2);
  const knChart& chart = window.GetGraphView()->GetChart();
  const int perModel = opened->handler.GetSession()->GetInt(knSession::NV_MAX_KNOTS) + 2;
  EXPECT_GE(static_cast<int>(chart.series.size()), 2 * perModel);
  tktest::SaveScreenshot(window.grab(), "output_window_multiple_graph");
  window.GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  QTableWidget* apc = window.GetGrid(M::dgvTrdAPCGrid);
  std::vector<std::string> names;
  for (int r = 0; r < apc->rowCount(); ++r)
    if (names.empty() || names.back() != apc->item(r, 0)->text().toStdString())
      names.push_back(apc->item(r, 0)->text().toStdString());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0].find("Male \\ North"), std::string::npos) << names[0];
  EXPECT_NE(names[1].find("Male \\ South"), std::string::npos) << names[1];
  // Unselect All Items In Tree, then Select All Sub Items of Female.
  window.TreeCommand(nullptr, 11);
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 0);
  window.TreeCommand(window.GetTreeWidget()->topLevelItem(1), 8);
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 21);
  for (const auto& r : window.GetTree().Records()) {
    if (r.gbChecked) {
      EXPECT_GE(r.giCohortIndex, 3);
    }
  }
}

// The tree's context menu texts, and its expand and collapse commands.
TEST_F(knOutputWindowTest, TreeMenuExpandsAndCollapses) {
  EXPECT_EQ(knOutputWindow::TreeMenuTexts(),
            (std::vector<std::string>{"&Expand", "&Expand All Sub Items", "&Collapse All Sub Items",
                                      "E&xpand All Items At This Level", "C&ollapse All Items At This Level",
                                      "Expand &All Items In Tree", "Collapse All &Items In Tree", "&Select",
                                      "&Select All Sub Items", "&Unselect All Sub Items", "Select &All Items In Tree",
                                      "Unselect All &Items In Tree"}));
  const std::string out = RunSample();
  const auto opened = Open(out);
  knOutputWindow& window = opened->window;
  QTreeWidget* tree = window.GetTreeWidget();
  QTreeWidgetItem* male = tree->topLevelItem(0);
  window.TreeCommand(nullptr, 6);
  EXPECT_FALSE(male->isExpanded());
  window.TreeCommand(male, 1);
  EXPECT_TRUE(male->isExpanded());
  EXPECT_TRUE(male->child(2)->isExpanded());
  window.TreeCommand(male->child(0), 4);
  for (int i = 0; i < male->childCount(); ++i) EXPECT_FALSE(male->child(i)->isExpanded());
  EXPECT_TRUE(male->isExpanded());
  window.TreeCommand(male, 3);
  EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
  // Selecting needs the multiple-model view: nothing changes here.
  window.TreeCommand(nullptr, 10);
  EXPECT_EQ(window.GetTree().GetNumberOfTreeChecks(), 1);
}

// Ctrl+C on the Graph tab puts the graph on the clipboard as a PNG picture
// and says so; an export under an unknown ending writes nothing.
TEST_F(knOutputWindowTest, TheGraphIsCopiedAndExported) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  const auto opened = Open(out, {1200, 800}, {}, &prompter);
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  prompter.AnswerMessage(knAnswer::Ok);
  QAction* copy = nullptr;
  for (QAction* a : window.actions())
    if (a->shortcut() == QKeySequence(QKeySequence::Copy)) copy = a;
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  EXPECT_EQ(prompter.GetClipboardImage().substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "Graph copied to clipboard.");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Copy Graph");

  const std::string gif = PathOf("graph.gif");
  prompter.AnswerFile(gif);
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(window.GetGraphView()->ExportGraph());
  EXPECT_EQ(prompter.GetAsked().back().text, "Invalid graph file type: " + gif + "!");
  EXPECT_FALSE(std::filesystem::exists(gif));
  const std::string png = PathOf("graph.png");
  prompter.AnswerFile(png);
  EXPECT_TRUE(window.GetGraphView()->ExportGraph());
  EXPECT_EQ(tktest::ReadFileBytes(png).substr(1, 3), "PNG");

  // A label for the first observed point goes into the shown chart.
  QTimer::singleShot(0, &window, [] {
    auto* dialog = qobject_cast<knDataPointLabelsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->GetLabelBoxes().empty());
    dialog->GetLabelBoxes()[0]->setText("first year");
    dialog->OnOkClick();
    dialog->accept();
  });
  window.GetGraphView()->AddDataPointLabels();
  EXPECT_EQ(window.GetGraphView()->GetChart().series[0].points[0].label, "first year");
}

namespace {

void ClickAt(QWidget* viewport, const QPoint& at) {
  const QPointF local(at);
  const QPointF global(viewport->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
}

}  // namespace

// A click in the 16-pixel check-box zone of a model node checks it; a click
// on its text only selects it; Space on the selected node acts as a click.
// The status icon is drawn after the text.
TEST_F(knOutputWindowTest, TheCheckBoxZoneAndSpaceCheckAModel) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1200, 800});
  knOutputWindow& window = opened->window;
  QTreeWidget* tree = window.GetTreeWidget();
  QTreeWidgetItem* north = tree->topLevelItem(0)->child(0);
  QTreeWidgetItem* one = north->child(1);
  QTreeWidgetItem* two = north->child(2);
  const int32_t first = window.GetTree().FirstChecked();
  const QRect row = tree->visualItemRect(one);
  ClickAt(tree->viewport(), QPoint(row.left() + 40, row.center().y()));
  EXPECT_EQ(window.GetTree().FirstChecked(), first);
  ClickAt(tree->viewport(), QPoint(row.left() + 8, row.center().y()));
  EXPECT_EQ(window.GetTree().FirstChecked(), one->data(0, Qt::UserRole).toInt());
  EXPECT_EQ(one->checkState(0), Qt::Checked);
  tree->setFocus();
  tree->setCurrentItem(two);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(tree, &space);
  EXPECT_EQ(window.GetTree().FirstChecked(), two->data(0, Qt::UserRole).toInt());

  // The star of the final model (0 Trendknots) sits after its text.
  QTreeWidgetItem* best = north->child(0);
  QStyleOptionViewItem option;
  option.rect = tree->visualItemRect(best);
  option.fontMetrics = tree->fontMetrics();
  const QModelIndex index = tree->model()->index(0, 0, tree->model()->index(0, 0, tree->model()->index(0, 0)));
  ASSERT_EQ(index.data(Qt::DisplayRole).toString().trimmed().toStdString(), "0 Trendknots");
  const QRect icon = knCohortTreeDelegate::IconRect(option, index);
  ASSERT_TRUE(icon.isValid());
  EXPECT_GE(icon.left(), option.rect.left() + knCohortTreeDelegate::kCheckBoxWidth + 2 +
                             tree->fontMetrics().horizontalAdvance("0 Trendknots"));
  EXPECT_EQ(best->toolTip(0).toStdString(), "Final Selected Model");

  // By keys: Up to the final model shows its tip beside the star; on a
  // node without an icon no tip shows.
  tree->setCurrentItem(one);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(tree, &up);
  ASSERT_EQ(tree->currentItem(), best);
  QApplication::processEvents();
  EXPECT_EQ(QToolTip::text().toStdString(), "Final Selected Model");
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel")) tktest::SaveScreenshot(w->grab(), "output_tree_keyboard_tip");
  tree->setCurrentItem(two);
  EXPECT_TRUE(knCohortTreeDelegate::ShowCurrentNodeTip(tree).isEmpty());
  EXPECT_FALSE(QToolTip::isVisible());
}

// The Data tab's "Alpha" link (help topic 50) shows only for an output
// fitted with a variance-covariance matrix.
TEST_F(knOutputWindowTest, TheAlphaLinkShowsOnlyForAVarianceCovarianceMatrixFit) {
  const std::string out = RunSample();
  for (const bool matrix : {false, true}) {
    knCalcHandler handler(out.c_str(), nullptr);
    if (matrix) handler.GetSession()->SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_VCV_MATRIX);
    knOutputWindow window(handler, knCohortDisplayFilter());
    window.resize(1200, 800);
    window.show();
    window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
    auto* alpha = window.findChild<QLabel*>("llblAlpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->isHidden(), !matrix);
    EXPECT_NE(alpha->text().toStdString().find(">Alpha</a>"), std::string::npos);
    if (!matrix) continue;
    QApplication::processEvents();
    // The foot of the Data tab's page, where the link sits under the grids.
    QWidget* page = alpha->parentWidget();
    const int top = std::max(0, alpha->y() - 160);
    tktest::SaveScreenshot(page->grab(QRect(0, top, page->width(), alpha->y() + alpha->height() + 8 - top)),
                           "output_data_alpha_link");
  }
}

// A run on delay and non-delay data: both halves of the first cohort are
// checked at first, the graph draws both, and the tabs show what the result
// tables give for them.
TEST_F(knOutputWindowTest, DelayRunChecksBothHalvesAndShowsTheirTables) {
  const std::string out = tktest::RunDelaySample(dir_, "delay.ini", "delay.kno");
  ASSERT_FALSE(HasFailure());

  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;
  ASSERT_EQ(window.GetTree().GetNumberOfTreeChecks(), 2);
  std::vector<int32_t> blocks;
  for (const auto& r : window.GetTree().Records())
    if (r.gbChecked) blocks.push_back(r.giBlock);
  EXPECT_EQ(blocks, (std::vector<int32_t>{0, 1}));
  const knChart& chart = window.GetGraphView()->GetChart();
  EXPECT_EQ(chart.FindTitle("Title1")->text.rfind("Male \\ North", 0), 0u) << chart.FindTitle("Title1")->text;
  tktest::SaveScreenshot(window.grab(), "output_tab_delay_graph");
  for (const ResultTab& tab : {kDataTab, kTrendsTab}) {
    window.GetTabs()->setCurrentIndex(tab.index);
    const std::string expected = DumpedGrids(out, 0, tab.name);
    ASSERT_FALSE(expected.empty()) << tab.name;
    EXPECT_EQ(GridsOf(window, tab.grids), expected) << tab.name;
  }
}

// A click on one grid clears the selection of the others.
TEST_F(knOutputWindowTest, AClickOnAGridClearsTheOtherGridsSelection) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  QTableWidget* apc = window.GetGrid(M::dgvTrdAPCGrid);
  QTableWidget* aapc = window.GetGrid(M::dgvTrdAAPCGrid);
  apc->selectRow(0);
  ASSERT_FALSE(apc->selectedItems().isEmpty());
  const QRect cell = aapc->visualItemRect(aapc->item(0, 1));
  ClickAt(aapc->viewport(), cell.center());
  EXPECT_TRUE(apc->selectedItems().isEmpty());
  EXPECT_FALSE(aapc->selectedItems().isEmpty());
}

namespace {

// A widget's rectangle in its tab page's coordinates.
QRect OnPage(const QWidget* w) { return w->geometry(); }

// The shown blocks of a page, top to bottom, do not overlap.
void ExpectStacked(QWidget* page) {
  std::vector<QWidget*> shown;
  for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const auto* label = qobject_cast<QLabel*>(w);
    if (w->isHidden() || (label != nullptr && label->text().isEmpty())) continue;
    shown.push_back(w);
  }
  for (QWidget* a : shown)
    for (QWidget* b : shown)
      if (a != b) {
        EXPECT_FALSE(OnPage(a).intersects(OnPage(b))) << a->objectName().toStdString() << " / "
                                                      << b->objectName().toStdString();
      }
}

}  // namespace

// Titles stand directly above their grids, footnotes under them, and a
// hidden block (an empty group band, a grid the model does not have) leaves
// no room.
TEST_F(knOutputWindowTest, TabsStackTheirShownGridsUnderTheirTitles) {
  const std::string out = RunSample();
  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;

  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QLabel* dataTitle = window.GetLabel(M::lblDataGrid);
  QTableWidget* data = window.GetGrid(M::dgvDataGrid);
  EXPECT_EQ(dataTitle->text().toStdString(), "Observed and Modeled Data Points");
  EXPECT_FALSE(dataTitle->isHidden());
  for (int l : {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label})
    EXPECT_TRUE(window.GetLabel(l)->isHidden() || window.GetLabel(l)->text().isEmpty());
  EXPECT_EQ(OnPage(data).top(), OnPage(dataTitle).bottom() + 1);  // no band between them
  QLabel* warning = window.GetLabel(M::lblCohortWarningFootnote);
  ASSERT_FALSE(warning->isHidden());
  EXPECT_GT(OnPage(warning).top(), OnPage(data).bottom());
  EXPECT_LE(OnPage(warning).top(), OnPage(data).bottom() + 1 + knStackedPage::kGap);
  ExpectStacked(window.GetTabs()->currentWidget()->findChild<knStackedPage*>());

  // Cohort 0's final model has no trendknot: no trendknot grid and title,
  // and the coefficients follow the model statistics at once.
  window.GetTabs()->setCurrentIndex(knOutputWindow::kModelEstimates);
  const std::pair<int, int> titled[] = {{M::lblMEModelStatGridTitle, M::dgvMEModelStatGrid},
                                        {M::lblMECoeffsStdParamsTitle, M::dgvMECoeffsStdParamsGrid},
                                        {M::lblMECoeffsGenParamsTitle, M::dgvMECoeffsGenParamsGrid}};
  for (const auto& [label, grid] : titled) {
    SCOPED_TRACE(label);
    ASSERT_FALSE(window.GetGrid(grid)->isHidden());
    ASSERT_FALSE(window.GetLabel(label)->isHidden());
    EXPECT_FALSE(window.GetLabel(label)->text().isEmpty());
    EXPECT_EQ(OnPage(window.GetGrid(grid)).top(), OnPage(window.GetLabel(label)).bottom() + 1);
    EXPECT_EQ(OnPage(window.GetGrid(grid)).left(), OnPage(window.GetLabel(label)).left());
  }
  EXPECT_EQ(window.GetLabel(M::lblMECoeffsTitle)->text().toStdString(), "Estimated Regression Coefficients (Beta)");
  EXPECT_EQ(window.GetLabel(M::lblMEModelStatGridTitle)->text().toStdString(), "Model Statistics");
  EXPECT_TRUE(window.GetGrid(M::dgvMEEstimatedTrendknotsGrid)->isHidden());
  EXPECT_TRUE(window.GetLabel(M::lblMEEstimatedTrendknotsTitle)->isHidden());
  EXPECT_EQ(OnPage(window.GetLabel(M::lblMECoeffsTitle)).top(),
            OnPage(window.GetGrid(M::dgvMEModelStatGrid)).bottom() + 1 + knStackedPage::kTitleGap);
  EXPECT_EQ(OnPage(window.GetLabel(M::lblMECoeffsStdParamsTitle)).top(),
            OnPage(window.GetLabel(M::lblMECoeffsTitle)).bottom() + 1);
  ExpectStacked(window.GetTabs()->currentWidget()->findChild<knStackedPage*>());

  // Cohort 2's final model has trendknots: their grid stands between.
  window.SelectCohort(2);
  QTableWidget* knots = window.GetGrid(M::dgvMEEstimatedTrendknotsGrid);
  ASSERT_FALSE(knots->isHidden());
  QLabel* knotsTitle = window.GetLabel(M::lblMEEstimatedTrendknotsTitle);
  EXPECT_EQ(knotsTitle->text().toStdString(), "Estimated Trendknots");
  EXPECT_EQ(OnPage(knots).top(), OnPage(knotsTitle).bottom() + 1);
  EXPECT_EQ(OnPage(knotsTitle).top(), OnPage(window.GetGrid(M::dgvMEModelStatGrid)).bottom() + 1 + knStackedPage::kTitleGap);
  EXPECT_GT(OnPage(window.GetLabel(M::lblMECoeffsTitle)).top(), OnPage(knots).bottom());
  ExpectStacked(window.GetTabs()->currentWidget()->findChild<knStackedPage*>());

  for (int tab : {knOutputWindow::kTrends, knOutputWindow::kModelSelection}) {
    window.GetTabs()->setCurrentIndex(tab);
    ExpectStacked(window.GetTabs()->currentWidget()->findChild<knStackedPage*>());
  }
  EXPECT_EQ(window.GetLabel(M::lblModelSelectionMethodTitle)->text().toStdString(), "Model Selection Method");
}

// The group labels of a jump / comparability-ratio run stand over the
// column groups shown, each as wide as its group; with a sub-model
// unchecked the remaining labels move over the remaining groups.
// In multiple-model view the Data grid's cohort column stands first, and
// Copy gives it first.
TEST_F(knOutputWindowTest, TheDataGridsCohortColumnStandsFirst) {
  const std::string out = RunSample();
  tktest::knScriptedPrompter prompter;
  knCohortDisplayFilter filter;
  filter.bViewMultipleCohortsSimultaneously = true;
  const auto opened = Open(out, {1400, 900}, filter, &prompter);
  knOutputWindow& window = opened->window;
  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QApplication::processEvents();
  QTableWidget* data = window.GetGrid(M::dgvDataGrid);
  ASSERT_NE(data, nullptr);
  ASSERT_GT(data->columnCount(), 16);
  ASSERT_FALSE(data->isColumnHidden(16));
  EXPECT_EQ(data->columnViewportPosition(16), 0);
  EXPECT_EQ(data->columnViewportPosition(0), data->columnWidth(16));
  data->selectRow(0);
  window.CopyGrid(M::dgvDataGrid, true);
  const std::string copied = prompter.GetClipboardText();
  const std::string firstRow = copied.substr(copied.find("\r\n") + 2);
  EXPECT_EQ(firstRow.rfind(data->item(0, 16)->text().toStdString() + "\t", 0), 0u) << copied;
  tktest::SaveScreenshot(window.grab(), "output_tab_data_multiple");
}

TEST_F(knOutputWindowTest, GroupLabelsStandOverTheShownColumnGroups) {
  const std::string out = RunSample(kJumpOptions);
  const auto opened = Open(out, {1400, 900});
  knOutputWindow& window = opened->window;
  window.SelectCohort(2);
  window.GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QTableWidget* data = window.GetGrid(M::dgvDataGrid);
  const int groupLabels[3] = {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label};
  auto check = [&](const std::vector<int>& firstColumns, const std::vector<std::string>& texts) {
    for (size_t g = 0; g < 3; ++g) {
      SCOPED_TRACE(g);
      QLabel* label = window.GetLabel(groupLabels[g]);
      if (g >= firstColumns.size()) {
        EXPECT_TRUE(label->isHidden() || label->text().isEmpty());
        continue;
      }
      ASSERT_FALSE(label->isHidden());
      EXPECT_EQ(label->text().toStdString(), texts[g]);
      int width = 0;
      for (int c = firstColumns[g]; c < firstColumns[g] + 5; ++c)
        if (!data->isColumnHidden(c)) width += data->columnWidth(c);
      EXPECT_EQ(OnPage(label).left(),
                OnPage(data).left() + data->frameWidth() + data->columnViewportPosition(firstColumns[g]));
      EXPECT_EQ(OnPage(label).width(), width);
      EXPECT_EQ(OnPage(label).bottom() + 1, OnPage(data).top());
      EXPECT_GE(OnPage(data).top(), OnPage(window.GetLabel(M::lblDataGrid)).bottom());
    }
  };
  check({1, 6, 11}, {"Jump Model", "CR Model", "Standard Trendknot Model"});
  tktest::SaveScreenshot(window.grab(), "output_tab_jump_data_groups");

  // Uncheck the jump model of the cohort.
  const auto& records = window.GetTree().Records();
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].gbChecked && records[i].giBlock == 0) {
      window.ClickRecord(static_cast<int32_t>(i));
      break;
    }
  ASSERT_EQ(window.GetTree().GetNumberOfTreeChecks(), 2);
  ASSERT_TRUE(data->isColumnHidden(1));
  check({6, 11}, {"CR Model", "Standard Trendknot Model"});
  tktest::SaveScreenshot(window.grab(), "output_tab_jump_data_two_groups");
}
