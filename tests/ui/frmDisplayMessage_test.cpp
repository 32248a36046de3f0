/*
 * Drives the job window through its endings: done, cancelled and failed. Run starts the job on
 * another thread and keeps the event loop going until the window closes, so timers set up before
 * the call act as the user. The window and the job share the progress tracker: the job writes its
 * text and position there and polls the cancel flag. A job that is cancelled or fails leaves the
 * window open, so those tests register a callback beforehand that closes it; without one Run would
 * not return.
 */
#include "ui/frmDisplayMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/KnException.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

using Job = frmDisplayMessage::Job;
using Outcome = frmDisplayMessage::Outcome;

// A job that reports its progress and runs until it is cancelled.
void UntilCancelled(knProgressTracker* tracker) {
  // Sets a position of 40 and then polls the flag every 2 ms. It has no other way to end, so a
  // test using it must cancel.
  tracker->SetRange(0, 100);
  tracker->SetPosition(40);
  while (!tracker->GetIsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(frmDisplayMessageTest, AFinishedJobClosesTheWindow) {
  frmDisplayMessage window(Job::Save, nullptr);
  EXPECT_EQ(window.windowTitle().toStdString(), "Saving Output");
  EXPECT_EQ(window.GetProcessLabel()->text().toStdString(), "Saving Output to File.  Please wait...");
  EXPECT_EQ(window.GetCancelButton()->text().toStdString(), "&Cancel");
  // Atomic because the job's thread writes it and the test's thread reads it.
  std::atomic<bool> ranOnWorker{false};
  const std::thread::id ui = std::this_thread::get_id();
  EXPECT_EQ(window.Run([&](knProgressTracker* tracker) {
    ranOnWorker = std::this_thread::get_id() != ui;
    tracker->SetPosition(100);
  }),
            Outcome::Done);
  EXPECT_TRUE(ranOnWorker);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.IsJobRunning());
}

// Cancel asks the job to stop; the window then says so and waits for Close.
TEST(frmDisplayMessageTest, CancelShowsTheCancelledTextAndWaitsForClose) {
  for (const Job job : {Job::Save, Job::Load}) {
    frmDisplayMessage window(job, nullptr);
    std::string shown, button;
    // The starting values are the opposite of what is expected, so the test also fails if the
    // callback never runs.
    bool barEnabled = true;
    int barValue = 0;
    // The texts are copied here, while the window is still open and shows the result.
    window.SetOnJobEnded([&] {
      shown = window.GetProcessLabel()->text().toStdString();
      button = window.GetCancelButton()->text().toStdString();
      barEnabled = window.GetProgressBar()->isEnabled();
      barValue = window.GetProgressBar()->value();
      // The click is posted to the event loop, so it comes after this callback has returned. The
      // same button now reads "Close" and ends Run.
      QTimer::singleShot(0, &window, [&] { window.GetCancelButton()->click(); });
    });
    // This first click comes while the job is still running, so it cancels instead of closing.
    QTimer::singleShot(50, &window, [&] {
      tktest::SaveScreenshot(window, job == Job::Save ? "job_window_saving" : "job_window_loading");
      window.GetCancelButton()->click();
    });
    EXPECT_EQ(window.Run(UntilCancelled), Outcome::Cancelled);
    EXPECT_EQ(shown, job == Job::Save ? "KNO Save Cancelled by User!" : "KNO Load Cancelled by User!");
    EXPECT_EQ(button, "Close");
    EXPECT_FALSE(barEnabled);
    // The bar is filled at the end, although the job stopped at 40.
    EXPECT_EQ(barValue, 100);
  }
}

// Closing the window while the job runs does not close it: it cancels the
// job, and the window stays until Close.
TEST(frmDisplayMessageTest, ClosingDuringTheJobIsACancel) {
  frmDisplayMessage window(Job::Save, nullptr);
  bool visibleAfterClose = false;
  QTimer::singleShot(30, &window, [&] {
    window.close();
    visibleAfterClose = window.isVisible();
  });
  // The second close() comes after the job has ended and is accepted, unlike the one above.
  window.SetOnJobEnded([&] { QTimer::singleShot(0, &window, [&] { window.close(); }); });
  EXPECT_EQ(window.Run(UntilCancelled), Outcome::Cancelled);
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_TRUE(window.GetTracker().GetIsCancelled());
  EXPECT_FALSE(window.isVisible());
}

// An error of the job ends it abnormally and is shown.
TEST(frmDisplayMessageTest, AFailedJobShowsAbnormalTerminationAndTheError) {
  tktest::knScriptedPrompter prompter;
  // The window reports the error through the prompter, so the answer is queued before the run.
  prompter.AnswerMessage(knAnswer::Ok);
  frmDisplayMessage window(Job::Save, &prompter);
  std::string shown;
  window.SetOnJobEnded([&] {
    shown = window.GetProcessLabel()->text().toStdString();
    QTimer::singleShot(0, &window, [&] { window.GetCancelButton()->click(); });
  });
  // The exception is thrown on the job's thread, where leaving it uncaught would end the program.
  // It has to come back as an outcome and a text.
  EXPECT_EQ(window.Run([](knProgressTracker*) { KnException::Generate("The disk is full.", "Error"); }),
            Outcome::Failed);
  EXPECT_EQ(shown, "Abnormal Termination!");
  EXPECT_EQ(window.GetErrorText(), "The disk is full.");
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "The disk is full.");
}

// The timer shows the tracker's text and position.
TEST(frmDisplayMessageTest, TheTimerShowsTheTrackersTextAndPosition) {
  frmDisplayMessage window(Job::Load, nullptr);
  std::string text;
  int value = -1;
  // The delay gives the window's own timer time to tick before the label and bar are read. The job
  // is then ended through the tracker, not the button.
  QTimer::singleShot(1300, &window, [&] {
    text = window.GetProcessLabel()->text().toStdString();
    value = window.GetProgressBar()->value();
    window.GetTracker().SetIsCancelled(true);
  });
  window.SetOnJobEnded([&] { QTimer::singleShot(0, &window, [&] { window.GetCancelButton()->click(); }); });
  window.Run([](knProgressTracker* tracker) {
    tracker->SetProcessText("Reading cohort 7 of 20...");
    tracker->SetRange(0, 20);
    tracker->SetPosition(7);
    while (!tracker->GetIsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  EXPECT_EQ(text, "Reading cohort 7 of 20...");
  // The bar shows the position within the job's range of 0 to 20, not a percentage, which would be
  // 35.
  EXPECT_EQ(value, 7);
}

}  // namespace
