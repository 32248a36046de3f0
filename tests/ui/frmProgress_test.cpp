// The run job window offscreen: a real run of a small data file, cancel,
// refused close, the rows of the running cohorts.
#include "ui/frmProgress.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "core/knMultiProgressTracker.h"
#include "forms/frmSession.h"
#include "forms/frmSessionFixture.h"
#include "forms/frmSessionText.h"
#include "session/knSession.h"
#include "support/OutputDumpText.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"

namespace {

using tktest::Dump;

// Each test writes its own data file into the temporary directory, opens it in a session form and
// runs the job in a progress window. The handlers record what the window reports, so a test can
// check it after the window has closed.
class frmProgressTest : public tktest::TempDir {
 protected:
  // d.csv: two cohorts over 12 years, Year independent, Rate given, Sex a
  // by-variable.
  frmSession& Open(int threads = 2, int cohorts = 2) {
    std::string text = "Sex,Year,Rate,SE\n";
    for (int c = 1; c <= cohorts; ++c) {
      for (int y = 0; y < 12; ++y) {
        // The rate rises by 0.4 a year to 2.4 above the base at y = 6, then falls by 0.3 a year,
        // with a repeatable scatter of 0 to 0.2. For c = 1 and y = 8 it is 11 + 1.8 + 0.1 = 12.9.
        const double rate = 10.0 + c + (y < 6 ? 0.4 * y : 2.4 - 0.3 * (y - 6)) + 0.05 * ((y * 7 + c) % 5);
        text += std::to_string(c) + "," + std::to_string(2000 + y) + "," + std::to_string(rate) + ",0.3\n";
      }
    }
    data_ = PathOf("d.csv");
    tktest::WriteFileBytes(data_, text);
    // An EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(tkforms::OpenYearRate(form_, prompter_, data_, frmSessionPreferences()));
    frmSessionControls& c = form_->Controls();
    // At most one knot and 99 permutations keep the run short.
    c.minKnots.text = "0";
    c.maxKnots.text = "1";
    c.permutations.text = "99";
    c.ciEmpiricalQuantile.checked = false;
    c.ciParametric.checked = true;
    form_->SetMaxKNSet(true);
    form_->UpdateSession();
    // Set on the session after UpdateSession, so no update from the controls follows it.
    form_->GetSession().SetNumCores(static_cast<int16_t>(threads));
    return *form_;
  }

  // The handlers capture the fixture, so the window must not outlive it. Tests hold the window in
  // a local variable, which is destroyed first.
  std::unique_ptr<frmProgress> Window(bool suppress = false) {
    auto w = std::make_unique<frmProgress>(prompter_, suppress);
    w->SetTimerInterval(20);
    w->SetSessionFileName(PathOf("d.kns"));
    w->SetSessionRunInfo("d.csv", "d.csv", 1);
    w->SetOutputHandler([this](const std::string& output, const std::string& session) {
      output_ = output;
      sessionName_ = session;
    });
    w->SetClosedHandler([this] { ++closed_; });
    return w;
  }

  // Keeps waiting until the job is completed, and gives false when the limit of 60000 ms runs out.
  static bool WaitFor(frmProgress& w) { return tktest::WaitFor([&w] { return w.IsCompleted(); }, 60000); }

  // Declared before the form, so it is destroyed after it.
  tktest::knScriptedPrompter prompter_;
  std::unique_ptr<frmSession> form_;
  std::string data_;
  std::string output_;
  std::string sessionName_;
  int closed_ = 0;
};

TEST_F(frmProgressTest, RunOpensItsOutputAndMatchesTheCommandLineRunner) {
  frmSession& form = Open();
  auto w = Window();
  EXPECT_EQ(w->CaptionText(), "Trendknot Progress - d.csv -  Job-1");
  EXPECT_EQ(w->ProcessText(), "Validating cohort data... Please wait...");
  w->show();
  w->StartJob(form.GetSession());
  ASSERT_TRUE(WaitFor(*w));
  ASSERT_FALSE(output_.empty());
  EXPECT_TRUE(frmSessionText::FileExists(output_));
  // The output file may be read and written by its owner only; any further permission bit fails
  // the check.
  EXPECT_EQ(std::filesystem::status(output_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(sessionName_, PathOf("d.kns"));
  // After a successful run the window closes by itself and reports it once.
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->RowCount(), 2);

  // The same session through tk-run gives the same results.
  const std::string kns = PathOf("same.kns");
  form.GetSession().Write(kns.c_str());
  const std::string kno = PathOf("same.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({kns, "-o", kno, "--quiet", "--threads", "2"}, err), TkRun::kExitOk) << err.str();
  EXPECT_EQ(Dump(output_), Dump(kno));
  // The window leaves the output file in place, so the test removes it.
  std::filesystem::remove(output_);
}

TEST_F(frmProgressTest, CancelDuringValidationAndRefusedClose) {
  frmSession& form = Open();
  auto w = Window();
  w->show();
  w->StartJob(form.GetSession());
  // Closing while the job works is refused and becomes a cancel.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  ASSERT_TRUE(WaitFor(*w));
  EXPECT_EQ(w->CurrentStepText(), "Job Cancelled by User!");
  EXPECT_EQ(w->ProcessText(), "");  // said once, not twice
  EXPECT_EQ(w->VisibleRowCount(), 0);
  EXPECT_EQ(w->ButtonText(), "Close");
  EXPECT_TRUE(output_.empty());
  EXPECT_EQ(w->GetJob()->GetOutcome(), knRunJob::Outcome::Cancelled);
  // A cancelled job may have no output name yet; if it has one, the file must not exist.
  EXPECT_TRUE(w->GetJob()->GetOutputFileName().empty() ||
              !frmSessionText::FileExists(w->GetJob()->GetOutputFileName()));
  tktest::SaveScreenshot(*w, "frmProgress_cancelled");
  // The cancelled window stays open until it is closed, so the handler has not been called yet.
  EXPECT_EQ(closed_, 0);
  // After "Close" the window closes.
  EXPECT_TRUE(w->close());
  EXPECT_EQ(closed_, 1);
}

TEST_F(frmProgressTest, OneRowPerRunningCohort) {
  frmSession& form = Open(8, 1);
  auto w = Window();
  // Replaces the handler set in Window(), so the output file is deleted as soon as it is reported.
  w->SetOutputHandler([](const std::string& output, const std::string&) { std::filesystem::remove(output); });
  w->show();
  w->StartJob(form.GetSession());
  ASSERT_TRUE(WaitFor(*w));
  // There is one row per thread, not per cohort: eight threads and one cohort give eight rows.
  ASSERT_EQ(w->RowCount(), 8);
  // A cohort halfway through shows one row; the others stay hidden.
  knMultiProgressTracker& tracker = w->GetJob()->GetTracker();
  ASSERT_NE(tracker.GetCohortProgress(0), nullptr);
  // The job has ended, so nothing else moves this position. Tick() refreshes the rows at once,
  // without waiting for the timer.
  tracker.GetCohortProgress(0)->SetPosition(50);
  w->Tick();
  EXPECT_EQ(w->VisibleRowCount(), 1);
  EXPECT_EQ(w->RowLabel(0), "Cohort 1");
  tktest::SaveScreenshot(*w, "frmProgress_one_row");
  // A cohort at 100 counts as finished, and its row is hidden again.
  tracker.GetCohortProgress(0)->SetPosition(100);
  w->Tick();
  EXPECT_EQ(w->VisibleRowCount(), 0);
}

}  // namespace
