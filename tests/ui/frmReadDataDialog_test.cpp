// The input job window: the whole-file check on a worker behind it, its
// progress, its cancel (the window stays with "Close"), and a failed job.
#include "ui/frmReadDataDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

#include "core/KnException.h"
#include "forms/frmReadData.h"
#include "support/knScreenshot.h"

namespace {

void Shot(QWidget& window, const char* name) { tktest::SaveScreenshot(window, name); }

// Waits (processing events) until done() or half a minute has passed.
template <class Done>
bool WaitFor(Done done) {
  // The limit turns a condition that never comes true into a false return instead of a hung test
  // run.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 30000) {
    // The scripted callback blocks the dialog's own event loop while it waits, so the events have
    // to be handled here or the widgets under test would never change.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The condition is tried once more after the loop, so one that came true during the last sleep
  // still counts after the time is up.
  return done();
}

TEST(frmReadDataDialogTest, ShowsTheProgressAndStaysAfterACancel) {
  // The work reads "a large file": it stands at 40 % until the user cancels.
  frmReadData job(frmReadData::kVerifyCaption, frmReadData::kVerifyMessage, [](knProgressTracker& tracker) {
    tracker.SetPosition(40);
    while (!tracker.GetIsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  frmReadDataDialog dialog(job);
  EXPECT_EQ(dialog.windowTitle(), "Verify Input File");
  EXPECT_EQ(dialog.ProcessText()->text(), "Reading Input File....");
  EXPECT_EQ(dialog.CancelButton()->text(), "&Cancel");
  bool sawProgress = false;
  bool ended = false;
  // The timer is queued before exec() and fires inside its modal loop. The locals captured by
  // reference stay alive because exec() returns before the test body ends.
  QTimer::singleShot(0, &dialog, [&] {
    sawProgress = WaitFor([&] { return dialog.ProgressBar()->value() == 40; });
    Shot(dialog, "frmReadData_verifyRunning");
    dialog.CancelButton()->click();
    // The first click only asks the worker to stop. The caption turning to "Close" shows that the
    // job has ended, and the second click then closes the window and lets exec() return.
    ended = WaitFor([&] { return dialog.CancelButton()->text() == "Close"; });
    Shot(dialog, "frmReadData_verifyCancelled");
    dialog.CancelButton()->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_TRUE(sawProgress);
  ASSERT_TRUE(ended);
  EXPECT_EQ(job.GetResult(), frmReadData::Result::Cancelled);
  EXPECT_EQ(dialog.ProcessText()->text(), "KNO Load Cancelled by User!");
  EXPECT_FALSE(dialog.ProgressBar()->isEnabled());
  // The bar ends at 100 although the job itself never reported more than 40.
  EXPECT_EQ(dialog.ProgressBar()->value(), 100);
}

TEST(frmReadDataDialogTest, DoneClosesAtOnceAndAFailureKeepsItsError) {
  frmReadData done("Verify Input File", "Reading Input File....",
                   [](knProgressTracker& tracker) { tracker.SetPosition(100); });
  frmReadDataDialog first(done);
  // No timer is needed here: a job that finishes normally closes its window without a click.
  EXPECT_EQ(first.exec(), QDialog::Accepted);
  EXPECT_EQ(done.GetResult(), frmReadData::Result::Done);

  frmReadData failed("Verify Input File", "Reading Input File....", [](knProgressTracker&) {
    // The exception is thrown inside the job's work, and exec() still returns normally. It is kept
    // by the job and read back through GetException() below.
    KnException::Generate("Too few data columns in Input Data File.", "VerifyDelayRateCalc()");
  });
  frmReadDataDialog second(failed);
  QTimer::singleShot(0, &second, [&] {
    WaitFor([&] { return second.CancelButton()->text() == "Close"; });
    Shot(second, "frmReadData_verifyFailed");
    second.CancelButton()->click();
  });
  EXPECT_EQ(second.exec(), QDialog::Rejected);
  EXPECT_EQ(failed.GetResult(), frmReadData::Result::Failed);
  EXPECT_EQ(second.ProcessText()->text(), "Abnormal Termination!");
  ASSERT_NE(failed.GetException(), nullptr);
  EXPECT_STREQ(failed.GetException()->GetErrorMessage(), "Too few data columns in Input Data File.");
  // The work named only VerifyDelayRateCalc() as its place, so finding frmReadData in the path
  // shows that the job added its own step.
  EXPECT_NE(std::string(failed.GetException()->GetCallpath()).find("frmReadData"), std::string::npos);
}

}  // namespace
