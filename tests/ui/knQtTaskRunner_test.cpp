// The job windows' task runner on Qt: the end on the interface thread, the
// progress timer while the work runs, cancel, and an exception of the work
// that reaches the window as a message instead of ending the program.
#include "ui/knQtTaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/knProgressTracker.h"
#include "support/knEventLoop.h"
#include "support/knScriptedPrompter.h"
#include "ui/frmDisplayMessage.h"
#include "ui/knWorkerJobDialog.h"

namespace {

using namespace std::chrono_literals;

bool OnInterfaceThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(knQtTaskRunnerThreads, TheTimerShowsProgressAndTheEndComesOnTheInterfaceThread) {
  knQtTaskRunner runner(10);
  std::atomic<int> ticks{0};
  bool ticksOnInterface = true;
  runner.SetProgress([&] {
    ticksOnInterface = ticksOnInterface && OnInterfaceThread();
    ++ticks;
  });
  bool ended = false, endedOnInterface = false;
  std::atomic<bool> workOnWorker{false};
  // The work lasts until the timer has shown its progress three times.
  runner.Start(
      [&] {
        workOnWorker = !OnInterfaceThread();
        while (ticks.load() < 3 && !runner.IsCancelled()) std::this_thread::sleep_for(1ms);
      },
      [&] {
        ended = true;
        endedOnInterface = OnInterfaceThread();
      });
  ASSERT_TRUE(tktest::WaitFor([&] { return ended; }, 30000));
  EXPECT_TRUE(workOnWorker);
  EXPECT_TRUE(endedOnInterface);
  EXPECT_TRUE(ticksOnInterface);
  EXPECT_GE(ticks.load(), 3);
  EXPECT_FALSE(runner.IsRunning());
  EXPECT_FALSE(runner.IsCancelled());
  // The timer stops with the work.
  const int after = ticks.load();
  tktest::WaitFor([] { return false; }, 60);
  EXPECT_EQ(ticks.load(), after);
}

TEST(knQtTaskRunnerThreads, CancelStopsTheWorkAndSetsTheTrackersFlag) {
  knProgressTracker tracker;
  knQtTaskRunner runner(1000);
  runner.SetOnCancel([&] { tracker.SetIsCancelled(true); });
  bool ended = false;
  std::atomic<bool> running{false};
  runner.Start(
      [&] {
        running = true;
        while (!tracker.GetIsCancelled()) std::this_thread::sleep_for(1ms);
      },
      [&] { ended = true; });
  ASSERT_TRUE(tktest::WaitFor([&] { return running.load(); }, 30000));
  EXPECT_TRUE(runner.IsRunning());
  runner.Cancel();
  ASSERT_TRUE(tktest::WaitFor([&] { return ended; }, 30000));
  EXPECT_TRUE(runner.IsCancelled());
  EXPECT_TRUE(runner.CancelFlag().load());
  EXPECT_FALSE(runner.Failed());
}

// A runner that goes before its end was handed over calls nothing after.
TEST(knQtTaskRunnerThreads, NoEndAfterTheRunnerIsGone) {
  bool ended = false;
  {
    knQtTaskRunner runner(1000);
    runner.Start([] {}, [&] { ended = true; });
    runner.Join();
  }
  tktest::WaitFor([] { return false; }, 50);
  EXPECT_FALSE(ended);
}

// What the work throws reaches the end, on the interface thread, as the
// task's error; the program goes on.
TEST(knQtTaskRunnerThreads, AnExceptionOfTheWorkReachesTheEndAsItsError) {
  knQtTaskRunner runner(1000);
  bool ended = false;
  std::string error;
  bool failed = false;
  runner.Start([] { throw std::runtime_error("no memory"); },
               [&] {
                 ended = true;
                 failed = runner.Failed() && OnInterfaceThread();
                 error = runner.ErrorText();
               });
  ASSERT_TRUE(tktest::WaitFor([&] { return ended; }, 30000));
  EXPECT_TRUE(failed);
  EXPECT_EQ(error, "no memory");
  EXPECT_TRUE(runner.IsCancelled());
}

// Anything the job throws, also what is no exception class, ends it as a
// failed job with its message. (Not a "Threads" test: the modal windows
// start Qt's own pooled threads, whose races inside Qt the thread checker
// reports.)
TEST(knQtTaskRunnerTest, AnExceptionOfTheJobReachesTheWindowAsAMessage) {
  tktest::knScriptedPrompter prompter;
  prompter.AnswerMessage(knAnswer::Ok);
  frmDisplayMessage window(frmDisplayMessage::Job::Save, &prompter);
  std::string shown;
  window.SetOnJobEnded([&] {
    shown = window.GetProcessLabel()->text().toStdString();
    QTimer::singleShot(0, &window, [&] { window.GetCancelButton()->click(); });
  });
  EXPECT_EQ(window.Run([](knProgressTracker*) { throw 42; }), frmDisplayMessage::Outcome::Failed);
  EXPECT_EQ(shown, frmDisplayMessage::kAbnormal);
  EXPECT_EQ(window.GetErrorText(), "Unknown error.");
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "Unknown error.");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Error");

  // The session window's job window: the error in place of the finish hook.
  knProgressTracker tracker;
  bool hookCalled = false;
  knWorkerJobDialog dialog("Reading", "Reading the file...", tracker, [] { throw std::runtime_error("no memory"); },
                           [&](knWorkerJobDialog&) { hookCalled = true; });
  dialog.show();
  ASSERT_TRUE(tktest::WaitFor([&] { return dialog.CancelButton()->text() == "Close"; }, 30000));
  EXPECT_EQ(dialog.ProcessText()->text().toStdString(), "Abnormal Termination!\nno memory");
  EXPECT_FALSE(hookCalled);
  EXPECT_FALSE(dialog.IsWorking());
  EXPECT_TRUE(tracker.GetIsCancelled());
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
