/*
 * Prints a session loaded from the sample dictionary and inspects the report window this opens:
 * visible, no cohorts, one session entry and no questions asked. The test finds the window by
 * searching the application's top-level widgets, once after printing and once after closing.
 */
#include "ui/knReportSessionPrinter.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "report/knReportCohort.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmReportCohort.h"

namespace {

frmReportCohort* ReportWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* report = qobject_cast<frmReportCohort*>(w)) return report;
  return nullptr;
}

// The Session page's Print opens the report window on the session
// parameters alone, asking nothing; the session may go before the window.
TEST(knReportSessionPrinter, ASessionPrintShowsTheSessionParametersOnly) {
  tktest::knScriptedPrompter prompter;
  knRunInputCopy copy;
  auto session = knSessionRun::LoadSession(tktest::DataPath("../../samples/sample.ini"), copy, "test");
  knReportSessionPrinter printer(prompter);
  printer.PrintSession(*session, "Trendknot Session - sample.kns");
  // Destroying the session here means every later read of the report, and the painting for the
  // screenshot, must work from what the window holds itself.
  session.reset();
  frmReportCohort* window = ReportWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Report().Sources().cohort_entries.GetCohortList().empty());
  EXPECT_EQ(window->Report().Sources().session_info.GetSessionInfo().size(), 1u);
  EXPECT_TRUE(prompter.GetAsked().empty());
  window->resize(900, 700);
  QApplication::processEvents();
  tktest::SaveScreenshot(*window, "session_print_report");
  window->close();
  QApplication::processEvents();
  // Hidden windows are still listed among the top-level widgets, so null here means the window was
  // destroyed, not merely hidden by close().
  EXPECT_EQ(ReportWindow(), nullptr);
}

}  // namespace
