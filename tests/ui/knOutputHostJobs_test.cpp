#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QWidget>

#include <sstream>
#include <string>
#include <vector>

#include "forms/knCohortDisplayFilter.h"
#include "results/knCalcHandler.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"

namespace {

// Records the title of every job window shown.
class JobWindowSpy : public QObject {
 public:
  JobWindowSpy() { qApp->installEventFilter(this); }
  ~JobWindowSpy() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == "frmDisplayMessage")
      titles.push_back(static_cast<QWidget*>(object)->windowTitle().toStdString());
    return false;
  }
  std::vector<std::string> titles;
};

class knOutputHostJobsTest : public tktest::TempDir {
 protected:
  std::string RunSample(const std::string& name) { return tktest::RunSample(dir_, name); }
  std::string WriteCohorts(int n) { return tktest::RunCohorts(dir_, n); }
  tktest::knScriptedPrompter prompter_;
};

// The windows of run outputs are numbered in the order they are opened
// since the program started; a window opened from a file shows its path.
// (This binary holds the only hosts of run outputs, so the count starts at 1.)
TEST_F(knOutputHostJobsTest, RunOutputWindowsAreNumberedFromOne) {
  const std::string saved = RunSample("saved.kno");
  knOutputHost first(RunSample("run1.tmp"), true, prompter_);
  knOutputHost fromFile(saved, false, prompter_);
  knOutputHost second(RunSample("run2.tmp"), true, prompter_);
  EXPECT_EQ(first.GetOutputTitle(), "Trendknot Output - 1");
  EXPECT_EQ(second.GetOutputTitle(), "Trendknot Output - 2");
  EXPECT_EQ(fromFile.GetOutputTitle(), saved);
  QWidget parent;
  knOutputWindow* window = second.CreateWindow(knCohortDisplayFilter(), &parent);
  EXPECT_EQ(window->windowTitle().toStdString(), "Trendknot Output - 2");
  EXPECT_EQ(window->GetTabs()->tabText(0).toStdString(), "Graph");
}

// 51 combinations: the cohorts of the file are read and the output is saved
// on the job window; 50 need none.
TEST_F(knOutputHostJobsTest, LargeOutputsOpenAndSaveOnTheJobWindow) {
  for (const int n : {50, 51}) {
    SCOPED_TRACE(n);
    const std::string path = WriteCohorts(n);
    JobWindowSpy spy;
    knOutputHost host(path, false, prompter_);
    ASSERT_TRUE(host.PrepareCohorts(nullptr));
    QWidget parent;
    knOutputWindow* window = host.CreateWindow(knCohortDisplayFilter(), &parent);
    EXPECT_EQ(window->GetTree().GetCohortCount(), n);
    const std::string copy = PathOf("copy" + std::to_string(n) + ".kno");
    prompter_.AnswerFile(copy);
    ASSERT_TRUE(host.SaveAs());
    EXPECT_EQ(host.GetTitle(), copy);
    EXPECT_EQ(window->windowTitle().toStdString(), copy);
    knCalcHandler reread(copy.c_str(), nullptr);
    EXPECT_EQ(reread.GetNumBaseCohorts(), n);
    if (n > 50) {
      EXPECT_EQ(spy.titles, (std::vector<std::string>{"Opening File", "Saving Output"}));
    } else {
      EXPECT_TRUE(spy.titles.empty());
    }
  }
}

}  // namespace
