// The session window on the bundled sample's dictionary and the output
// window on its run, grabbed for a person to look at (the README's pictures
// come from here; run under QT_SCALE_FACTOR=2 for the high-DPI check).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "forms/frmSession.h"
#include "results/knCalcHandler.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmSessionWidget.h"
#include "ui/knSessionHost.h"
#include "ui/knOutputWindow.h"

namespace {

class knSampleWindowsTest : public tktest::TempDir {
 protected:
  static void Shot(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    widget.grab().save(tktest::ScreenshotPath(name));
  }
};

TEST_F(knSampleWindowsTest, TheSessionWindowShowsTheSampleDictionary) {
  const std::string samples = tktest::DataPath("../../samples");
  tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
  tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
  tktest::knScriptedPrompter prompter;
  knSessionHost host(PathOf("sample.ini"), prompter, 1);
  const std::vector<std::string>& byVars = host.GetForm().Controls().byVars.entries;
  EXPECT_NE(std::find(byVars.begin(), byVars.end(), "Sex"), byVars.end());
  EXPECT_NE(std::find(byVars.begin(), byVars.end(), "Region"), byVars.end());

  frmSessionWidget* widget = host.CreateWindow(nullptr);
  ASSERT_NE(widget, nullptr);
  widget->resize(1000, 1100);
  widget->show();
  const char* pages[] = {"sample_session_input", "sample_session_method", "sample_session_advanced"};
  for (int page = 0; page < 3; ++page) {
    widget->ShowPage(page);
    Shot(*widget, pages[page]);
  }
  EXPECT_TRUE(prompter.GetAsked().empty());
}

TEST_F(knSampleWindowsTest, TheOutputWindowShowsTheSampleRunOnEveryTab) {
  const std::string out = tktest::RunSample(dir_, "sample.kno");
  knCalcHandler handler(out.c_str(), nullptr);
  knOutputWindow window(handler, knCohortDisplayFilter());
  window.resize(1200, 800);
  window.show();
  EXPECT_EQ(window.GetCountLabel()->text().toStdString(), "Cohorts 6 / 6");
  QTabWidget* tabs = window.GetTabs();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    std::string name = "sample_output_" + tabs->tabText(i).toStdString();
    std::replace(name.begin(), name.end(), ' ', '_');
    Shot(window, name);
  }
}

}  // namespace
