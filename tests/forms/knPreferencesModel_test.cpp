/*
 * Checks the preferences model, which reads its values from a registry when constructed and writes
 * them back when the save handler accepts the folder. The prompter is handed to each click handler
 * instead of being kept by the model, so answers are scripted just before the click that needs
 * them.
 */
#include "forms/knPreferencesModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/knRegistry.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

class knPreferencesModelTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // Both paths depend on the temporary folder, so the base SetUp comes first.
    registry_ = std::make_unique<knRegistry>(KnString(PathOf("config").c_str()), KnString(dir_.c_str()));
  }
  std::unique_ptr<knRegistry> registry_;
  tktest::knScriptedPrompter prompter_;
};

TEST_F(knPreferencesModelTest, ThreadCountEntryFromTheStoredCount) {
  struct Case {
    int32_t stored;
    int32_t shown;
  };
  // Counts from 1 to 8 are shown unchanged; 0, -2, 9 and 9999 become 8, the largest entry.
  for (const Case c : {Case{9999, 8}, Case{3, 3}, Case{8, 8}, Case{9, 8}, Case{-2, 8}, Case{0, 8}}) {
    registry_->SetNumThreads(c.stored);
    knPreferencesModel model(*registry_, 8);
    EXPECT_EQ(model.GetNumThreads(), c.shown) << c.stored;
    EXPECT_EQ(model.ThreadEntries().size(), 8u);
  }
  // Zero available threads still give the single entry "1".
  knPreferencesModel single(*registry_, 0);
  EXPECT_EQ(single.ThreadEntries(), std::vector<std::string>{"1"});
}

TEST_F(knPreferencesModelTest, SaveChecksTheFolderAndStores) {
  knPreferencesModel model(*registry_, 4);
  EXPECT_EQ(model.GetDataFolder(), dir_);
  EXPECT_TRUE(model.GetSplashscreen());
  // Cleaning removes the blanks and the slash, but the folder does not exist, so the click must
  // fail before anything is written.
  model.SetDataFolder("  " + PathOf("missing") + "/ ");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(model.OnSaveClick(prompter_));
  EXPECT_EQ(prompter_.GetAsked().back().text, "The data directory does not exist.");
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Error");
  KnString stored;
  registry_->GetUserDataPath(stored);
  EXPECT_EQ(std::string(stored.GetCString()), dir_);  // nothing stored

  model.SetDataFolder(" " + dir_ + "//");
  model.SetSplashscreen(false);
  // Index 1 is the second entry, hence the stored count of 2 below.
  model.SetThreadIndex(1);
  EXPECT_TRUE(model.OnSaveClick(prompter_));
  registry_->GetUserDataPath(stored);
  EXPECT_EQ(std::string(stored.GetCString()), dir_);  // the case and the separators kept
  EXPECT_FALSE(registry_->GetNagOption(NAG_SPLASHSCREEN));
  EXPECT_EQ(registry_->GetNumThreads(), 2);
  // A lone slash must survive the stripping, or the root would become an empty path.
  EXPECT_EQ(knPreferencesModel::CleanFolder("/"), "/");
}

TEST_F(knPreferencesModelTest, TurnOnAllWarningsKeepsTheSplashBox) {
  // Starting with all flags off shows which ones the click turns on: all but the splash screen's.
  for (int32_t i = 0; i < 11; ++i) registry_->SetNagOption(i, false);
  knPreferencesModel model(*registry_, 2);
  EXPECT_FALSE(model.GetSplashscreen());
  prompter_.AnswerMessage(knAnswer::Ok);
  model.OnTurnOnAllWarningsClick(prompter_);
  EXPECT_EQ(prompter_.GetAsked().back().caption, "Alert");
  EXPECT_EQ(prompter_.GetAsked().back().text, "All Trendknot warning messages have been turned on.");
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(registry_->GetNagOption(i), i != NAG_SPLASHSCREEN) << i;

  prompter_.AnswerFile(PathOf("chosen"));
  model.OnBrowseClick(prompter_);
  EXPECT_EQ(model.GetDataFolder(), PathOf("chosen"));
  // No file answer means the dialog was cancelled, and the earlier folder stays.
  prompter_.AnswerFile(std::nullopt);
  model.OnBrowseClick(prompter_);
  EXPECT_EQ(model.GetDataFolder(), PathOf("chosen"));
}

}  // namespace
