/*
 * Checks the model behind the options dialog: what it shows from stored settings, what it refuses
 * or stores on saving, and when it asks before closing. The first fixture feeds the model fake
 * settings and a main controller and calls Load to bring stored values in. The second builds the
 * model over a registry in a temporary folder, where construction alone fills it. Message answers
 * are scripted before the call that prompts, and the recorded questions are read back afterwards.
 */
#include "forms/knOptionsPanelModel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knRegistryShellSettings.h"
#include "session/knNameTables.h"
#include "support/TkTestSupport.h"
#include "support/knFakeFrames.h"
#include "support/knScriptedPrompter.h"

namespace {

class knOptionsPanelModelTest : public ::testing::Test {
 protected:
  knOptionsPanelModelTest() : main(prompter, settings, factory), model(settings, prompter, main, 4) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    folder = std::filesystem::temp_directory_path() / ("knOptionsPanelModel." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~knOptionsPanelModelTest() override { std::filesystem::remove_all(folder); }

  // Members are built in declaration order: prompter, settings and factory must precede main, and
  // main must precede model, because the constructor passes them on in that order.
  tktest::knScriptedPrompter prompter;
  tktest::knFakeSettings settings;
  tktest::knFakeFactory factory;
  knMainController main;
  knOptionsPanelModel model;
  std::filesystem::path folder;
};

TEST_F(knOptionsPanelModelTest, TheThreadListSelectsTheStoredCountOrTheLargest) {
  EXPECT_EQ(model.GetThreadEntries(), (std::vector<std::string>{"1", "2", "3", "4"}));
  // Selections are zero-based, so a stored 2 selects index 1. With four entries, 9999, -1, 0 and 5
  // lie outside 1 to 4 and fall back to index 3, the largest count.
  for (const auto& [stored, selected] : std::vector<std::pair<int, int>>{{2, 1}, {9999, 3}, {-1, 3}, {0, 3}, {5, 3}}) {
    SCOPED_TRACE(stored);
    main.SetNumThreads(stored);
    model.Load();
    EXPECT_EQ(model.GetThreadSelection(), selected);
  }
}

TEST_F(knOptionsPanelModelTest, SaveStoresEverythingOnlyForAnExistingFolder) {
  // The blanks around the stored path must be gone after Load, so the comparison below is with the
  // bare folder.
  settings.dataFolder = "  " + folder.string() + "  ";
  model.Load();
  EXPECT_EQ(model.GetDataFolder(), folder.string());
  // A refused save has to leave the change pending, otherwise closing would drop the edit without
  // a question.
  model.SetDataFolder((folder / "none").string());
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(model.Save());
  EXPECT_EQ(prompter.GetAsked().back().text, "The data directory does not exist.");
  EXPECT_TRUE(model.HasChanged());
  // The trailing slash is stripped before storing, so the setting ends up equal to the plain
  // folder path.
  model.SetDataFolder(folder.string() + "/");
  model.SetSplashScreen(true);
  // Index 2 stands for three threads; a successful save must reach both the settings and the
  // running main controller.
  model.SetThreadSelection(2);
  model.SetFSMDefault(true);
  prompter.AnswerMessage(knAnswer::Ok);
  ASSERT_TRUE(model.Save());
  EXPECT_EQ(prompter.GetAsked().back().text, "Options Saved");
  EXPECT_EQ(settings.dataFolder, folder.string());
  EXPECT_TRUE(settings.nag[NAG_SPLASHSCREEN]);
  EXPECT_EQ(settings.threads, 3);
  EXPECT_EQ(main.GetNumThreads(), 3);
  EXPECT_TRUE(settings.fsm);
  EXPECT_FALSE(model.HasChanged());
  // No answer is scripted here, as a saved model closes without asking.
  EXPECT_TRUE(model.Close());
}

TEST_F(knOptionsPanelModelTest, TheStandardDataFolderIsMadeOnTheFirstSave) {
  // A fresh install names the standard folder, which nothing has made yet;
  // another missing folder is still refused.
  settings.standardDataFolder = (folder / "data" / "Trendknot").string();
  // Neither "data" nor "Trendknot" exists below the test folder, so the save has to make both
  // levels.
  settings.dataFolder = settings.standardDataFolder;
  model.Load();
  prompter.AnswerMessage(knAnswer::Ok);
  ASSERT_TRUE(model.Save());
  EXPECT_EQ(prompter.GetAsked().back().text, "Options Saved");
  EXPECT_TRUE(std::filesystem::is_directory(settings.standardDataFolder));
  model.SetDataFolder((folder / "other").string());
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(model.Save());
  EXPECT_EQ(prompter.GetAsked().back().text, "The data directory does not exist.");
  EXPECT_FALSE(std::filesystem::exists(folder / "other"));
}

TEST_F(knOptionsPanelModelTest, ClosingAfterTickingAndUntickingStillAsks) {
  model.Load();
  // The box ends where it began, yet the model counts as changed: the edit itself is remembered,
  // not a comparison with the stored value.
  model.SetFSMDefault(true);
  model.SetFSMDefault(false);
  // No keeps the dialog open and the change pending, which is why the second Close asks again.
  prompter.AnswerMessage(knAnswer::No);
  EXPECT_FALSE(model.Close());
  prompter.AnswerMessage(knAnswer::Yes);
  EXPECT_TRUE(model.Close());
  EXPECT_EQ(prompter.GetAsked().back().text, "Options have been changed, do you want to close without saving?");
  EXPECT_EQ(prompter.GetAsked().back().caption, "Warning!");
}

TEST_F(knOptionsPanelModelTest, TurningOnAllWarningsKeepsTheSplashScreenBox) {
  model.Load();
  model.SetSplashScreen(false);
  prompter.AnswerMessage(knAnswer::Ok);
  model.TurnOnAllWarnings();
  EXPECT_EQ(prompter.GetAsked().back().text, "All Trendknot warning messages have been turned on.");
  EXPECT_EQ(prompter.GetAsked().back().caption, "Alert");
  // Each flag must be on except the splash screen's, which follows the unticked box.
  for (int i = 0; i < knOptionsPanelModel::kNumNagOptions; ++i) EXPECT_EQ(settings.nag[i], i != NAG_SPLASHSCREEN) << i;
}

// The Start page's "Options" dialog over the preferences file.
class knOptionsPanelModelDialogTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // The base SetUp has to run first, since the registry's two paths come from the temporary
    // folder.
    registry_ = std::make_unique<knRegistry>(KnString(PathOf("config").c_str()), KnString(dir_.c_str()));
    settings_ = std::make_unique<knRegistryShellSettings>(*registry_);
  }
  // Declared before settings_, so the registry is destroyed after the settings object built on it.
  std::unique_ptr<knRegistry> registry_;
  std::unique_ptr<knRegistryShellSettings> settings_;
  tktest::knScriptedPrompter prompter_;
};

TEST_F(knOptionsPanelModelDialogTest, ThreadCountEntryFromTheStoredCount) {
  struct Case {
    int32_t stored;
    int32_t shown;
  };
  // With eight entries, 3 and 8 are shown as stored, while 9, 9999, 0 and -2 are replaced by 8.
  for (const Case c : {Case{9999, 8}, Case{3, 3}, Case{8, 8}, Case{9, 8}, Case{-2, 8}, Case{0, 8}}) {
    registry_->SetNumThreads(c.stored);
    // A new model is needed for each case because the stored count is read on construction.
    knOptionsPanelModel model(*settings_, prompter_, 8);
    EXPECT_EQ(model.GetNumThreads(), c.shown) << c.stored;
    EXPECT_EQ(model.GetThreadEntries().size(), 8u);
  }
  // A maximum of zero still yields one entry, so the list is not empty.
  knOptionsPanelModel single(*settings_, prompter_, 0);
  EXPECT_EQ(single.GetThreadEntries(), std::vector<std::string>{"1"});
}

TEST_F(knOptionsPanelModelDialogTest, SaveChecksTheFolderAndStores) {
  knOptionsPanelModel model(*settings_, prompter_, 4);
  EXPECT_EQ(model.GetDataFolder(), dir_);
  EXPECT_TRUE(model.GetSplashScreen());
  model.SetDataFolder("  " + PathOf("missing") + "/ ");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(model.Save());
  EXPECT_EQ(prompter_.GetAsked().back().text, "The data directory does not exist.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error");
  KnString stored;
  registry_->GetUserDataPath(stored);
  EXPECT_EQ(std::string(stored.GetCString()), dir_);  // nothing stored

  // One leading blank and two trailing slashes are removed, which leaves exactly dir_.
  model.SetDataFolder(" " + dir_ + "//");
  model.SetSplashScreen(false);
  model.SetThreadSelection(1);
  EXPECT_TRUE(model.Save());
  registry_->GetUserDataPath(stored);
  EXPECT_EQ(std::string(stored.GetCString()), dir_);  // the case and the separators kept
  EXPECT_FALSE(registry_->GetNagOption(NAG_SPLASHSCREEN));
  EXPECT_EQ(registry_->GetNumThreads(), 2);
  // The root is the exception to stripping: without its slash the path would be empty.
  EXPECT_EQ(knOptionsPanelModel::CleanFolder("/"), "/");
}

TEST_F(knOptionsPanelModelDialogTest, TurnOnAllWarningsKeepsTheSplashBox) {
  // All eleven flags start off, so a flag found on later was turned on by the call under test.
  for (int32_t i = 0; i < 11; ++i) registry_->SetNagOption(i, false);
  knOptionsPanelModel model(*settings_, prompter_, 2);
  EXPECT_FALSE(model.GetSplashScreen());
  prompter_.AnswerMessage(knAnswer::Ok);
  model.TurnOnAllWarnings();
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Alert");
  EXPECT_EQ(prompter_.GetAsked().back().text, "All Trendknot warning messages have been turned on.");
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(registry_->GetNagOption(i), i != NAG_SPLASHSCREEN) << i;

  // The chosen folder is not created by this test: browsing only fills the field, and existence
  // matters on saving.
  prompter_.AnswerFile(PathOf("chosen"));
  model.OnBrowseClick();
  EXPECT_EQ(model.GetDataFolder(), PathOf("chosen"));
  // An empty answer is a cancelled dialog and must keep the earlier choice.
  prompter_.AnswerFile(std::nullopt);
  model.OnBrowseClick();
  EXPECT_EQ(model.GetDataFolder(), PathOf("chosen"));
}

}  // namespace
