/*
 * Starts the whole shell application as the program does and checks what happens around a start:
 * batch timer, times-run counter, recent files, start-up dialogs, prompter and update check. The
 * fixture sends the settings to a folder of its own, so several shells started one after another
 * in a test see the same stored values. A recording presenter takes the place of the modal
 * start-up dialogs, except in the test of the real widgets. Closing the last frame posts a quit,
 * which a test has to process, and in places clear, before it goes on.
 */
#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "core/KnDebugSink.h"
#include "forms/knBatchExecution.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "support/knFakeDownloader.h"
#include "forms/knStartPlan.h"
#include "forms/knStartupDialogs.h"
#include "session/knNameTables.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knEventLoop.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/knNoticeWidgets.h"
#include "ui/knOutputHost.h"
#include "ui/knSmallDialogWidgets.h"

namespace {

// Records the start-up dialogs instead of showing them.
class RecordingPresenter : public knStartupPresenter {
 public:
  void ShowSplash() override { shown.push_back("splash"); }
  void ShowDefaultFontNotice(const std::string&, const std::string&) override { shown.push_back("font"); }
  void ShowTips() override { shown.push_back("tips"); }
  void ShowWelcome() override {
    shown.push_back("welcome");
    // The hook runs while the welcome is being shown, so a test can read what is stored at that
    // very moment.
    if (onWelcome) onWelcome();
  }
  bool ShowNewFeatures() override {
    shown.push_back("new features");
    return false;
  }
  void ShowUpdate(const knUpdateInfo& info) override { shown.push_back("update " + info.version); }
  std::vector<std::string> shown;
  std::function<void()> onWelcome;
};

class knShellApplicationTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run side by side apart. Both registry
  // folders are the same one, and it lives as long as the fixture, so settings survive from one
  // shell to the next within a test.
  knShellApplicationTest() {
    folder = std::filesystem::temp_directory_path() / ("knShellApplication." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    knRegistry::SetFolders(KnString(folder.c_str()), KnString(folder.c_str()));
  }
  ~knShellApplicationTest() override {
    // The batch flag is set through a free function and is not a member of the shell, so it is
    // cleared here in case a test ends while a batch is under way.
    SetMultiSessionExecuteInProgress(false);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  RecordingPresenter recorder;
};

// The batch timer used to tick every millisecond for the life of the program.
TEST_F(knShellApplicationTest, TheBatchTimerRunsOnlyWhileABatchIsInProgress) {
  {
    // The block ends the first shell before the second one is made, so the two do not overlap.
    knShellApplication shell;
    shell.SetStartupPresenter(&recorder);
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    EXPECT_FALSE(shell.IsBatchTimerRunning());
    ASSERT_EQ(shell.GetController().GetOpenFilesVector().size(), 1u);
    shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
    QApplication::processEvents();
    EXPECT_EQ(shell.GetExitCode(), 0);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Start is told to use it. The file holds one blank line, so the batch has no
  // session to run and its frame closes by itself.
  std::ofstream(folder / "empty.txt") << "\n";
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({"-f", (folder / "empty.txt").string()}), nullptr));
  EXPECT_TRUE(shell.IsBatchTimerRunning());
  EXPECT_TRUE(tktest::WaitFor([&] { return shell.GetController().GetOpenFilesVector().empty(); }, 10000, 10));
  EXPECT_FALSE(shell.IsBatchTimerRunning());
  EXPECT_EQ(shell.GetExitCode(), 0);
  QApplication::processEvents();  // the quit posted by the last close
}

// The times-run counter is stored before a welcome dialog shows; with none
// due, only once the first frame is shown.
TEST_F(knShellApplicationTest, TheCounterIsStoredBeforeAWelcomeAndAfterTheFirstFrameOtherwise) {
  // With 0 stored, the welcome is due and must already find 1, as must the first frame. With 99
  // stored, there is no welcome, so atWelcome keeps its -1, the first frame still finds 99, and
  // 100 is read after the shell has gone.
  struct Case {
    int before;
    int storedAtWelcome;  // -1: no welcome dialog
    int storedAtFrame;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{99, -1, 99}}) {
    SCOPED_TRACE(c.before);
    {
      knRegistry registry;
      registry.SetTimesRun(c.before);
      registry.SetNagOption(NAG_NEW_FEATURES, false);
    }
    int atWelcome = -1;
    int atFrame = -1;
    recorder.onWelcome = [&] { atWelcome = knRegistry().GetTimesRun(); };
    // The debug text announces the first frame, and the counter is read at that point. rfind with
    // position 0 matches only at the start of the text.
    KnDebugSinkSetCapture([&](const std::string& text) {
      if (text.rfind("Frame shown:", 0) == 0) atFrame = knRegistry().GetTimesRun();
    });
    {
      knShellApplication shell;
      shell.SetStartupPresenter(&recorder);
      ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
      shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
      QApplication::processEvents();
    }
    // The capture refers to atFrame, a local of this turn of the loop, so it is removed before
    // that variable goes out of scope.
    KnDebugSinkSetCapture({});
    EXPECT_EQ(atWelcome, c.storedAtWelcome);
    EXPECT_EQ(atFrame, c.storedAtFrame);
    EXPECT_EQ(knRegistry().GetTimesRun(), c.before + 1);
  }
}

TEST_F(knShellApplicationTest, RecentFilesLiveInThePreferencesWithTheirCase) {
  // The capitals and the space in the name would show any folding of case or splitting on the way
  // through the settings.
  const std::string file = (folder / "Mixed Case.KNS").string();
  {
    knShellApplication shell;
    shell.SetStartupPresenter(&recorder);
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    shell.GetController().UpdateMRUList(file);
    shell.GetController().SaveMRUList();
    shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
    QApplication::processEvents();
  }
  knRegistry registry;
  EXPECT_EQ(registry.GetNumMRUs(), 1);
  KnString stored;
  registry.GetMRUFile(0, stored);
  EXPECT_EQ(std::string(stored.GetCString()), file);
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  EXPECT_EQ(shell.GetController().GetMRUFiles(), std::vector<std::string>{file});
  // Two shells have been started in this folder, so the counter is 2. The registry object was made
  // before the second start and still sees its count.
  EXPECT_EQ(registry.GetTimesRun(), 2);
  shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
  QApplication::processEvents();
}

// The program's prompter hands every question to the one in use whole: a
// question with its own button texts keeps them, and the printer question
// reaches it too (a batch-aware prompter that passed them on as plain
// Yes/No messages showed "Yes"/"No" where "Do Not Close" is designed).
TEST_F(knShellApplicationTest, QuestionsWithTheirOwnButtonsReachThePrompterWhole) {
  // Overrides the two questions under test and notes them in a list of its own. The base class's
  // record then stays empty unless a question arrives by another route, which the last line of the
  // test checks.
  struct ButtonsPrompter : tktest::knScriptedPrompter {
    knAnswer AskYesNo(const std::string& text, const std::string&, const std::string& yesText,
                      const std::string& noText, knIcon) override {
      asked.push_back(text + "|" + yesText + "|" + noText);
      return knAnswer::No;
    }
    bool AskPrinter(QPrinter&, bool bPrint) override {
      asked.push_back(bPrint ? "print" : "page setup");
      return true;
    }
    std::vector<std::string> asked;
  } prompter;
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  shell.SetPrompter(&prompter);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  knPrompter& program = shell.GetController().GetPrompter();
  EXPECT_EQ(program.AskYesNo("Close?", "Warning!", "Yes", "Do Not Close", knIcon::Warning), knAnswer::No);
  QPrinter printer;
  EXPECT_TRUE(program.AskPrinter(printer, true));
  EXPECT_EQ(prompter.asked, (std::vector<std::string>{"Close?|Yes|Do Not Close", "print"}));
  EXPECT_TRUE(prompter.GetAsked().empty());
}

// The close question names the session's file (the frame's record did not
// exist yet when its window was made: the question said "Unnamed File").
TEST_F(knShellApplicationTest, TheCloseQuestionNamesTheSessionsFile) {
  const std::string samples = tktest::DataPath("../../samples");
  for (const char* name : {"sample.ini", "sample.txt"})
    std::filesystem::copy_file(samples + "/" + name, folder / name);
  // The session is opened from a copy in the test's folder, so the path expected in the question
  // is known and the shared samples are left alone.
  const std::string ini = (folder / "sample.ini").string();
  tktest::knScriptedPrompter prompter;
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  shell.SetPrompter(&prompter);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  knMainController& main = shell.GetController();
  main.OpenTrendknotFile(ini, {});
  knFrame* frame = nullptr;
  // The frame is looked up by its start type, so the test does not depend on its place in the
  // list.
  for (const auto& r : main.GetOpenFilesVector())
    if (r.theStartForm->GetStartType() == knStartType::SessionFromFile) frame = r.theStartForm;
  ASSERT_NE(frame, nullptr);
  // No edit is needed: a session opened from this ini file already counts as unsaved, and without
  // that the close would ask nothing.
  ASSERT_TRUE(frame->GetHost()->NeedsToSave());
  // Cancel keeps the frame open, so the same frame can be closed again below with No.
  prompter.AnswerMessage(knAnswer::Cancel);
  frame->Close();
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text,
            "Session \"" + ini + "\" has not been saved. Would you like to save the changes?");
  prompter.AnswerMessage(knAnswer::No);
  // Closing a frame takes its record out of the controller's vector, so the loop walks over a
  // copy.
  for (const auto& r : std::vector<knMainController::OpenFile>(main.GetOpenFilesVector())) r.theStartForm->Close();
  QApplication::processEvents();
}

// A run's output frame is named by the session's file name (without its
// folder), and its Save As proposes that name with ".kno"; an output of an
// unsaved session (named by its data file) proposes none.
TEST_F(knShellApplicationTest, ARunsOutputIsNamedAfterItsSession) {
  // The sample is run once, and each case below opens a fresh copy of its output.
  const std::string out = tktest::RunSample(folder.string(), "sample.kno");
  tktest::knScriptedPrompter prompter;
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  shell.SetPrompter(&prompter);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  knMainController& main = shell.GetController();
  struct Case {
    std::string session;  // what the session frame passes
    std::string label;    // the frame's title label, less its index
    std::string proposed;
  };
  const std::string kns = (folder / "study.kns").string();
  const std::string data = (folder / "sample.txt").string();
  for (const Case& c : {Case{kns, "study.kns", (folder / "study.kno").string()}, Case{data, "sample.txt", ""}}) {
    SCOPED_TRACE(c.session);
    // The run's temporary output goes with its frame.
    const std::string run = (folder / "run.kno").string();
    std::filesystem::copy_file(out, run, std::filesystem::copy_options::overwrite_existing);
    knFrame* frame = main.OpenRunOutput(run, c.session, {});
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitleLabel(),
              "Trendknot - " + c.label + " - Output " + std::to_string(frame->GetOpenFileIndex()));
    auto* host = dynamic_cast<knOutputHost*>(frame->GetHost());
    ASSERT_NE(host, nullptr);
    // No file means that the file dialog was cancelled. SaveAs then returns false, but the request
    // has been recorded with the name it proposed, which is what the test wants to see.
    prompter.AnswerFile(std::nullopt);
    EXPECT_FALSE(host->GetSaver().SaveAs());
    ASSERT_FALSE(prompter.GetAsked().empty());
    EXPECT_EQ(prompter.GetAsked().back().kind, "save");
    EXPECT_EQ(prompter.GetAsked().back().file.fileName, c.proposed);
    prompter.AnswerMessage(knAnswer::No);
    frame->Close();
    QApplication::processEvents();
  }
  for (const auto& r : std::vector<knMainController::OpenFile>(main.GetOpenFilesVector())) r.theStartForm->Close();
  QApplication::processEvents();
}

// The font notice depends on the fonts of the machine, so the expected list asks the same function
// about the resolved family instead of assuming an answer. An empty font name leaves the notice
// out whatever the machine has.
std::vector<std::string> FreshStartDialogs(const std::string& splash, const std::string& font,
                                           const std::string& tips, const std::string& welcome) {
  std::vector<std::string> shown{splash};
  if (!font.empty() && IsDefaultFontNoticeNeeded(knResolvedFontFamily(kProgramFontFamily), kProgramFontFamily, true))
    shown.push_back(font);
  shown.push_back(tips);
  shown.push_back(welcome);
  return shown;
}

// The quit a closed last frame posts marks the thread's event loops to end
// at once, which would end every later modal dialog too; the application's
// own loop clears the mark when it ends.
void ClearQuit() {
  // The exit has to come from inside the loop: called before exec, it would find no loop to end.
  // The zero timer fires as soon as exec runs.
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  QApplication::exec();
}

// The order matters: Close posts the quit, processEvents delivers it, and ClearQuit then removes
// the mark it left. Clearing first would leave the quit still to come.
void CloseFirstFrame(knShellApplication& shell) {
  shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
  QApplication::processEvents();
  ClearQuit();
}

TEST_F(knShellApplicationTest, AFreshStartShowsItsDialogsABatchNoneButStillCounts) {
  {
    knShellApplication shell;
    shell.SetStartupPresenter(&recorder);
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    EXPECT_EQ(recorder.shown, FreshStartDialogs("splash", "font", "tips", "welcome"));
    CloseFirstFrame(shell);
  }
  knRegistry registry;
  EXPECT_EQ(registry.GetTimesRun(), 1);
  recorder.shown.clear();
  std::ofstream(folder / "empty.txt") << "\n";
  knShellApplication shell;
  shell.SetStartupPresenter(&recorder);
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({"-f", (folder / "empty.txt").string()}), nullptr));
  EXPECT_TRUE(recorder.shown.empty());
  EXPECT_EQ(registry.GetTimesRun(), 2);
  // Lets the empty batch finish and close its frame before the shell is destroyed.
  tktest::WaitFor([&] { return shell.GetController().GetOpenFilesVector().empty(); }, 10000, 10);
}

// The program's own dialogs, each modal: closed as they come.
TEST_F(knShellApplicationTest, TheStartupWidgetsAreModalAndWhatsNewStoresItsBox) {
  std::vector<std::string> seen;
  QPixmap welcome;
  bool tickBox = false;
  // Start blocks in the event loop of each modal dialog, and this timer goes on firing there. It
  // notes the dialog's class name and rejects it, so Start carries on to the next one. Without it
  // the first dialog would wait for a user.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    seen.push_back(modal->metaObject()->className());
    if (auto* dialog = qobject_cast<knWelcomeDialog*>(modal)) welcome = dialog->grab();
    if (auto* features = qobject_cast<knNewFeaturesDialog*>(modal); features != nullptr && tickBox) {
      for (QCheckBox* box : features->findChildren<QCheckBox*>()) box->setChecked(true);
    }
    qobject_cast<QDialog*>(modal)->reject();
  });
  // A quit mark left by an earlier test would end the modal dialogs at once, before the timer had
  // seen them.
  ClearQuit();
  closer.start();
  {
    knShellApplication shell;
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    // Without notice dialogs in the context the font notice shows nothing.
    EXPECT_EQ(seen, FreshStartDialogs("knSplashScreen", knGetShellContext().dialogs != nullptr ? "knNagWarningDialog" : "",
                                      "knTipsDialog", "knWelcomeDialog"));
    // For a person to look at: the welcome dialog over the start page.
    auto* frame = dynamic_cast<QWidget*>(shell.GetController().GetOpenFilesVector()[0].theStartForm);
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(welcome.isNull());
    QPixmap picture = frame->grab();
    QPainter painter(&picture);
    const QRect at((picture.width() - welcome.width()) / 2, (picture.height() - welcome.height()) / 2, welcome.width(),
                   welcome.height());
    painter.drawPixmap(at.topLeft(), welcome);
    painter.setPen(Qt::darkGray);
    // The frame line lies just outside the welcome picture. For a picture 400 wide at x = 100,
    // which covers 100 to 499, the one-pixel lines fall on 99 and 500.
    painter.drawRect(at.adjusted(-1, -1, 0, 0));
    // The painter is ended before the pixmap is saved, as a pixmap should not be used elsewhere
    // while it is being painted on.
    painter.end();
    tktest::SaveScreenshot(picture, "start_page_with_welcome");
    CloseFirstFrame(shell);
  }
  // The fifth start: what's new instead; a ticked box turns switch 7 off.
  knRegistry registry;
  registry.SetTimesRun(4);
  registry.SetNagOption(NAG_SPLASHSCREEN, false);
  registry.SetNagOption(NAG_KN_TIPS, false);
  registry.SetNagOption(NAG_DEFAULT_FONT, false);
  seen.clear();
  tickBox = true;
  {
    knShellApplication shell;
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    EXPECT_EQ(seen, std::vector<std::string>{"knNewFeaturesDialog"});
    CloseFirstFrame(shell);
  }
  EXPECT_FALSE(registry.GetNagOption(NAG_NEW_FEATURES));
  EXPECT_EQ(registry.GetTimesRun(), 5);
  // The sixth start: the box ticked at the fifth has switched what's new off, and the other
  // notices were switched off above, so nothing may come.
  seen.clear();
  knShellApplication shell;
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  EXPECT_TRUE(seen.empty());
  CloseFirstFrame(shell);
}

// The update check answers after the start: a major update newer than
// "Version to Update" opens the dialog; any update sets the mark.
TEST_F(knShellApplicationTest, TheUpdateDialogComesWhenTheCheckFindsAMajorUpdate) {
  // versionToUpdate is the version the user has already turned down. In the second case 5500 is
  // offered and 5500 is stored, so the dialog stays away, yet the mark is set because an update
  // exists.
  struct Case {
    const char* versionFile;
    int32_t versionToUpdate;
    bool dialog;
    bool mark;
  };
  const Case cases[] = {
      {"Version=5500\nMinimum Version Can Update=5300\nUpdate Type=Major\n", 0, true, true},
      {"Version=5500\nUpdate Type=Major\n", 5500, false, true},  // declined before
      {"Version=5401\nUpdate Type=Minor\n", 0, false, true},
      {"Version=5400\nUpdate Type=Major\n", 0, false, false},  // not newer
  };
  knRegistry registry;
  // With these four switches off and the counter at 9, the start shows no dialog of its own, so
  // whatever the recorder holds later comes from the update check.
  registry.SetNagOption(NAG_SPLASHSCREEN, false);
  registry.SetNagOption(NAG_KN_TIPS, false);
  registry.SetNagOption(NAG_DEFAULT_FONT, false);
  registry.SetNagOption(NAG_NEW_FEATURES, false);
  for (const Case& c : cases) {
    registry.SetTimesRun(9);
    registry.SetVersionToUpdate(c.versionToUpdate);
    tktest::knFakeDownloader downloader;
    downloader.Serve(std::string("http://site") + knSite::kVersionFilePath, c.versionFile);
    knShellContext context;
    context.downloader = &downloader;
    context.siteAddress = "http://site";
    context.userDataFolder = folder.string();
    // The context is program-wide and is set before the shell is built, so that the shell finds
    // this turn's downloader and site.
    knSetShellContext(context);
    recorder.shown.clear();
    knShellApplication shell;
    shell.SetStartupPresenter(&recorder);
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    EXPECT_TRUE(recorder.shown.empty()) << c.versionFile;
    EXPECT_FALSE(shell.GetController().GetUpdateAvailable());
    // The check starts when the event loop runs, after the first frame.
    QApplication::processEvents();
    // The check started by the first processEvents waits until Deliver hands over the answer; the
    // second processEvents lets the result reach the shell.
    downloader.Deliver();
    QApplication::processEvents();
    EXPECT_EQ(recorder.shown, c.dialog ? std::vector<std::string>{"update 5500"} : std::vector<std::string>{})
        << c.versionFile;
    EXPECT_EQ(shell.GetController().GetUpdateAvailable(), c.mark) << c.versionFile;
    CloseFirstFrame(shell);
    // The context holds a pointer to this turn's downloader, so it is reset before the downloader
    // is destroyed.
    knSetShellContext(knShellContext());
  }
}

}  // namespace
