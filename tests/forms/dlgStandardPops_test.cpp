/*
 * Checks how the standard populations dialog captions age groups, finds its files in a folder and
 * turns a chosen file into a preview of caption and population pairs. The constructor does the
 * search and may already raise a warning, so answers are queued before the dialog is built.
 * ChooseFile then fills the preview or, for a damaged file, empties it, and the tests follow that
 * state from one choice to the next.
 */
#include "forms/dlgStandardPops.h"

#include <gtest/gtest.h>

#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

std::string Folder() { return tktest::DataPath("forms/stdpops"); }

TEST(dlgStandardPops, AgeGroupCaptions) {
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(0, true), "0 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(1, true), "1-4 years");
  // The flag tells whether infants have a group of their own. Without one, index 1 is the first
  // group and takes in age 0, so 18-group files run from 1 to 18. From index 2 on the flag makes
  // no difference: the group starts at 5 * (index - 1), as 2 gives 5 and 17 gives 80.
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(1, false), "0-4 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(2, false), "5-9 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(17, true), "80-84 years");
  EXPECT_EQ(dlgStandardPops::AgeGroupCaption(18, true), "85+ years");
  EXPECT_EQ(dlgStandardPops::BuiltInFiles().size(), 10u);
}

// Only a folder without any of the files warns (the program does not ship
// every built-in population).
TEST(dlgStandardPops, AFolderWithoutTheFilesWarns) {
  for (const bool network : {false, true}) {
    tktest::knScriptedPrompter prompter;
    // With a network the box is a question, and No declines the download, which leaves the list
    // empty; offline it is a plain notice that can only be acknowledged.
    prompter.AnswerMessage(network ? knAnswer::No : knAnswer::Ok);
    dlgStandardPops dialog(prompter, Folder() + "/missing", {"Year", "Pop"}, network);
    ASSERT_EQ(prompter.GetAsked().size(), 1u);
    EXPECT_EQ(prompter.GetAsked()[0].text,
              network ? "Some of the Standard Populations files were not found.  Would you like to re-download them?"
                      : "Some of the Standard Populations files were not found.  You can re-download them next time "
                        "you are connected to the internet.");
    EXPECT_EQ(prompter.GetAsked()[0].caption, "Warning!");
    EXPECT_TRUE(dialog.GetFileList().empty());
  }
}

TEST(dlgStandardPops, PreviewAndDamagedFile) {
  tktest::knScriptedPrompter prompter;
  dlgStandardPops dialog(prompter, Folder(), {"Year", "Pop"}, false);
  EXPECT_TRUE(prompter.GetAsked().empty());  // three of the files are there
  ASSERT_EQ(dialog.GetFileList().size(), 3u);
  EXPECT_EQ(dialog.GetFileList()[0], "2000 U.S.Std Million (19 age groups)");
  dialog.ChooseFile(0);
  ASSERT_EQ(dialog.GetPreview().size(), 19u);
  // The population is shown with thousands separators, so the preview holds text and not a number.
  EXPECT_EQ(dialog.GetPreview()[0], (std::pair<std::string, std::string>{"0 years", "1,234,567"}));
  EXPECT_EQ(dialog.GetPreview()[18].first, "85+ years");
  EXPECT_TRUE(dialog.GetStandardPopsUsed());
  // The 18-group file stops at its empty line.
  dialog.ChooseFile(2);
  // List positions belong to the files that were found: 0 is the 19-group file, 1 the damaged one
  // and 2 the 18-group file.
  EXPECT_EQ(dialog.GetFileList()[2], "2000 U.S.Std Million (18 age groups)");
  ASSERT_EQ(dialog.GetPreview().size(), 18u);
  EXPECT_EQ(dialog.GetPreview()[0].first, "0-4 years");
  EXPECT_EQ(dialog.GetPreview()[0].second, "5,001");
  // Another code on a line: the re-download notice, no choice.
  prompter.AnswerMessage(knAnswer::Ok);
  // A good file was chosen just before, so the empty preview checked below shows that a failed
  // choice also drops the earlier one instead of leaving its figures in view.
  dialog.ChooseFile(1);
  EXPECT_EQ(prompter.GetAsked().back().text,
            "There was something wrong with the Standard Populations file you selected.  You can re-download them next "
            "time you are connected to the internet.");
  EXPECT_TRUE(dialog.GetPreview().empty());
  EXPECT_FALSE(dialog.GetStandardPopsUsed());
  // The column choice is kept apart from the file choice: it is stored even though no file is in
  // use now.
  dialog.ChooseColumn(1);
  EXPECT_EQ(dialog.GetStandardPopsColumn(), 1);
  EXPECT_TRUE(prompter.IsScriptDone());
}

#ifdef TK_PROGRAM_DIR
// The files the program ships: the World (WHO 2000-2025) Std Million in 19
// and 18 age groups, found beside the program in the build tree, listed
// without a warning, a million in all.
TEST(dlgStandardPops, TheShippedFilesAreFoundAndPreviewed) {
  const std::string folder = dlgStandardPops::DefaultFolder(TK_PROGRAM_DIR);
  tktest::knScriptedPrompter prompter;
  dlgStandardPops dialog(prompter, folder, {}, false);
  EXPECT_TRUE(prompter.GetAsked().empty());
  ASSERT_EQ(dialog.GetFileList(), (std::vector<std::string>{"World(WHO 2000 - 2025) Std Million(19 age groups)",
                                                             "World(WHO 2000 - 2025) Std Million(18 age groups)"}));
  // File 0 has 19 groups and file 1 has 18; both must add up to the same million, since they
  // differ only in how the youngest ages are split.
  for (int32_t file = 0; file < 2; ++file) {
    SCOPED_TRACE(file);
    dialog.ChooseFile(file);
    ASSERT_TRUE(dialog.GetStandardPopsUsed());
    ASSERT_EQ(dialog.GetPreview().size(), file == 0 ? 19u : 18u);
    long total = 0;
    for (const auto& [caption, population] : dialog.GetPreview()) {
      std::string digits;
      // std::stol stops at the first comma, so "17,917" would count as 17 unless the separators
      // are removed first.
      for (char c : population) if (c != ',') digits += c;
      total += std::stol(digits);
    }
    EXPECT_EQ(total, 1000000);
    EXPECT_EQ(dialog.GetPreview().back(), (std::pair<std::string, std::string>{"85+ years", "6,348"}));
  }
  dialog.ChooseFile(0);
  EXPECT_EQ(dialog.GetPreview()[0], (std::pair<std::string, std::string>{"0 years", "17,917"}));
  EXPECT_EQ(dialog.GetPreview()[1], (std::pair<std::string, std::string>{"1-4 years", "70,652"}));
  dialog.ChooseFile(1);
  // The first group here is the sum of the first two in the 19-group file: 17,917 + 70,652 =
  // 88,569.
  EXPECT_EQ(dialog.GetPreview()[0], (std::pair<std::string, std::string>{"0-4 years", "88,569"}));
}
#endif

}  // namespace
