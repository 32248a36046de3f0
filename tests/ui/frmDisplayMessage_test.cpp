// The output save's job window: a cancel leaves the old file as it was, a
// close during the save is refused, a finished save ends with OK.
#include "ui/frmDisplayMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <sstream>
#include <thread>

#include "core/knProgressTracker.h"
#include "results/knCalcHandler.h"
#include "results/knOutputRewrite.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "tools/TkRun.h"

namespace {

class frmDisplayMessageTest : public tktest::TempDir {
 protected:
  std::string RunSample() {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string ini = PathOf("sample.ini");
    tktest::WriteFileBytes(ini, tktest::ReadFileBytes(samples + "/sample.ini"));
    const std::string out = PathOf("old.kno");
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "2"}, err), TkRun::kExitOk) << err.str();
    return out;
  }
  static void Wait(frmDisplayMessage& w) {
    QElapsedTimer timer;
    timer.start();
    while (!w.IsFinished() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  tktest::knScriptedPrompter prompter_;
};

TEST_F(frmDisplayMessageTest, CancelledSaveKeepsTheOldFile) {
  const std::string old = RunSample();
  const std::string before = tktest::ReadFileBytes(old);
  knCalcHandler handler(old.c_str(), nullptr);
  frmDisplayMessage w("Saving Output", "Saving Output to File.  Please wait...", prompter_);
  w.show();
  w.StartJob([&](knProgressTracker* tracker) {
    tracker->SetIsCancelled(true);  // the user's cancel, before the rewrite is done
    knOutputReWrite(handler, tracker, old);
  });
  Wait(w);
  EXPECT_FALSE(w.Succeeded());
  EXPECT_EQ(w.ProcessText(), "KNO Save Cancelled by User!");
  EXPECT_EQ(w.ButtonText(), "Close");
  EXPECT_EQ(tktest::ReadFileBytes(old), before);
  tktest::SaveScreenshot(w, "frmDisplayMessage_cancelled");
}

TEST_F(frmDisplayMessageTest, CloseDuringTheSaveIsRefusedAndCancels) {
  frmDisplayMessage w("Saving Output", "Saving Output to File.  Please wait...", prompter_);
  w.show();
  w.StartJob([](knProgressTracker* tracker) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!tracker->GetIsCancelled() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  Wait(w);
  EXPECT_EQ(w.ProcessText(), "KNO Save Cancelled by User!");
  EXPECT_TRUE(w.close());
}

TEST_F(frmDisplayMessageTest, FinishedSaveEndsWithOkAndErrorsAreReported) {
  const std::string old = RunSample();
  knCalcHandler handler(old.c_str(), nullptr);
  const std::string copy = PathOf("new.kno");
  frmDisplayMessage ok("Saving Output", "Saving Output to File.  Please wait...", prompter_);
  EXPECT_TRUE(ok.RunJob([&](knProgressTracker* tracker) { knOutputReWrite(handler, tracker, copy); }));
  EXPECT_EQ(ok.result(), QDialog::Accepted);
  EXPECT_FALSE(tktest::ReadFileBytes(copy).empty());

  frmDisplayMessage failed("Saving Output", "Saving Output to File.  Please wait...", prompter_);
  prompter_.AnswerMessage(knAnswer::Ok);
  failed.show();
  failed.StartJob([&](knProgressTracker* tracker) { knOutputReWrite(handler, tracker, PathOf("no/such/dir/x.kno")); });
  Wait(failed);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.ProcessText(), "Abnormal Termination!");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Trendknot");
}

}  // namespace
