// The session window on the bundled sample's dictionary and the output
// window on its run: what each page and tab shows, and each grabbed for a
// person to look at (the README's pictures come from here; run under
// QT_SCALE_FACTOR=2 for the high-DPI check).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "forms/frmSession.h"
#include "results/knCalcHandler.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knShownGrids.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmSessionWidget.h"
#include "ui/knSessionHost.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputWindow.h"

namespace {

class knSampleWindowsTest : public tktest::TempDir {
 protected:
  // Pending layout and paint events are handled before the grab; otherwise the picture could show
  // the page as it was before the last change.
  static void Shot(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    widget.grab().save(tktest::ScreenshotPath(name));
  }
  // The titles of the group boxes shown.
  static std::vector<std::string> ShownGroups(QWidget& widget) {
    // isVisible() needs every parent to be shown as well, so boxes on pages that are not current
    // drop out. The check that a page does not show another page's group rests on this. Boxes
    // without a title are skipped, as there is nothing to compare.
    std::vector<std::string> titles;
    for (const QGroupBox* box : widget.findChildren<QGroupBox*>())
      if (box->isVisible() && !box->title().isEmpty()) titles.push_back(box->title().toStdString());
    return titles;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }
};

TEST_F(knSampleWindowsTest, TheSessionWindowShowsTheSampleDictionary) {
  const std::string samples = tktest::DataPath("../../samples");
  // The dictionary and its data are copied into the test's folder under their own names, so the
  // host works on copies and not on the bundled sample.
  tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
  tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
  tktest::knScriptedPrompter prompter;
  knSessionHost host(PathOf("sample.ini"), prompter, 1);
  // The by-variables are checked before CreateWindow, so they must be filled in by the host's
  // constructor when it opens the dictionary.
  const std::vector<std::string>& byVars = host.GetForm().Controls().byVars.entries;
  EXPECT_NE(std::find(byVars.begin(), byVars.end(), "Sex"), byVars.end());
  EXPECT_NE(std::find(byVars.begin(), byVars.end(), "Region"), byVars.end());

  frmSessionWidget* widget = host.CreateWindow(nullptr);
  ASSERT_NE(widget, nullptr);
  widget->resize(1000, 1100);
  // Without show() no group box would count as visible and every page would appear empty.
  widget->show();
  const char* pages[] = {"sample_session_input", "sample_session_method", "sample_session_advanced"};
  // Each page's groups, and one of another page that it does not show.
  const std::vector<std::string> groups[] = {{"Input File", "By-Variables", "Data Preview"},
                                             {"Number of Trendknots", "Method", "Model Selection Method"},
                                             {"Advanced Analyses", "Pairwise Comparison"}};
  // These three arrays run in parallel, indexed by page. Page 0 must not show "Method" from page
  // 1, page 1 not "Input File" from page 0, and page 2 not "Number of Trendknots" from page 1.
  const char* others[] = {"Method", "Input File", "Number of Trendknots"};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(pages[page]);
    widget->ShowPage(page);
    QApplication::processEvents();
    EXPECT_EQ(widget->CurrentPage(), page);
    const std::vector<std::string> shown = ShownGroups(*widget);
    for (const std::string& group : groups[page]) EXPECT_TRUE(Has(shown, group)) << group;
    EXPECT_FALSE(Has(shown, others[page])) << others[page];
    Shot(*widget, pages[page]);
  }
  // Opening the dictionary and paging through the window must not raise a single question.
  EXPECT_TRUE(prompter.GetAsked().empty());
}

TEST_F(knSampleWindowsTest, TheOutputWindowShowsTheSampleRunOnEveryTab) {
  const std::string out = tktest::RunSample(dir_, "sample.kno");
  // Declared before the window, the handler is destroyed after it, so it is there for the window's
  // whole life.
  knCalcHandler handler(out.c_str(), nullptr);
  knOutputWindow window(handler, knCohortDisplayFilter());
  window.resize(1200, 800);
  window.show();
  // With a default filter no cohort is left out, hence 6 of 6.
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 6 / 6");
  QTabWidget* tabs = window.GetTabs();
  std::vector<std::string> names;
  for (int i = 0; i < tabs->count(); ++i) names.push_back(tabs->tabText(i).toStdString());
  // The whole list is compared, so a renamed, added or reordered tab fails here, before the loop
  // uses the names for its traces and picture files.
  EXPECT_EQ(names, (std::vector<std::string>{"Graph", "Data", "Model Estimates", "Trends", "Model Selection"}));
  for (int i = 0; i < tabs->count(); ++i) {
    SCOPED_TRACE(names[static_cast<size_t>(i)]);
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    if (i == knOutputWindow::kGraph) {
      // The first cohort's observed points and its models.
      EXPECT_TRUE(window.GetGraphView()->HasGraph());
      EXPECT_FALSE(window.GetGraphView()->GetChart().series.empty());
    } else {
      // The result must be above zero, so a tab on which the helper finds no grid fails instead of
      // passing with nothing checked.
      EXPECT_GT(tktest::ExpectShownGridsFilled(*tabs->currentWidget()), 0);
    }
    // Spaces become underscores in the file name: "Model Estimates" is saved as
    // sample_output_Model_Estimates.
    std::string name = "sample_output_" + names[static_cast<size_t>(i)];
    std::replace(name.begin(), name.end(), ' ', '_');
    Shot(window, name);
  }
}

}  // namespace
