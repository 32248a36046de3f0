/*
 * Checks the cluster graph window and the two chart dialogs, line colours and point labels, by
 * setting their controls from code and reading the result back. The cluster tests build records
 * through the fixture, open them in a session and hand the resulting handler to the window. The
 * dialog tests need no session: they fill a chart by hand, press OK through its handler and
 * compare what comes out. The last test clicks Help and raises F1 in the dialogs and reads the
 * opened topics from a scripted prompter.
 */
#include "ui/knGraphWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>

#include "support/knHelpContext.h"
#include "support/knGraphFixture.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

class knGraphWindowsTest : public tktest::GraphOutputTest {
 protected:
  // n clusters of one cohort.
  void OpenClusters(int n) {
    std::vector<knCalcData> records;
    records.reserve(static_cast<size_t>(n));  // a copied record loses its best-fit models
    KnVector<knTable> fits;
    std::vector<std::vector<double>> rows;
    // Eleven yearly rows whose two value columns both rise by 5 a year and stay 0.1 apart: 3.2 and
    // 3.3 in 2000, 53.2 and 53.3 in 2010.
    for (int x = 2000; x <= 2010; ++x) rows.push_back({double(x), 3.2 + 5 * (x - 2000), 3.3 + 5 * (x - 2000), 0.1});
    // One join at 2005 and two segments. The interval 3.0 to 5.0 leaves out zero and -1 to 3 holds
    // it, in line with the APC text expected below, which stars only the 4.00.
    const knTable model = tktest::GraphModel(rows, {2005}, {{2000, 2005, 4.0, 3.0, 5.0}, {2005, 2010, 1.5, -1, 3}});
    for (int i = 0; i < n; ++i) fits.AddElement(model);
    for (int i = 0; i < n; ++i) {
      records.push_back(tktest::GraphRecord({model, model}, 1, ("Ages " + std::to_string(10 * i)).c_str()));
      // Set on the stored element, after the push, since a copy would lose the models.
      records.back().SetBestFitModels(fits);
      // Every record gets the same cohort number, which makes the n records clusters of one
      // cohort.
      records.back().SetCohortNumber(0);
    }
    knSession s = Session(1);
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
    Open(s, records);
  }
};

// Thirteen clusters: thirteen charts, the thirteenth in a fourth row.
TEST_F(knGraphWindowsTest, ClusterWindowDrawsEveryCluster) {
  OpenClusters(13);
  knClusterGraphWindow w(*handler_, 0);
  EXPECT_EQ(w.windowTitle(), "Cluster Graph");
  ASSERT_EQ(w.GetVisibleGraphs(), 13);
  ASSERT_EQ(w.GetChartLabels().size(), 13u);
  // Index 12 follows three full rows of four, so x is 0. A row takes 305 pixels, 300 of chart and
  // 5 of gap, which puts y at 915.
  EXPECT_EQ(w.GetChartLabels()[12]->geometry(), QRect(0, 3 * 305, 350, 300));
  EXPECT_FALSE(w.GetChartLabels()[12]->pixmap().isNull());
  EXPECT_FALSE(w.GetShowAPCs()->isChecked());
  EXPECT_TRUE(w.GetFootnote()->text().startsWith("* Indicates"));
  // Needed before the visibility checks: a child of a window that is not shown reports itself as
  // not visible.
  w.show();
  w.GetShowAPCs()->setChecked(true);
  EXPECT_TRUE(w.GetAPCLabels()[12]->isVisible());
  EXPECT_EQ(w.GetAPCLabels()[0]->text(), "2000.00-2005.00 APC = 4.00*\n2005.00-2010.00 APC = 1.50");
  tktest::SaveScreenshot(w, "cluster_graph_13");
  w.GetShowAPCs()->setChecked(false);
  EXPECT_FALSE(w.GetAPCLabels()[12]->isVisible());
}

TEST_F(knGraphWindowsTest, ClusterWindowOfFiveIsTwoRows) {
  OpenClusters(5);
  // The index differs from the cohort number 0 that the records carry, and all five clusters are
  // still expected.
  knClusterGraphWindow w(*handler_, 2);
  EXPECT_EQ(w.GetVisibleGraphs(), 5);
  // 1432 x 690, within the screen's work area (the offscreen screen is
  // narrower).
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(w.size(), QSize(std::min(1432, area.width()), std::min(690, area.height())));
  w.show();
  tktest::SaveScreenshot(w, "cluster_graph_5");
}

TEST(knGraphWindows, LineColourDialogGivesOneIndexPerEntry) {
  knChart chart;
  for (int e = 0; e < 3; ++e)
    for (int j = 0; j < 4; ++j) {
      knChartSeries s;
      // Only the first of an entry's four series has a real legend text: "Male - 0 Trendknots",
      // "Male - 1 Trendknots" and "Female - 2 Trendknots".
      s.legendText = j == 0 ? std::string(e < 2 ? "Male" : "Female") + " - " + std::to_string(e) + " Trendknots" : "x";
      s.color = knOutputGraphManager::Palette()[size_t(e)].argb;
      chart.series.push_back(s);
    }
  std::vector<knOutputGraphManager::MultiView_Cohort_Storage> list(3);
  // Entry 2 alone moves to another cohort, so three entries lead to two colour boxes.
  list[2].cohortIndex = 1;
  knLineColorDialog d(chart, 2, list);
  ASSERT_EQ(d.GetColorBoxes().size(), 2u);
  EXPECT_EQ(d.GetColorBoxes()[0]->count(), 107);
  EXPECT_EQ(d.GetColorBoxes()[0]->currentIndex(), 0);
  d.GetColorBoxes()[0]->setCurrentIndex(106);
  // An index of -1 clears a combo box, which covers the case of no colour chosen.
  d.GetColorBoxes()[1]->setCurrentIndex(-1);
  d.show();
  tktest::SaveScreenshot(d, "line_colors");
  d.OnOkClick();
  // The first box's choice is repeated for both Male entries, and the cleared box passes its -1 on
  // to the Female one.
  EXPECT_EQ(d.GetColorIndexList(), (std::vector<int>{106, 106, -1}));
}

TEST(knGraphWindows, PointLabelsGoIntoTheChart) {
  knChart chart;
  knChartSeries obs;
  obs.isLine = false;
  obs.legendText = "Observed";
  obs.points = {{1995, 12.344, "", false, 0}, {1996, 13.5, "", false, 0}};
  chart.series.push_back(obs);
  chart.series.push_back(knChartSeries{});
  std::vector<std::vector<std::string>> labels = {{"", "peak"}};
  knDataPointLabelsDialog d(chart, 2, labels, 2);
  // isVisibleTo tells whether the control would show along with the dialog, so it can be asked
  // before show().
  EXPECT_FALSE(d.GetSeriesChoice()->isVisibleTo(&d));
  ASSERT_EQ(d.GetLabelBoxes().size(), 2u);
  EXPECT_EQ(d.GetLabelBoxes()[0]->placeholderText(), "<No Label Set>");
  d.show();
  tktest::SaveScreenshot(d, "point_labels");
  d.GetLabelBoxes()[0]->setText("   ");
  d.GetLabelBoxes()[1]->setText("top");
  d.OnOkClick();
  EXPECT_EQ(chart.series[0].points[0].label, "");
  EXPECT_EQ(chart.series[0].points[1].label, "top");
  EXPECT_EQ(labels[0][1], "peak");  // the caller's lists stay
}

// A label box left with blanks only shows "<No Label Set>" again.
TEST(knGraphWindows, ABlankPointLabelShowsNoLabelSet) {
  knChart chart;
  knChartSeries obs;
  obs.isLine = false;
  obs.points = {{1995, 1.0, "", false, 0}};
  chart.series.push_back(obs);
  chart.series.push_back(knChartSeries{});
  std::vector<std::vector<std::string>> labels = {{"old"}};
  knDataPointLabelsDialog d(chart, 2, labels, 2);
  QLineEdit* box = d.GetLabelBoxes()[0];
  box->setText("   ");
  // setText does not emit editingFinished, so the test raises the signal itself.
  emit box->editingFinished();
  EXPECT_TRUE(box->text().isEmpty());
  EXPECT_EQ(box->placeholderText().toStdString(), "<No Label Set>");
  box->setText(" a ");
  emit box->editingFinished();
  // Only a text made of nothing but blanks is emptied; blanks around other characters stay.
  EXPECT_EQ(box->text().toStdString(), " a ");
}

// Help of both dialogs, and F1 in the labels dialog, open the Graph tab's
// help topic through the prompter.
TEST(knGraphWindows, HelpOpensTheGraphTopic) {
  tktest::knScriptedPrompter prompter;
  auto help = std::make_unique<tktest::knHelpContext>(prompter);
  // A failed ASSERT in here leaves the lambda only, and the test goes on.
  auto clickHelp = [](QDialog& d) {
    auto* box = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Help)->text(), "&Help");
    box->button(QDialogButtonBox::Help)->click();
  };

  knChart chart;
  knChartSeries obs;
  obs.isLine = false;
  obs.legendText = "Observed";
  obs.points = {{1995, 1.0, "", false, 0}};
  chart.series.push_back(obs);
  chart.series.push_back(knChartSeries{});
  std::vector<knOutputGraphManager::MultiView_Cohort_Storage> list(1);
  knLineColorDialog colours(chart, 0, list);
  clickHelp(colours);
  std::vector<std::vector<std::string>> labels = {{""}};
  knDataPointLabelsDialog points(chart, 2, labels, 2);
  clickHelp(points);
  points.show();
  auto* f1 = points.findChild<QShortcut*>();
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
  // Emitting the signal avoids a real key press, which would depend on the window having focus.
  emit f1->activated();
  help.reset();

  const std::string topic = tktest::knHelpContext::HelpTopicUrl(15);
  // Without this, three empty strings would satisfy the next comparison.
  ASSERT_FALSE(topic.empty());
  EXPECT_EQ(prompter.GetOpenedUrls(), (std::vector<std::string>{topic, topic, topic}));
  EXPECT_TRUE(points.isVisible());  // help leaves the dialog open
}

}  // namespace
