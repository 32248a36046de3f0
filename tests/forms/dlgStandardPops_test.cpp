#include "forms/dlgStandardPops.h"

#include <gtest/gtest.h>

#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

std::string Folder() { return tktest::DataPath("forms/stdpops"); }

TEST(dlgStandardPops, AgeGroupCaptions) {
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(0, true), "0 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(1, true), "1-4 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(1, false), "0-4 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(2, false), "5-9 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(17, true), "80-84 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(18, true), "85+ years");
  EXPECT_EQ(dlgStandardPops::BuiltInFiles().size(), 10u);
}

TEST(dlgStandardPops, PreviewAndDamagedFile) {
  tktest::knScriptedPrompter prompter;
  prompter.AnswerMessage(knAnswer::Ok);  // some files are missing
  dlgStandardPops dialog(prompter, Folder(), {"Year", "Pop"}, false);
  EXPECT_EQ(prompter.GetAsked()[0].text,
            "Some of the Standard Populations files were not found.  You can re-download them next time you are "
            "connected to the internet.");
  ASSERT_EQ(dialog.GetFileList().size(), 3u);
  EXPECT_EQ(dialog.GetFileList()[0], "2000 U.S.Std Million (19 age groups)");
  dialog.ChooseFile(0);
  ASSERT_EQ(dialog.GetPreview().size(), 19u);
  EXPECT_EQ(dialog.GetPreview()[0], (std::pair<std::string, std::string>{"0 years", "1,234,567"}));
  EXPECT_EQ(dialog.GetPreview()[18].first, "85+ years");
  EXPECT_TRUE(dialog.GetStandardPopsUsed());
  // The 18-group file stops at its empty line.
  dialog.ChooseFile(2);
  EXPECT_EQ(dialog.GetFileList()[2], "2000 U.S.Std Million (18 age groups)");
  ASSERT_EQ(dialog.GetPreview().size(), 18u);
  EXPECT_EQ(dialog.GetPreview()[0].first, "0-4 years");
  EXPECT_EQ(dialog.GetPreview()[0].second, "5,001");
  // Another code on a line: the re-download notice, no choice.
  prompter.AnswerMessage(knAnswer::Ok);
  dialog.ChooseFile(1);
  EXPECT_EQ(prompter.GetAsked().back().text,
            "There was something wrong with the Standard Populations file you selected.  You can re-download them next "
            "time you are connected to the internet.");
  EXPECT_TRUE(dialog.GetPreview().empty());
  EXPECT_FALSE(dialog.GetStandardPopsUsed());
  dialog.ChooseColumn(1);
  EXPECT_EQ(dialog.GetStandardPopsColumn(), 1);
  EXPECT_TRUE(prompter.IsScriptDone());
}

}  // namespace
