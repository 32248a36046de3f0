/*
 * Runs batches of sessions through the main controller, with fake frames, settings and prompts in
 * place of the real ones. Command-line arguments become a start plan, and the controller's
 * Constructor turns the plan into batch entries. Repeated calls of MultipleSessionsUpdate then
 * take the entries through their numbered states until the quit callback receives an exit code.
 * The tests look at the states passed, the saves recorded by the fake frames, the log and that
 * code.
 */
#include "forms/knBatchExecution.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "forms/knMainController.h"
#include "support/knFakeFrames.h"
#include "support/knScriptedPrompter.h"

namespace {

// The members are built in the order declared, so prompter, settings and factory exist before
// main, which uses them, and are destroyed after it. Keep main below them.
class knBatchExecutionTest : public ::testing::Test {
 protected:
  knBatchExecutionTest() : main(prompter, settings, factory) {
    // The factory needs the controller as well, and can be given it only now that main has been
    // built.
    factory.main = &main;
    main.SetQuit([this](int code) { quitCode = code; });
    main.SetLog([this](const std::string& text) { log.push_back(text); });
    // The process id keeps test programs running at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("knBatchExecution." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~knBatchExecutionTest() override {
    std::filesystem::remove_all(folder);
    // This flag lives outside the fixture, so a batch that set it would otherwise affect the next
    // test.
    SetMultiSessionExecuteInProgress(false);
  }

  std::string Touch(const std::string& name, const std::string& text = "x") {
    const std::string path = (folder / name).string();
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // Ticks until the program ended (or a bound is reached); the states each
  // entry passed through, in order.
  std::vector<std::vector<int>> Drive() {
    knBatchExecution& batch = main.GetBatch();
    std::vector<std::vector<int>> seen(batch.GetEntries().size());
    // quitCode stays -1 until the quit callback runs. The bound ends the loop if a batch never
    // finishes, so such a test fails on its checks instead of hanging.
    for (int tick = 0; tick < 20000 && quitCode < 0; ++tick) {
      batch.MultipleSessionsUpdate();
      for (size_t i = 0; i < batch.GetEntries().size(); ++i) {
        const int s = batch.GetEntries()[i].state;
        // Notes a state only when it differs from the last one seen, so waiting in a state for
        // many ticks gives one element.
        if (seen[i].empty() || seen[i].back() != s) seen[i].push_back(s);
      }
    }
    return seen;
  }

  tktest::knScriptedPrompter prompter;
  tktest::knFakeSettings settings;
  tktest::knFakeFactory factory;
  knMainController main;
  int quitCode = -1;
  std::vector<std::string> log;
  std::filesystem::path folder;
};

TEST_F(knBatchExecutionTest, AListRunsEveryEntryThroughItsStatesAndEnds) {
  const std::string a = Touch("a.kns");
  const std::string b = Touch("B.KNS");
  // A list with a UTF-8 byte order mark, both kinds of line end, an empty line, a line of spaces
  // and a padded path. Just the two trimmed paths may become entries.
  const std::string list = Touch("list.txt", "\xEF\xBB\xBF" + a + "\r\n\n   \n  " + b + "  \n");
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-fe", list})));
  EXPECT_TRUE(IsMultiSessionExecuteInProgress());
  ASSERT_EQ(main.GetBatch().GetEntries().size(), 2u);
  EXPECT_EQ(main.GetBatch().GetEntries()[1].path, b);
  const auto seen = Drive();
  // The full walk of an entry that succeeds; 99 is the final state.
  const std::vector<int> walk{0, 1, 2, 3, 4, 5, 99};
  EXPECT_EQ(seen[0], walk);
  EXPECT_EQ(seen[1], walk);
  EXPECT_EQ(quitCode, 0);
  // Each output is saved beside its session, exported, with the path's case.
  auto* outputA = factory.frames[2].get();
  EXPECT_EQ(outputA->request.kind, knStartType::OutputOfRun);
  EXPECT_EQ(outputA->GetFakeHost()->silentSaves, std::vector<std::string>{(folder / "a.kno").string() + " +export"});
  EXPECT_EQ(factory.frames[4]->GetFakeHost()->silentSaves,
            std::vector<std::string>{(folder / "B.kno").string() + " +export"});
  EXPECT_TRUE(factory.frames[1]->GetFakeHost()->silentSaves.empty());  // a session file is not saved again
  EXPECT_TRUE(prompter.GetAsked().empty());
}

TEST_F(knBatchExecutionTest, ADictionarySavesItsSessionAndOutputBesideIt) {
  const std::string dic = Touch("x.DIC");
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-f", Touch("l.txt", dic + "\n")})));
  Drive();
  EXPECT_EQ(quitCode, 0);
  EXPECT_EQ(factory.frames[1]->GetFakeHost()->silentSaves, std::vector<std::string>{(folder / "x.kns").string()});
  // No " +export" here, because the list was started with -f and not with -fe.
  EXPECT_EQ(factory.frames[2]->GetFakeHost()->silentSaves, std::vector<std::string>{(folder / "x.kno").string()});
}

// ".dic" inside a folder or file name is not a dictionary's extension.
TEST_F(knBatchExecutionTest, OnlyTheExtensionDicMakesADictionary) {
  EXPECT_EQ(knBatchExecution::SessionNameOfDictionary("/data/my.dictionaries/x.txt"), "");
  EXPECT_EQ(knBatchExecution::SessionNameOfDictionary("a.dic.csv"), "");
  // The extension is matched in any case, and .ini counts as a dictionary too.
  EXPECT_EQ(knBatchExecution::SessionNameOfDictionary("/d/A.Dic"), "/d/A.kns");
  EXPECT_EQ(knBatchExecution::SessionNameOfDictionary("/d/sample.ini"), "/d/sample.kns");
  EXPECT_EQ(knBatchExecution::OutputName("/data/my.dictionaries/x.txt"), "/data/my.dictionaries/x.kno");
  // Only the last extension is replaced. A dot in a folder name does not count, so "/d.x/noext"
  // just gets .kno added.
  EXPECT_EQ(knBatchExecution::OutputName("a.dic.csv"), "a.dic.kno");
  EXPECT_EQ(knBatchExecution::OutputName("/d.x/noext"), "/d.x/noext.kno");
  const std::string inFolder = (folder / "my.dictionaries").string();
  std::filesystem::create_directories(inFolder);
  const std::string data = inFolder + "/x.txt";
  std::ofstream(data) << "x";
  // With -fes the argument is the file to run, not a list of files.
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-fes", data})));
  Drive();
  EXPECT_TRUE(factory.frames[1]->GetFakeHost()->silentSaves.empty());
  EXPECT_EQ(factory.frames[2]->GetFakeHost()->silentSaves, std::vector<std::string>{inFolder + "/x.kno +export"});
}

// A failing entry used to leave the batch waiting for ever.
TEST_F(knBatchExecutionTest, AFailingEntryIsLoggedAndTheOthersStillRun) {
  const std::string bad = Touch("bad.kns");
  const std::string good = Touch("good.kns");
  // The fake factory makes the run of this path fail. The file itself exists, so the entry fails
  // later than the missing one.
  factory.runFailing[bad] = true;
  prompter.AnswerMessage(knAnswer::Ok);  // the missing file's message
  const std::string missing = (folder / "missing.kns").string();
  // The last path has no line end after it and must still become an entry.
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-f", Touch("l.txt", missing + "\n" + bad + "\n" + good)})));
  const auto seen = Drive();
  ASSERT_EQ(seen.size(), 3u);
  // A file that cannot be opened goes from 0 straight to 4, while a failed run gets as far as 2
  // and skips 3. Both still end at 99, which lets the batch move on.
  EXPECT_EQ(seen[0], (std::vector<int>{0, 4, 5, 99}));
  EXPECT_EQ(seen[1], (std::vector<int>{0, 1, 2, 4, 5, 99}));
  EXPECT_EQ(seen[2], (std::vector<int>{0, 1, 2, 3, 4, 5, 99}));
  EXPECT_TRUE(main.GetBatch().GetEntries()[0].failed);
  EXPECT_TRUE(main.GetBatch().GetEntries()[1].failed);
  EXPECT_FALSE(main.GetBatch().GetEntries()[2].failed);
  // The last entry succeeded, but an earlier failure still makes the exit code 1.
  EXPECT_EQ(quitCode, 1);
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[0].find(missing), std::string::npos);
  EXPECT_NE(log[1].find("the data file is empty"), std::string::npos);
  EXPECT_NE(factory.Find(good)->GetFakeHost(), nullptr);
}

TEST_F(knBatchExecutionTest, AMissingListStartsTheProgramAsUsual) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-f", (folder / "none.txt").string()})));
  // With no list to read there is no batch, and the controller ends up with one open file entry.
  EXPECT_FALSE(main.GetBatch().IsActive());
  EXPECT_FALSE(IsMultiSessionExecuteInProgress());
  EXPECT_EQ(main.GetOpenFilesVector().size(), 1u);
}

TEST_F(knBatchExecutionTest, AStepRunsOnEveryEleventhTick) {
  ASSERT_TRUE(main.Constructor(knStartPlan::FromArguments({"-fes", Touch("s.kns")})));
  knBatchExecution& batch = main.GetBatch();
  // Ten ticks must leave the entry at 0, and the eleventh moves it to 1. The six changes from 0 to
  // 99 therefore need at least 66 ticks, far below the bound in Drive().
  for (int i = 0; i < 10; ++i) batch.MultipleSessionsUpdate();
  EXPECT_EQ(batch.GetEntries()[0].state, 0);
  batch.MultipleSessionsUpdate();
  EXPECT_EQ(batch.GetEntries()[0].state, 1);
}

}  // namespace
