// Every command of a document frame's ribbon pages is reachable from the
// keyboard: Tab from the tab row goes through the page's buttons before the
// document; the arrow keys choose the tabs; the captions' mnemonics and the
// designed shortcuts run their commands.
#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "forms/knStartupDialogs.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knFakeDownloader.h"
#include "support/knKeyboard.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "support/knShellFrames.h"
#include "ui/frmSessionWidget.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knStartFrame.h"

namespace {

using tktest::Press;

std::string NameOf(const QWidget* w) {
  if (w == nullptr) return "(none)";
  std::string name = w->metaObject()->className();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) name += " \"" + b->text().toStdString() + "\"";
  return name;
}

// The buttons a user can press on the page shown, left to right.
std::vector<QAbstractButton*> ButtonsOf(QWidget* page) {
  std::vector<QAbstractButton*> buttons;
  for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(page) && b->isEnabled()) buttons.push_back(b);
  std::sort(buttons.begin(), buttons.end(), [page](QWidget* a, QWidget* b) {
    return a->mapTo(page, QPoint(0, 0)).x() < b->mapTo(page, QPoint(0, 0)).x();
  });
  return buttons;
}

class knKeyboardReachTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    knRegistry::SetFolders(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()));
    output_ = tktest::RunSample(dir_, "sample.kno");
    shell_ = std::make_unique<knShellApplication>();
    shell_->SetStartupPresenter(&presenter_);
    shell_->SetPrompter(&prompter_);
    ASSERT_TRUE(shell_->Start(knStartPlan::FromArguments({}), nullptr));
    // Help opens the site's topic pages, so each help key shows its topic.
    downloader_.SetNetworkAvailable(true);
    knGetShellContext().downloader = &downloader_;
    knGetShellContext().siteAddress = "http://127.0.0.1:9";
  }
  void TearDown() override {
    if (shell_) {
      // Nothing is kept: each session's save question is answered No.
      for (const auto& r : std::vector<knMainController::OpenFile>(Main().GetOpenFilesVector())) {
        if (r.theStartForm->GetStartType() == knStartType::SessionFromFile) prompter_.AnswerMessage(knAnswer::No);
        r.theStartForm->Close();
      }
      EXPECT_TRUE(tktest::WaitFor([this] { return Main().GetOpenFilesVector().empty(); }, 20000));
      // The quit the last close posted; the frames are deleted in the loop.
      QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
      QApplication::exec();
      shell_.reset();
    }
    knGetShellContext().downloader = nullptr;
    knRegistry::SetFolders(KnString(""), KnString(""));
    unsetenv("TRENDKNOT_CONFIG_DIR");
    tktest::TempDir::TearDown();
  }
  knMainController& Main() { return shell_->GetController(); }
  knStartFrame* Frame(knStartType kind) { return tktest::FrameOf(Main(), kind); }
  knStartFrame* Open(const std::string& file, knStartType kind) {
    Main().OpenTrendknotFile(file, {});
    knStartFrame* frame = Frame(kind);
    if (frame != nullptr) {
      frame->resize(1300, 860);
      EXPECT_TRUE(tktest::Activate(frame));
    }
    return frame;
  }
  // Whether the last page opened is the help page of topic.
  bool OpenedHelp(int topic) const {
    if (prompter_.GetOpenedUrls().empty()) return false;
    const std::string& url = prompter_.GetOpenedUrls().back();
    const std::string page = knSite::HelpTopicPath(topic);
    return !page.empty() && url.size() >= page.size() && url.compare(url.size() - page.size(), page.size(), page) == 0;
  }
  // Checks, on every ribbon page, that Tab goes from the tab row through
  // the page's buttons in order (before any control of the document), and
  // that the arrow keys on the tab row choose each tab.
  void CheckRibbonPages(knStartFrame& frame) {
    auto* tabs = frame.findChild<QTabBar*>("ribbonTabs");
    auto* pages = frame.findChild<QStackedWidget*>("ribbonPages");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(pages, nullptr);
    tabs->setFocus();
    for (const int tab : {knStartFrameModel::TabMain, knStartFrameModel::TabView, knStartFrameModel::TabHelp,
                          knStartFrameModel::TabSampleSessions}) {
      SCOPED_TRACE("tab " + tabs->tabText(tab).toStdString());
      ASSERT_EQ(QApplication::focusWidget(), tabs);
      EXPECT_EQ(frame.GetModel().GetCurrentTab(), tab);
      const std::vector<QAbstractButton*> buttons = ButtonsOf(pages->currentWidget());
      ASSERT_FALSE(buttons.empty());
      const std::vector<QWidget*> path = tktest::TabPath();
      for (size_t i = 0; i < buttons.size(); ++i) {
        ASSERT_LT(i + 1, path.size()) << NameOf(buttons[i]) << " is never reached";
        EXPECT_EQ(path[i + 1], buttons[i]) << "Tab " << i + 1 << " from the tabs reaches " << NameOf(path[i + 1])
                                           << ", not " << NameOf(buttons[i]);
      }
      Press(Qt::Key_Right);
    }
    // Back to the frame's own page.
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Left);
    EXPECT_EQ(frame.GetModel().GetCurrentTab(), knStartFrameModel::TabMain);
  }

  std::string output_;
  tktest::knScriptedPrompter prompter_;
  tktest::knFakeDownloader downloader_;
  tktest::QuietPresenter presenter_;
  std::unique_ptr<knShellApplication> shell_;
};

TEST_F(knKeyboardReachTest, TabReachesEveryRibbonButtonOfEachFrameKind) {
  knStartFrame* start = Frame(knStartType::StartPage);
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(tktest::Activate(start));
  {
    SCOPED_TRACE("start page");
    CheckRibbonPages(*start);
  }
  knStartFrame* session = Open(PathOf("sample.kno.ini"), knStartType::SessionFromFile);
  ASSERT_NE(session, nullptr);
  {
    SCOPED_TRACE("session frame");
    CheckRibbonPages(*session);
  }
  knStartFrame* output = Open(output_, knStartType::OutputFromFile);
  ASSERT_NE(output, nullptr);
  {
    SCOPED_TRACE("output frame");
    CheckRibbonPages(*output);
    // The Output page holds the output window's commands in their order.
    std::vector<std::string> captions;
    for (QAbstractButton* b : ButtonsOf(output->findChild<QStackedWidget*>("ribbonPages")->currentWidget()))
      captions.push_back(b->text().toStdString());
    EXPECT_EQ(captions, knOutputCommandBar::ButtonCaptions());
  }
}

TEST_F(knKeyboardReachTest, TabLeavesTheTablesOfTheDocuments) {
  // A table of many cells keeps no Tab: the controls after it are reached.
  knStartFrame* session = Open(PathOf("sample.kno.ini"), knStartType::SessionFromFile);
  ASSERT_NE(session, nullptr);
  auto* widget = session->findChild<frmSessionWidget*>();
  ASSERT_NE(widget, nullptr);
  widget->Preview()->setFocus();
  const std::vector<QWidget*> fromPreview = tktest::TabPath();
  ASSERT_GE(fromPreview.size(), 2u);
  EXPECT_FALSE(widget->isAncestorOf(fromPreview[1]) && qobject_cast<QTableWidget*>(fromPreview[1]) == widget->Preview())
      << NameOf(fromPreview[1]);
  EXPECT_NE(std::find(fromPreview.begin(), fromPreview.end(), session->findChild<QTabBar*>("ribbonTabs")),
            fromPreview.end());

  knStartFrame* output = Open(output_, knStartType::OutputFromFile);
  ASSERT_NE(output, nullptr);
  knOutputWindow* window = dynamic_cast<knOutputHost*>(output->GetHost())->GetWindow();
  window->GetTabs()->setCurrentIndex(knOutputWindow::kData);
  QApplication::processEvents();
  QTableWidget* grid = nullptr;
  for (QTableWidget* t : window->GetTabs()->currentWidget()->findChildren<QTableWidget*>())
    if (t->isVisibleTo(window) && t->rowCount() > 10) grid = t;
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  const std::vector<QWidget*> fromGrid = tktest::TabPath();
  EXPECT_LT(std::count(fromGrid.begin(), fromGrid.end(), grid), 2);
  EXPECT_NE(std::find(fromGrid.begin(), fromGrid.end(), output->findChild<QTabBar*>("ribbonTabs")), fromGrid.end());
}

TEST_F(knKeyboardReachTest, TheFilePanelAndItsOptionsPageByKeys) {
  knStartFrame* session = Open(PathOf("sample.kno.ini"), knStartType::SessionFromFile);
  ASSERT_NE(session, nullptr);
  auto* tabs = session->findChild<QTabBar*>("ribbonTabs");
  tabs->setFocus();
  Press(Qt::Key_Left);
  ASSERT_EQ(session->GetModel().GetCurrentTab(), knStartFrameModel::TabFile);
  // Every command of the backstage panel is on the Tab path.
  std::vector<QAbstractButton*> commands;
  QPushButton* options = nullptr;
  for (QPushButton* b : session->findChildren<QPushButton*>())
    if (b->isVisibleTo(session) && b->isEnabled() && b->parentWidget()->objectName() == "backstage") {
      commands.push_back(b);
      if (b->text() == "Options") options = b;
    }
  ASSERT_GE(commands.size(), 7u);
  ASSERT_NE(options, nullptr);
  const std::vector<QWidget*> path = tktest::TabPath();
  options->setFocus();
  session->grab().save(tktest::ScreenshotPath("keyboard_file_panel"));
  for (QAbstractButton* b : commands)
    EXPECT_NE(std::find(path.begin(), path.end(), b), path.end()) << NameOf(b) << " is never reached";
  auto* recent = session->findChild<QListWidget*>("recentFiles");
  ASSERT_NE(recent, nullptr);
  EXPECT_NE(std::find(path.begin(), path.end(), recent), path.end());

  // The Options page: its designed mnemonics; Alt+C closes it unchanged.
  ASSERT_TRUE(tktest::PressButton(options));
  QPushButton* close = nullptr;
  for (QPushButton* b : session->findChildren<QPushButton*>())
    if (b->isVisibleTo(session) && b->parentWidget()->objectName() != "backstage") {
      EXPECT_FALSE(tktest::Mnemonic(b->text()).empty()) << NameOf(b);
      if (b->text() == "&Close") close = b;
    }
  ASSERT_NE(close, nullptr);
  session->grab().save(tktest::ScreenshotPath("keyboard_options_page"));
  // F1 over the Options page opens its own topic.
  Press(Qt::Key_F1);
  EXPECT_TRUE(OpenedHelp(26));
  // A mnemonic clicks its button as a short animation.
  Press(Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(tktest::WaitFor([&] { return !close->isVisibleTo(session); }, 5000));
  EXPECT_TRUE(prompter_.GetAsked().empty());
  // Back to the Session page from the tab row.
  tabs->setFocus();
  Press(Qt::Key_Right);
  EXPECT_EQ(session->GetModel().GetCurrentTab(), knStartFrameModel::TabMain);
  EXPECT_TRUE(session->findChild<QStackedWidget*>("ribbonPages")->isVisible());
}

TEST_F(knKeyboardReachTest, TheSessionWindowsPagesByKeys) {
  knStartFrame* session = Open(PathOf("sample.kno.ini"), knStartType::SessionFromFile);
  ASSERT_NE(session, nullptr);
  auto* widget = session->findChild<frmSessionWidget*>();
  ASSERT_NE(widget, nullptr);
  for (const int page : {1, 2, 0}) {
    QPushButton* button = nullptr;
    for (QPushButton* b : widget->findChildren<QPushButton*>())
      if (b->isCheckable() && b->text() == (page == 0   ? "Input File"
                                            : page == 1 ? "Method And Parameters"
                                                        : "Advanced Analysis Tools"))
        button = b;
    ASSERT_TRUE(tktest::PressButton(button)) << page;
    EXPECT_EQ(widget->CurrentPage(), page);
  }
}

TEST_F(knKeyboardReachTest, TheDesignedShortcutsRunTheirCommands) {
  knStartFrame* start = Frame(knStartType::StartPage);
  ASSERT_TRUE(tktest::Activate(start));
  Press(Qt::Key_F1);
  EXPECT_TRUE(OpenedHelp(11));

  knStartFrame* output = Open(output_, knStartType::OutputFromFile);
  ASSERT_NE(output, nullptr);
  knOutputWindow* window = dynamic_cast<knOutputHost*>(output->GetHost())->GetWindow();
  window->GetTreeWidget()->setFocus();
  // F1 in the window: the topic of the tab shown; on the ribbon: the frame's.
  for (const int tab : {knOutputWindow::kGraph, knOutputWindow::kTrends}) {
    window->GetTabs()->setCurrentIndex(tab);
    Press(Qt::Key_F1);
    EXPECT_TRUE(OpenedHelp(15 + tab));
  }
  output->findChild<knOutputCommandBar*>()->GetButton("Export")->setFocus();
  Press(Qt::Key_F1);
  EXPECT_TRUE(OpenedHelp(11));

  // Ctrl+F shows and hides the filter panel; Ctrl+Page Down and Up step
  // through the models.
  window->GetTreeWidget()->setFocus();
  EXPECT_FALSE(window->IsFilterPanelShown());
  Press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(window->IsFilterPanelShown());
  Press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(window->IsFilterPanelShown());
  window->GetTreeWidget()->setFocus();
  Press(Qt::Key_PageDown, Qt::ControlModifier);
  const int first = window->GetTree().FirstChecked();
  Press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_NE(window->GetTree().FirstChecked(), first);
  Press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(window->GetTree().FirstChecked(), first);
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
