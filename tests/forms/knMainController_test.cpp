/*
 * Runs the main controller against a scripted prompter, fake settings and a factory of fake
 * frames. Constructor opens the first frame, from the start plan, and must come before files are
 * opened. Each opened file or window then gets a frame from the factory and a record in
 * GetOpenFilesVector, which the tests compare with what the frame was asked for. Closing a frame
 * drops its record, and closing the last one calls the quit function. Failures are read back from
 * the prompter's list of questions.
 */
#include "forms/knMainController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <unistd.h>

#include "session/knSession.h"
#include "support/knFakeFrames.h"
#include "support/knScriptedPrompter.h"

namespace {

class knMainControllerTest : public ::testing::Test {
 protected:
  knMainControllerTest() : main(prompter, settings, factory) {
    // The factory needs its way back to the controller before Constructor creates the first frame.
    factory.main = &main;
    main.SetQuit([this](int code) { quitCode = code; });
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("knMainController." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~knMainControllerTest() override { std::filesystem::remove_all(folder); }

  // The file holds a single character, so tests that open one depend on its name and extension,
  // not on real session data.
  std::string Touch(const std::string& name) {
    const std::string path = (folder / name).string();
    std::ofstream(path) << "x";
    return path;
  }

  // These three are declared before the controller that is built from them, so they are
  // constructed first and destroyed after it.
  tktest::knScriptedPrompter prompter;
  tktest::knFakeSettings settings;
  tktest::knFakeFactory factory;
  knMainController main;
  // -1 means the quit function has not been called; a normal end sets 0.
  int quitCode = -1;
  std::filesystem::path folder;
};

TEST_F(knMainControllerTest, TheApplicationTitleHasTheVersionWithoutV) {
  EXPECT_EQ(knMainController::ApplicationTitle(), "Trendknot Regression Program 5.4.0.0 - April, 2025");
}

TEST_F(knMainControllerTest, TheFirstFrameIsAShownStartPageAndClosingItEndsTheProgram) {
  // No arguments means no file to open, so the plan gives a start page.
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  ASSERT_EQ(main.GetOpenFilesVector().size(), 1u);
  const auto& first = main.GetOpenFilesVector()[0];
  EXPECT_EQ(first.sTitle, "Trendknot Regression Program");
  EXPECT_EQ(first.eWindowType, knStartType::StartPage);
  EXPECT_EQ(first.iOpenFileIndex, 0);
  EXPECT_TRUE(factory.frames[0]->shown);
  EXPECT_EQ(settings.timesRun, 1);
  factory.frames[0]->Close();
  EXPECT_EQ(quitCode, 0);
}

// Regression: a settings file holding the largest count made the next count
// overflow (and wrap to a negative one).
TEST_F(knMainControllerTest, TheTimesRunCounterStopsAtItsLargestValue) {
  settings.timesRun = 2147483647;
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  EXPECT_EQ(settings.timesRun, 2147483647);
}

TEST_F(knMainControllerTest, FilesOpenByTheirExtensionWithoutRegardToCase) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  main.OpenTrendknotFile(Touch("REPORT.KNO"), {});
  main.OpenTrendknotFile(Touch("report.kno"), {});
  // A text file opens as a session, like a .kns file, but its title gets the unsaved star because
  // it is not a session file yet.
  main.OpenTrendknotFile(Touch("data.TXT"), {});
  const auto& frames = main.GetOpenFilesVector();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1].eWindowType, knStartType::OutputFromFile);
  EXPECT_EQ(frames[1].sTitle, "Trendknot Output - " + (folder / "REPORT.KNO").string());
  EXPECT_EQ(frames[2].eWindowType, knStartType::OutputFromFile);
  EXPECT_EQ(frames[3].eWindowType, knStartType::SessionFromFile);
  // The session title keeps the path's case and marks a non-session file unsaved.
  EXPECT_EQ(factory.frames[3]->GetTitleLabel(), "Trendknot Session - " + (folder / "data.TXT").string() + "*");
  // For a session this is the path alone, without the prefix and the star. For an output window it
  // is the whole title, and an index that is not open gives "Unnamed File".
  EXPECT_EQ(main.GetOpenFileTitle(3), (folder / "data.TXT").string());
  EXPECT_EQ(main.GetOpenFileTitle(1), "Trendknot Output - " + (folder / "REPORT.KNO").string());
  EXPECT_EQ(main.GetOpenFileTitle(42), "Unnamed File");
  EXPECT_EQ(main.GetLastOpenDirectory(), folder.string());
}

TEST_F(knMainControllerTest, FilesThatCannotOpenSayWhy) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  // One answer for each of the three failures below: a missing file, an unsupported type and a
  // frame that cannot be made.
  prompter.AnswerMessage(knAnswer::Ok);
  prompter.AnswerMessage(knAnswer::Ok);
  prompter.AnswerMessage(knAnswer::Ok);
  main.OpenTrendknotFile((folder / "gone.kns").string(), {});
  EXPECT_FALSE(main.GetFileOpened());
  // Only the last extension counts, so .kno in the middle of the name does not help.
  main.OpenTrendknotFile(Touch("x.kno.bak"), {});
  EXPECT_FALSE(main.GetFileOpened());
  const std::string broken = Touch("broken.kns");
  // The file exists and its type is supported; the factory is told to fail for this path, which
  // reaches the third message.
  factory.failing[broken] = true;
  main.OpenTrendknotFile(broken, {});
  EXPECT_FALSE(main.GetFileOpened());
  const auto& asked = prompter.GetAsked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, "Trendknot was unable to open the file \"" + (folder / "gone.kns").string() +
                               "\".  \n\nPlease double check that it still exists.");
  EXPECT_EQ(asked[0].caption, "Error");
  EXPECT_EQ(asked[1].text, "Trendknot cannot open this type of file.");
  EXPECT_EQ(asked[2].text, "Import of data file failed.");
  EXPECT_EQ(asked[2].caption, "");
  // Only the start page is left: a failed open must not leave a record behind.
  EXPECT_EQ(main.GetOpenFilesVector().size(), 1u);
}

// A prompter whose message may run more hand-overs, as a message box's
// event loop does; it notes how deeply its messages nest.
class NestingPrompter : public tktest::knScriptedPrompter {
 public:
  knAnswer Message(const std::string& text, const std::string& caption, knButtons buttons, knIcon icon) override {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Each message queues its own answer, since the test does not know beforehand how many will be
    // shown.
    AnswerMessage(knAnswer::Ok);
    // The callback is cleared before it runs, so it runs during the first message only. Otherwise
    // a second message would hand over the whole batch again.
    if (whileShown) std::exchange(whileShown, nullptr)();
    // The message is recorded after the callback has run, so a nested message would come first in
    // the list of questions and raise maxDepth to 2.
    const knAnswer answer = tktest::knScriptedPrompter::Message(text, caption, buttons, icon);
    --depth;
    return answer;
  }
  std::function<void()> whileShown;
  int depth = 0;
  int maxDepth = 0;
};

// 3,000 hand-overs of missing files used to stack 3,000 nested message
// boxes: those that arrive while one is shown are told in the next one.
TEST_F(knMainControllerTest, HandedOverFilesThatCannotOpenAreToldInOneMessageAtATime) {
  NestingPrompter nesting;
  // The fixture's controller is tied to the plain prompter, so this test builds its own and points
  // the factory at it before any frame is made.
  knMainController handOver(nesting, settings, factory);
  factory.main = &handOver;
  ASSERT_TRUE(handOver.Constructor(knStartPlan::FromArguments({})));
  const std::string good = Touch("a.kns");
  const std::string unsupported = Touch("notes.doc");
  // All of this arrives while the message about gone0 is still up: one unsupported file, one good
  // session and 2,999 missing files, gone1 to gone2999.
  nesting.whileShown = [&] {
    handOver.OpenHandedOverFile(unsupported, {});
    handOver.OpenHandedOverFile(good, {});
    for (int i = 1; i < 3000; ++i) handOver.OpenHandedOverFile((folder / ("gone" + std::to_string(i) + ".kns")).string(), {});
  };
  const std::string first = (folder / "gone0.kns").string();
  handOver.OpenHandedOverFile(first, {});
  EXPECT_EQ(nesting.maxDepth, 1);
  const auto& asked = nesting.GetAsked();
  // 3,001 files fail in all, yet there are two messages: one for gone0 and one for the rest.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Trendknot was unable to open the file \"" + first +
                               "\".  \n\nPlease double check that it still exists.");
  EXPECT_EQ(asked[1].caption, "Error");
  const std::string& all = asked[1].text;
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins. The count is 3000: the unsupported file and the 2,999 missing ones, without gone0,
  // which was already told.
  EXPECT_EQ(all.rfind("Trendknot was unable to open 3000 files:\n\n\"" + unsupported +
                          "\": Trendknot cannot open this type of file.\n\"" + (folder / "gone1.kns").string() +
                          "\" does not exist.\n", 0),
            0u)
      << all.substr(0, 400);
  // Twenty files are listed, notes.doc and gone1 to gone19, and 3000 - 20 leaves 2980 more.
  EXPECT_NE(all.find("gone19.kns\" does not exist.\n... and 2980 more."), std::string::npos) << all.substr(0, 2000);
  EXPECT_EQ(all.find("gone20.kns"), std::string::npos);
  // The session among them opened in a frame of its own.
  ASSERT_EQ(handOver.GetOpenFilesVector().size(), 2u);
  EXPECT_EQ(handOver.GetOpenFilesVector()[1].sTitle, "Trendknot Session - " + good);
  EXPECT_TRUE(handOver.GetFileOpened());
}

TEST_F(knMainControllerTest, ARetrievedSessionOpensAFrameOfItsOwnOrSaysWhyNot) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knSession session;
  // A retrieved session comes from memory under a given name; there is no file to check or read.
  ASSERT_TRUE(main.RetrieveSession(session, "Trendknot - Session-1", knPoint{100, 50}));
  ASSERT_EQ(main.GetOpenFilesVector().size(), 2u);
  const auto& record = main.GetOpenFilesVector()[1];
  // The record keeps kind 1; the frame is a retrieved session's.
  EXPECT_EQ(record.eWindowType, knStartType::SessionFromFile);
  // The record's title is built from the part after "Session-", while the frame's own label keeps
  // the given name and adds the unsaved star.
  EXPECT_EQ(record.sTitle, "Trendknot Session - 1");
  tktest::knFakeFrame& frame = *factory.frames[1];
  EXPECT_EQ(frame.request.kind, knStartType::SessionFromOutput);
  // The frame is asked to use this very session object, not a copy of it.
  EXPECT_EQ(frame.request.session, &session);
  EXPECT_EQ(frame.request.fileName, "Trendknot - Session-1");
  EXPECT_EQ(frame.request.sessionFileName, "Trendknot - Session-1");
  EXPECT_EQ(frame.GetTitleLabel(), "Trendknot - Session-1*");
  EXPECT_TRUE(frame.shown);
  // There is no file behind this session, so it must not enter the recent files.
  EXPECT_TRUE(main.GetMRUFiles().empty());

  // The fake factory fails by name, so only this second session is refused; no record is added for
  // it.
  factory.failing["Trendknot - Session-2"] = true;
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(main.RetrieveSession(session, "Trendknot - Session-2", {}));
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "Import of data file failed.");
  EXPECT_EQ(prompter.GetAsked()[0].caption, "");
  EXPECT_EQ(main.GetOpenFilesVector().size(), 2u);
}

TEST_F(knMainControllerTest, RecentFilesKeepTenNewestFirstWithTheirCase) {
  // Eleven names go into a list of ten, so File0, the oldest, drops out.
  for (int i = 0; i < 11; ++i) main.UpdateMRUList("/d/File" + std::to_string(i) + ".kns");
  ASSERT_EQ(main.GetMRUFiles().size(), 10u);
  EXPECT_EQ(main.GetMRUFiles().front(), "/d/File10.kns");
  EXPECT_EQ(main.GetMRUFiles().back(), "/d/File1.kns");
  // A name already in the list moves to the front instead of being added twice, so the size stays
  // at ten.
  main.UpdateMRUList("/d/File5.kns");
  EXPECT_EQ(main.GetMRUFiles().size(), 10u);
  EXPECT_EQ(main.GetMRUFiles()[0], "/d/File5.kns");
  EXPECT_EQ(main.GetMRUFiles()[1], "/d/File10.kns");
  // Another case is another file on Linux.
  main.UpdateMRUList("/d/FILE5.kns");
  EXPECT_EQ(main.GetMRUFiles()[0], "/d/FILE5.kns");
  EXPECT_EQ(main.GetMRUFiles()[1], "/d/File5.kns");
  main.SaveMRUList();
  EXPECT_EQ(settings.numMRUs, 10);
  // The stored slots count from 1, so slot 1 holds the front of the list.
  EXPECT_EQ(settings.mru[1], "/d/FILE5.kns");
}

TEST_F(knMainControllerTest, RecentFilesAreReadAtStartAndMissingOnesPruned) {
  settings.numMRUs = 3;
  settings.mru[1] = Touch("A.kns");
  settings.mru[2] = (folder / "gone.kns").string();
  settings.mru[3] = Touch("b.kno");
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  // The start reads the list as it is stored, with the missing file still in it; ValidateMRUFiles
  // is what drops that file, keeping the order of the others.
  EXPECT_EQ(main.GetMRUFiles().size(), 3u);
  main.ValidateMRUFiles();
  EXPECT_EQ(main.GetMRUFiles(), (std::vector<std::string>{settings.mru[1], settings.mru[3]}));
}

TEST_F(knMainControllerTest, NewFramesCascadeAndStayOnAFakeScreen) {
  // Two monitors side by side: together they reach 1920 + 1280 = 3200 across and 1080 down.
  prompter.SetScreens({knScreenArea{0, 0, 1920, 1080}, knScreenArea{1920, 0, 1280, 1024}});
  // One step is 34 in both directions.
  EXPECT_EQ(main.GetNewFileLocation({100, 100}), (knPoint{134, 134}));
  // A step gives (-166, -16), which is left of and above the screen, so both values are raised to
  // 0.
  EXPECT_EQ(main.GetNewFileLocation({-200, -50}), (knPoint{0, 0}));
  // Near the right edge of the last monitor: a whole frame stays on the screen.
  EXPECT_EQ(main.GetNewFileLocation({3100, 900}), (knPoint{3200 - 947, 1080 - 741}));
  // Three files from the Open dialog are one step apart.
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  prompter.AnswerFiles(std::vector<std::string>{Touch("a.kns"), Touch("b.kns"), Touch("c.kns")});
  main.OnOpenFileClick({10, 20});
  ASSERT_EQ(factory.frames.size(), 4u);
  // Each file steps on from the one before it: 10 + 34 = 44, then 78, then 112. Without that the
  // three frames would cover each other.
  EXPECT_EQ(factory.frames[1]->request.location, (knPoint{44, 54}));
  EXPECT_EQ(factory.frames[2]->request.location, (knPoint{78, 88}));
  EXPECT_EQ(factory.frames[3]->request.location, (knPoint{112, 122}));
}

// The start page's import wizard: the chosen data file opens in a new
// session frame, whose window then describes it in the wizard; no file
// chosen, no frame.
TEST_F(knMainControllerTest, TheStartPageWizardOpensTheDataFileInANewSessionFrame) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  // No value stands for a cancelled file dialog.
  prompter.AnswerFile(std::nullopt);
  EXPECT_FALSE(main.OnImportWizardClickFromStart({}));
  EXPECT_EQ(main.GetFrame(1), nullptr);
  const std::string data = Touch("d.csv");
  prompter.AnswerFile(data);
  ASSERT_TRUE(main.OnImportWizardClickFromStart({}));
  ASSERT_FALSE(prompter.GetAsked().empty());
  EXPECT_EQ(prompter.GetAsked().back().caption, "Select Input Data File");
  // GetFrame returns the general frame type; the cast reaches the fake, whose host notes what it
  // was asked to import.
  auto* frame = dynamic_cast<tktest::knFakeFrame*>(main.GetFrame(1));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetStartType(), knStartType::SessionFromFile);
  // The controller only opens the frame; the data file is passed on to the frame's host, and just
  // once.
  EXPECT_EQ(frame->GetFakeHost()->imported, std::vector<std::string>{data});
}

TEST_F(knMainControllerTest, TheUnsavedMarkIsAddedOnceAndRemoved) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  main.OpenTrendknotFile(Touch("s.kns"), {});
  knFrame* frame = main.GetFrame(1);
  const std::string title = "Trendknot Session - " + (folder / "s.kns").string();
  EXPECT_EQ(frame->GetTitleLabel(), title);
  main.SaveUnsaveTitle(1, true);
  // The second call must not add another star, as removing the mark takes off one.
  main.SaveUnsaveTitle(1, true);
  EXPECT_EQ(frame->GetTitleLabel(), title + "*");
  main.SaveUnsaveTitle(1, false);
  EXPECT_EQ(frame->GetTitleLabel(), title);
  // With no star left the title must stay whole; cutting off a character regardless would damage
  // the file name.
  main.SaveUnsaveTitle(1, false);
  EXPECT_EQ(frame->GetTitleLabel(), title);
}

TEST_F(knMainControllerTest, FrameIndicesAreNeverReusedAndTheLastCloseEnds) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({})));
  knFrame* second = main.OpenNewWindow({});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(main.GetOpenFilesVector()[1].sTitle, "Trendknot Regression Program - 1");
  // Another window is still open, so the program goes on and quitCode stays -1.
  factory.frames[0]->Close();
  EXPECT_EQ(quitCode, -1);
  main.OpenNewWindow({});
  // Index 0 has been freed, yet the new window gets 2. A closed window's index therefore cannot
  // come to mean another window.
  EXPECT_EQ(main.GetOpenFilesVector().back().iOpenFileIndex, 2);
  // A host that refuses keeps its frame and the program.
  main.OpenTrendknotFile(Touch("keep.kns"), {});
  // This host refuses to close, so its frame survives the loop below, and the one record left
  // keeps the program running.
  factory.Find((folder / "keep.kns").string())->GetFakeHost()->allowClose = false;
  for (auto& f : factory.frames) f->Close();
  EXPECT_EQ(quitCode, -1);
  EXPECT_EQ(main.GetOpenFilesVector().size(), 1u);
}

TEST_F(knMainControllerTest, ASessionNamedOnTheCommandLineOpensInTheFirstFrame) {
  const std::string session = Touch("First.KNS");
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({session})));
  // The session takes the place of the start page instead of opening beside it; the upper-case
  // extension is accepted here too.
  ASSERT_EQ(main.GetOpenFilesVector().size(), 1u);
  EXPECT_EQ(main.GetOpenFilesVector()[0].eWindowType, knStartType::SessionFromFile);
  EXPECT_EQ(factory.frames[0]->request.fileName, session);
}

}  // namespace
