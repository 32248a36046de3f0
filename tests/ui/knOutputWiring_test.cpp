// An output frame as the program builds it: the window's commands in the
// frame's Output page, each reaching the real dialog it opens (scripted
// prompter, offscreen), on the bundled sample's output.
#include "ui/knOutputWiring.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/regmodel/TableIntervalEngine.h"
#include "forms/dlgPrintOptions.h"
#include "forms/knCohortDisplayFilter.h"
#include "forms/knDisplayOptionRules.h"
#include "forms/knExportDialogModel.h"
#include "forms/knMainController.h"
#include "forms/knShellContext.h"
#include "report/knReportCohort.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knFakeFrames.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"
#include "ui/frmReportCohort.h"
#include "ui/frmSessionDialogs.h"
#include "ui/knExportDialog.h"
#include "ui/knGraphWindows.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knStartFrame.h"
#include "ui/knTabOptionsPanel.h"

namespace {

namespace fs = std::filesystem;
using M = knExportDialogModel;

// Output frames built as the shell builds them.
class OutputFrameFactory : public knFrameFactory {
 public:
  OutputFrameFactory(knPrompter& prompter, knShellSettings& settings) : prompter_(prompter), settings_(settings) {}
  knFrame* CreateFrame(const knFrameRequest& r) override {
    std::unique_ptr<knDocumentHost> host;
    knOutputHost* output = nullptr;
    if (r.kind == knStartType::OutputFromFile) {
      auto made = std::make_unique<knOutputHost>(r.fileName, false, prompter_);
      output = made.get();
      host = std::move(made);
    }
    auto* frame = new knStartFrame(r, std::move(host), *main, settings_);
    if (output != nullptr) {
      bar = knBuildOutputFrame(*frame, *output, *main, prompter_, knCohortDisplayFilter());
      window = output->GetWindow();
      frames.push_back(frame);
    }
    return frame;
  }
  knMainController* main = nullptr;
  std::vector<knStartFrame*> frames;
  knOutputCommandBar* bar = nullptr;
  knOutputWindow* window = nullptr;

 private:
  knPrompter& prompter_;
  knShellSettings& settings_;
};

class knOutputWiringTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    registerTableIntervalEngine();
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    saved_ = knGetShellContext();
    knShellContext context = saved_;
    context.prompter = &prompter_;
    context.dialogs = nullptr;
    knSetShellContext(context);
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    tktest::WriteFileBytes(PathOf("sample.ini"), tktest::ReadFileBytes(samples + "/sample.ini"));
    output_ = PathOf("sample.kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({PathOf("sample.ini"), "-o", output_, "--quiet", "--threads", "2"}, err), TkRun::kExitOk)
        << err.str();
    factory_ = std::make_unique<OutputFrameFactory>(prompter_, settings_);
    main_ = std::make_unique<knMainController>(prompter_, settings_, *factory_);
    factory_->main = main_.get();
    main_->SetQuit([](int) {});
    ASSERT_TRUE(main_->Constructor(knStartPlan::FromArguments({})));
    main_->OpenTrendknotFile(output_, {});
    ASSERT_EQ(factory_->frames.size(), 1u);
    frame_ = factory_->frames[0];
    frame_->resize(1300, 820);
    frame_->show();
    QApplication::processEvents();
    ASSERT_NE(factory_->bar, nullptr);
    ASSERT_NE(factory_->window, nullptr);
  }
  void TearDown() override {
    for (auto& r : std::vector<knMainController::OpenFile>(main_->GetOpenFilesVector())) delete r.theStartForm;
    main_.reset();
    knSetShellContext(saved_);
    unsetenv("TRENDKNOT_CONFIG_DIR");
    tktest::TempDir::TearDown();
  }
  knOutputCommandBar& Bar() { return *factory_->bar; }
  knOutputWindow& Window() { return *factory_->window; }
  // The modal dialog of type T that the next event loop shows, handed to act.
  template <class T, class F>
  static void WhenShown(F act) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "no " << T::staticMetaObject.className() << " shown";
      act(*dialog);
    });
  }

  std::string output_;
  knShellContext saved_;
  tktest::knScriptedPrompter prompter_;
  tktest::knFakeSettings settings_;
  std::unique_ptr<OutputFrameFactory> factory_;
  std::unique_ptr<knMainController> main_;
  knStartFrame* frame_ = nullptr;
};

// One ribbon row: the window's buttons sit in the frame's Output page, not
// over the window, and the frame adds no buttons of its own there.
TEST_F(knOutputWiringTest, TheCommandsAreTheButtonsOfTheFramesOutputPage) {
  auto* ribbon = qobject_cast<QStackedWidget*>(Bar().parentWidget()->parentWidget());
  ASSERT_NE(ribbon, nullptr);
  EXPECT_EQ(ribbon->currentWidget(), Bar().parentWidget());
  EXPECT_FALSE(Window().isAncestorOf(&Bar()));
  EXPECT_TRUE(Bar().isVisible());
  EXPECT_TRUE(Bar().parentWidget()->findChildren<QToolButton*>().empty());
  for (const std::string& caption : knOutputCommandBar::ButtonCaptions())
    EXPECT_TRUE(Bar().GetButton(caption)->isVisible()) << caption;
  EXPECT_EQ(frame_->GetTitleLabel(), "Trendknot Output - " + output_);
  QApplication::processEvents();
  frame_->grab().save(tktest::ScreenshotPath("output_frame_ribbon"));
}

TEST_F(knOutputWiringTest, OpenAndNewAskTheControllersQuestions) {
  prompter_.AnswerFiles(std::nullopt);
  Bar().GetButton("Open")->click();
  prompter_.AnswerFile(std::nullopt);
  Bar().GetButton("New")->click();
  ASSERT_EQ(prompter_.GetAsked().size(), 2u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Open");
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "New Session");
  EXPECT_EQ(main_->GetOpenFilesVector().size(), 2u);  // the start page and this frame
}

// Export: the export dialog, its job, and the files beside the output.
TEST_F(knOutputWiringTest, ExportWritesTheFiles) {
  Window().GetTabs()->setCurrentIndex(knOutputWindow::kData);
  WhenShown<knExportDialog>([](knExportDialog& dialog) {
    if (!dialog.GetBox(M::BOX_DATA)->isChecked()) dialog.GetBox(M::BOX_DATA)->click();
    if (!dialog.GetBox(M::BOX_APC)->isChecked()) dialog.GetBox(M::BOX_APC)->click();
    dialog.GetOk()->click();
  });
  prompter_.AnswerMessage(knAnswer::Ok);
  Bar().GetButton("Export")->click();
  EXPECT_TRUE(fs::exists(PathOf("sample.Export.Data.txt")));
  EXPECT_TRUE(fs::exists(PathOf("sample.Export.APC.txt")));
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text, "All export files have been created.");
  // The menu's Text... item reaches the same dialog.
  WhenShown<knExportDialog>([](knExportDialog& dialog) { dialog.reject(); });
  Bar().GetAction("&Text...")->trigger();
}

// Print: the print options dialog, then the report window of the cohort in
// view, whose save writes a PDF.
TEST_F(knOutputWiringTest, PrintOfTheSampleWritesAPdfThroughTheReportWindow) {
  WhenShown<dlgPrintOptionsWidget>([](dlgPrintOptionsWidget& dialog) {
    dialog.SectionBox(dlgPrintOptions::SEC_TRENDS)->setChecked(true);
    dialog.PrintClicked();
  });
  Bar().GetButton("Print")->click();
  auto* report = Window().findChild<frmReportCohort*>();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisible());
  EXPECT_TRUE(report->isWindow());
  const auto& entries = report->Report().Sources().cohort_entries.GetCohortList();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Cohort_ID(), Window().GetTree().GetCohortIndex());
  QApplication::processEvents();
  report->grab().save(tktest::ScreenshotPath("output_frame_report_window"));
  const std::string pdf = PathOf("report.pdf");
  prompter_.AnswerFile(pdf);
  ASSERT_TRUE(report->SaveAsPdf());
  const std::string bytes = tktest::ReadFileBytes(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_GT(bytes.size(), 1000u);
  delete report;

  // A cancelled print options dialog opens nothing.
  WhenShown<dlgPrintOptionsWidget>([](dlgPrintOptionsWidget& dialog) { dialog.reject(); });
  Bar().GetAction("Print...")->trigger();
  EXPECT_EQ(Window().findChild<frmReportCohort*>(), nullptr);
}

// All cohorts of the sample (6 results records, under the limit) print one
// entry each; with several models viewed at once Print is refused before
// any dialog, and the menu item follows the view.
TEST_F(knOutputWiringTest, PrintChecksTheViewAndTheChoice) {
  WhenShown<dlgPrintOptionsWidget>([](dlgPrintOptionsWidget& dialog) {
    dialog.AllCohortsButton()->click();
    dialog.PrintClicked();
  });
  Bar().GetButton("Print")->click();
  auto* report = Window().findChild<frmReportCohort*>();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(static_cast<int>(report->Report().Sources().cohort_entries.GetCohortList().size()),
            Window().GetHandler().GetNumCalcData());
  delete report;

  EXPECT_TRUE(Bar().GetAction("Print...")->isEnabled());
  knCohortDisplayFilter multiple = Window().GetFilter();
  multiple.bViewMultipleCohortsSimultaneously = true;
  Window().SetupCohortTree(multiple);
  ASSERT_TRUE(Window().GetFilter().bViewMultipleCohortsSimultaneously);
  EXPECT_FALSE(Bar().GetAction("Print...")->isEnabled());
  EXPECT_FALSE(Bar().GetAction("&Export")->isEnabled());
  prompter_.AnswerMessage(knAnswer::Ok);
  Bar().GetButton("Print")->click();
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_EQ(prompter_.GetAsked().back().text, "Print options not available when viewing multiple models.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Note!");
  EXPECT_EQ(Window().findChild<frmReportCohort*>(), nullptr);
}

// The report window is given the models in view: the checked model as
// trendknots less the minimum, and the window's title.
TEST_F(knOutputWiringTest, TheReportRequestTakesTheCheckedModel) {
  const knReportRequest request = knOutputReportRequest(Window());
  EXPECT_EQ(request.cohort, Window().GetTree().GetCohortIndex());
  const int minKnots = Window().GetHandler().GetSession()->GetInt(knSession::NV_MIN_KNOTS);
  EXPECT_EQ(request.model, Window().GetTree().GetTrendknotIndex() - minKnots);
  EXPECT_EQ(request.comparison, -1);
  EXPECT_EQ(request.title, Window().windowTitle().toStdString());
  EXPECT_FALSE(request.sessionPrint);
}

TEST_F(knOutputWiringTest, DataPointLabelsOpenTheGraphsDialog) {
  Window().GetTabs()->setCurrentIndex(knOutputWindow::kTrends);
  bool shown = false;
  WhenShown<knDataPointLabelsDialog>([&shown](knDataPointLabelsDialog& dialog) {
    shown = true;
    dialog.reject();
  });
  Bar().GetAction("Add Data Point Labels...")->trigger();
  EXPECT_TRUE(shown);
  // The labels go on the graph, which is shown for them.
  EXPECT_EQ(Window().GetTabs()->currentIndex(), knOutputWindow::kGraph);
}

// Redefining a by-variable's format: the format editor on the output's
// session; on OK the tree shows the new label and the output counts as
// changed.
TEST_F(knOutputWiringTest, RedefineByVariableFormatsRelabelsTheTree) {
  QMenu* redefine = nullptr;
  for (QAction* a : Bar().GetMenu()->actions())
    if (a->menu() != nullptr && a->text() == "Redefine By-Variable Formats...") redefine = a->menu();
  ASSERT_NE(redefine, nullptr);
  ASSERT_FALSE(redefine->actions().isEmpty());
  const std::string before = Window().GetTree().Records().at(0).gsText;
  WhenShown<frmFormatEditorWidget>([](frmFormatEditorWidget& dialog) {
    dialog.RowTable()->item(0, 1)->setText("Relabelled");
    dialog.accept();
  });
  redefine->actions()[0]->trigger();
  bool found = false;
  for (const knCohortTreeRecord& r : Window().GetTree().Records())
    found = found || r.gsText.find("Relabelled") != std::string::npos;
  EXPECT_TRUE(found) << "first node was " << before;
  auto* host = dynamic_cast<knOutputHost*>(frame_->GetHost());
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->NeedsToSave());
}

// Under the automatic scale the graph options hold no axis range: the
// panel shows the axes the graph was drawn with, and Apply accepts them.
TEST_F(knOutputWiringTest, TheGraphPanelShowsTheDrawnAxesAndApplyAcceptsThem) {
  Window().GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
  QApplication::processEvents();
  knTabOptionsPanel& panel = *Window().GetOptionsPanel();
  ASSERT_EQ(panel.GetShownGroup(), knTabOptionsPanelModel::kGraph);
  ASSERT_TRUE(Window().GetGraphView()->HasGraph());
  const knChart& chart = Window().GetGraphView()->GetChart();
  EXPECT_LT(chart.axisY.minimum, chart.axisY.maximum);
  EXPECT_LT(chart.axisX.minimum, chart.axisX.maximum);
  EXPECT_EQ(panel.GetAxisBox(0)->text().toStdString(), knNumberText(chart.axisX.minimum));
  EXPECT_EQ(panel.GetAxisBox(1)->text().toStdString(), knNumberText(chart.axisX.maximum));
  EXPECT_EQ(panel.GetAxisBox(3)->text().toStdString(), knNumberText(chart.axisY.minimum));
  EXPECT_EQ(panel.GetAxisBox(4)->text().toStdString(), knNumberText(chart.axisY.maximum));
  EXPECT_EQ(panel.GetAxisBox(5)->text().toStdString(), knNumberText(chart.axisY.interval));
  EXPECT_TRUE(panel.GetAutoY()->isChecked());
  panel.OnOptionsArrowClick();
  QApplication::processEvents();
  frame_->grab().save(tktest::ScreenshotPath("output_frame_graph_panel"));
  // No warning (the scripted prompter fails on an unexpected message).
  EXPECT_TRUE(panel.OnOptionsApplyClick());
  EXPECT_TRUE(prompter_.GetAsked().empty());
  // Another cohort draws other axes, and the boxes follow.
  Window().SelectCohort(1);
  Window().RefreshTabs();
  QApplication::processEvents();
  EXPECT_EQ(panel.GetAxisBox(4)->text().toStdString(),
            knNumberText(Window().GetGraphView()->GetChart().axisY.maximum));
}

// The close question names the window by its title, not by the frame's
// label.
TEST_F(knOutputWiringTest, TheCloseQuestionNamesTheOutputWindowsTitle) {
  const std::string run = PathOf("run.tmp");
  fs::copy_file(output_, run);
  knOutputHost host(run, true, prompter_);
  ASSERT_EQ(host.GetOutputTitle().rfind("Trendknot Output - ", 0), 0u);
  prompter_.AnswerMessage(knAnswer::Cancel);
  EXPECT_FALSE(host.CloseAttempt());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text,
            "\"" + host.GetOutputTitle() + "\" has not been saved.  Would you like to save before closing?");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Confirm");
}

}  // namespace
