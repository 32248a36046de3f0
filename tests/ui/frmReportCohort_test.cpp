/*
 * Drives the report viewer and the print options dialog over one sample run, with the questions
 * answered from a script. The run is made once for the suite, and each test opens its output
 * through its own knCalcHandler, which goes to the window together with a request and the
 * prompter. Answers are queued before the call that asks for them; GetAsked() and IsScriptDone()
 * then tell what was asked and whether the script was used up. The shell context and the
 * configuration variable belong to the whole process, so they are set before each test and undone
 * after it. A modal options dialog is reached by a timer queued before it opens.
 */
#include "ui/frmReportCohort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "forms/dlgPrintOptions.h"
#include "forms/knShellContext.h"
#include "report/ReportSampleRuns.h"
#include "report/knReportCohort.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

using tktest::knScriptedPrompter;

class frmReportCohortTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The sample is run once and shared, so tests should treat its output as read-only. s_sample
    // is the path that each test's handler opens.
    s_runs = new tktest::ReportSampleRuns();
    s_sample = s_runs->Run("sample", "");
  }
  static void TearDownTestSuite() { delete s_runs; }
  void SetUp() override {
    // The print dialog reads its graph size from the settings: a private one.
    setenv("TRENDKNOT_CONFIG_DIR", (s_runs->Dir() + "/config").c_str(), 1);
    // The old context is saved before it is changed, and the change is made on a copy, so TearDown
    // can put back exactly what was there.
    saved_ = knGetShellContext();
    knShellContext context = saved_;
    // The context now points into this fixture. It has to be restored before the fixture is
    // destroyed, or later code would be left with a dangling prompter.
    context.prompter = &prompter_;
    context.dialogs = nullptr;
    knSetShellContext(context);
    handler_ = std::make_unique<knCalcHandler>(s_sample.c_str(), nullptr);
  }
  void TearDown() override {
    knSetShellContext(saved_);
    unsetenv("TRENDKNOT_CONFIG_DIR");
  }

  static tktest::ReportSampleRuns* s_runs;
  static std::string s_sample;
  knShellContext saved_;
  knScriptedPrompter prompter_;
  // Declared after the prompter and so destroyed before it.
  std::unique_ptr<knCalcHandler> handler_;
};
tktest::ReportSampleRuns* frmReportCohortTest::s_runs = nullptr;
std::string frmReportCohortTest::s_sample;

TEST_F(frmReportCohortTest, PreviewsAndSavesTheReport) {
  knPrintOptions options;
  options.SetCohortToPrint(knPrintOptions::AllCohorts);
  options.SetModelToPrint(knPrintOptions::BestFitModel);
  options.SetPrintSessionParams(true);
  options.SetPrintTrends(true);
  knReportRequest request;
  frmReportCohort window(options, *handler_, request, prompter_);
  EXPECT_EQ(window.windowTitle(), "Report Viewer");
  window.show();
  // Loading follows from showing the window, so events are processed before IsLoaded() is asked.
  // The assertion guards the later reads of the report and its preview.
  QApplication::processEvents();
  ASSERT_TRUE(window.IsLoaded());
  EXPECT_EQ(window.Report().Sources().cohort_entries.GetCohortList().size(), 6u);
  window.Preview()->setCurrentPage(2);
  QApplication::processEvents();
  EXPECT_GT(window.Preview()->pageCount(), 6);
  // The preview's own count must agree with the count the window reports.
  EXPECT_EQ(window.Preview()->pageCount(), window.PageCount());
  tktest::SaveScreenshot(window.grab(), "report_viewer");
  window.resize(1100, 800);
  window.Preview()->fitToWidth();
  QApplication::processEvents();
  tktest::SaveScreenshot(window.grab(), "report_viewer_wide");

  // Save as PDF: the name through the prompter; cancelling writes nothing.
  const std::string pdf = s_runs->Dir() + "/viewer.pdf";
  // An empty answer stands for a cancelled file question, and SaveAsPdf() then returns false. The
  // next answer gives a name, and the same call succeeds.
  prompter_.AnswerFile(std::nullopt);
  EXPECT_FALSE(window.SaveAsPdf());
  prompter_.AnswerFile(pdf);
  EXPECT_TRUE(window.SaveAsPdf());
  // The first five bytes are the signature of a PDF file, which proves that a real document was
  // written and not just an empty file.
  EXPECT_EQ(tktest::ReadFileBytes(pdf).substr(0, 5), "%PDF-");
  // A folder that does not exist: the error is shown, nothing is written.
  prompter_.AnswerMessage(knAnswer::Ok);
  // With the path passed in, no file name is asked for, so the one queued message answer is
  // enough.
  EXPECT_FALSE(window.SaveAsPdf(s_runs->Dir() + "/missing/viewer.pdf"));
  ASSERT_FALSE(prompter_.GetAsked().empty());
  EXPECT_NE(prompter_.GetAsked().back().text.find("No file was written under that name."), std::string::npos);
  EXPECT_TRUE(prompter_.IsScriptDone());
}

// Page Setup and Print ask through the prompter: a page set up shows in the
// preview and goes to the printer; a print writes every page; a cancelled
// question changes nothing.
TEST_F(frmReportCohortTest, PrintAndPageSetupAskThroughThePrompter) {
  knPrintOptions options;
  options.SetPrintSessionParams(true);
  knReportRequest request;
  frmReportCohort window(options, *handler_, request, prompter_);
  window.show();
  QApplication::processEvents();
  ASSERT_TRUE(window.IsLoaded());
  ASSERT_EQ(window.Preview()->orientation(), QPageLayout::Landscape);

  // The callback gets the printer being set up, and its return value plays the user's choice:
  // false is Cancel, true is OK.
  prompter_.AnswerPrinter([](QPrinter&) { return false; });  // cancelled
  window.PageSetup();
  EXPECT_EQ(window.Preview()->orientation(), QPageLayout::Landscape);
  // The callback returns what setPageOrientation() returns, so a refused orientation would count
  // as a cancel and fail the check below.
  prompter_.AnswerPrinter([](QPrinter& printer) { return printer.setPageOrientation(QPageLayout::Portrait); });
  window.PageSetup();
  QApplication::processEvents();
  EXPECT_EQ(window.Preview()->orientation(), QPageLayout::Portrait);

  const std::string pdf = s_runs->Dir() + "/printed.pdf";
  // A file left by an earlier run would defeat the check that a cancelled print writes nothing.
  std::remove(pdf.c_str());
  // Starts as the opposite of the expected value, so Portrait below proves both that the callback
  // ran and that the page setup reached the printer.
  QPageLayout::Orientation printed = QPageLayout::Landscape;
  prompter_.AnswerPrinter([&](QPrinter&) { return false; });
  window.PrintReport();
  EXPECT_FALSE(std::ifstream(pdf).good());
  prompter_.AnswerPrinter([&](QPrinter& printer) {
    printed = printer.pageLayout().orientation();
    // Sending the output to a PDF file lets the print run without a printer and leaves something
    // to inspect.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  window.PrintReport();
  EXPECT_EQ(printed, QPageLayout::Portrait);
  EXPECT_EQ(tktest::ReadFileBytes(pdf).substr(0, 5), "%PDF-");
  // Two page setups and then two prints, so index 0 is the first page setup and index 3 the last
  // print.
  ASSERT_EQ(prompter_.GetAsked().size(), 4u);
  EXPECT_EQ(prompter_.GetAsked()[0].kind, "page setup");
  EXPECT_EQ(prompter_.GetAsked()[3].kind, "print");
  EXPECT_TRUE(prompter_.IsScriptDone());
  tktest::SaveScreenshot(window.grab(), "report_viewer_portrait");
}

// Regression: processing errors were swallowed and an incomplete report was
// shown without a word; now the error is shown and nothing is previewed.
TEST_F(frmReportCohortTest, AnErrorWhileBuildingIsShown) {
  knPrintOptions options;
  knReportRequest request;
  request.cohort = 99;  // not in the output
  prompter_.AnswerMessage(knAnswer::Ok);
  frmReportCohort window(options, *handler_, request, prompter_);
  // Load() is called directly, without showing the window, so the message asked for below comes
  // from this one call.
  EXPECT_FALSE(window.Load());
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_NE(prompter_.GetAsked()[0].text.find("frmReportCohort_Load"), std::string::npos)
      << prompter_.GetAsked()[0].text;
  EXPECT_FALSE(window.IsLoaded());
}

TEST_F(frmReportCohortTest, PrintOptionsDialogBindsItsModel) {
  knPrintOptions options;
  dlgPrintOptions model(options, *handler_->GetSession(), {});
  // Edits in the widget reach the model at once, as the checks after each setChecked() show. The
  // options are read only after PrintClicked().
  dlgPrintOptionsWidget dialog(model, prompter_);
  EXPECT_EQ(dialog.windowTitle(), "Print Options");
  EXPECT_EQ(dialog.WidthEdit()->text(), "2100");
  EXPECT_FALSE(dialog.WidthEdit()->isEnabled());
  EXPECT_EQ(dialog.WidthEdit()->accessibleName(), "High resolution graph width pixels");
  EXPECT_FALSE(dialog.SectionBox(dlgPrintOptions::SEC_COMPARISON)->isEnabled());
  dialog.AllCohortsButton()->setChecked(true);
  EXPECT_TRUE(model.allCohorts);
  // Choosing all cohorts also settles the choice of models; nothing here sets it directly.
  EXPECT_EQ(model.models, dlgPrintOptions::MODELS_FINAL);
  dialog.SectionBox(dlgPrintOptions::SEC_DATA)->setChecked(true);
  EXPECT_TRUE(model.checked[dlgPrintOptions::SEC_DATA]);
  tktest::SaveScreenshot(dialog, "print_options");
  dialog.PrintClicked();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(options.GetCohortSelection(), knPrintOptions::AllCohorts);
  EXPECT_TRUE(options.PrintData());
}

TEST_F(frmReportCohortTest, OpenReportWindowForASessionPrintAsksNothing) {
  knReportRequest request;
  request.sessionPrint = true;
  request.title = "Session 1";
  // The caller owns the returned window and has to delete it.
  frmReportCohort* window = OpenReportWindow(*handler_, request, prompter_);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // A session print carries the session's information but no cohort entries, and it opens without
  // asking for options.
  EXPECT_TRUE(window->Report().Sources().cohort_entries.GetCohortList().empty());
  EXPECT_EQ(window->Report().Sources().session_info.GetSessionInfo().size(), 1u);
  EXPECT_TRUE(prompter_.GetAsked().empty());
  delete window;
}

// The print options are asked first; "&Print" with no cohort in view is
// refused by the caller's check.
TEST_F(frmReportCohortTest, OpenReportWindowChecksTheCohortInView) {
  knReportRequest request;
  request.cohort = -1;
  // OpenReportWindow() blocks in the modal options dialog, so the click is queued first and finds
  // the dialog as the active modal widget.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<dlgPrintOptionsWidget*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->PrintClicked();
  });
  prompter_.AnswerMessage(knAnswer::Ok);
  // A refused print returns null, so there is no window to delete in this half of the test.
  EXPECT_EQ(OpenReportWindow(*handler_, request, prompter_), nullptr);
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].text, "There is no currently selected Cohort for printing.");
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Warning!");

  // The same request is used again, now with a cohort in view; the report then holds that one
  // cohort and no other.
  request.cohort = 2;
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<dlgPrintOptionsWidget*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The trends section is ticked so that the report collects the APC items checked below.
    dialog->SectionBox(dlgPrintOptions::SEC_TRENDS)->setChecked(true);
    dialog->PrintClicked();
  });
  frmReportCohort* window = OpenReportWindow(*handler_, request, prompter_);
  ASSERT_NE(window, nullptr);
  const auto& entries = window->Report().Sources().cohort_entries.GetCohortList();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Cohort_ID(), 2);
  EXPECT_FALSE(window->Report().Sources().apc.GetTrendAPCItems().empty());
  delete window;
}

}  // namespace
