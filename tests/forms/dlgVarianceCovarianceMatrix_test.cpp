/*
 * Loads a variance-covariance matrix from a text file and checks its preview against the list of
 * observations. Shown reads the file and must come first; Ok then compares the size and stores the
 * delimiter in the session. A missing file already fails in Shown, while a matrix of the wrong
 * size is previewed and refused only by Ok.
 */
#include "forms/dlgVarianceCovarianceMatrix.h"

#include <gtest/gtest.h>

#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using MatrixTest = tktest::TempDir;

TEST_F(MatrixTest, PreviewAndValidation) {
  tktest::knScriptedPrompter prompter;
  knSession session;
  const std::string file = PathOf("m.csv");
  tktest::WriteFileBytes(file, "1,0.5,0\n0.5,2,0.1\n0,0.1,3\n");
  dlgVarianceCovarianceMatrix dialog(prompter, session, file, {"2000", "2001", "2002"});
  ASSERT_TRUE(dialog.Shown());
  // Nothing sets the delimiter beforehand; 2 is what the dialog holds once the comma-separated
  // file is shown.
  EXPECT_EQ(dialog.delimiter, 2);
  EXPECT_EQ(dialog.GetRowsText(), "3");
  EXPECT_EQ(dialog.GetColumnsText(), "3");
  EXPECT_EQ(dialog.GetColumnCaptions(), (std::vector<std::string>{"2000", "2001", "2002"}));
  // The grid is indexed by row and then column, both from 0, so this is the last value of the
  // second line.
  EXPECT_EQ(dialog.GetGrid()[1][2], "0.1");
  ASSERT_TRUE(dialog.Ok());
  EXPECT_EQ(session.GetInt(knSession::NV_VCV_DELIMITER), 2);

  // A 3 by 3 matrix for 4 observations is refused with the browse hint.
  dlgVarianceCovarianceMatrix four(prompter, session, file, {"2000", "2001", "2002", "2003"});
  ASSERT_TRUE(four.Shown());
  // Three columns cannot be paired with four observations, so no captions are given at all.
  EXPECT_TRUE(four.GetColumnCaptions().empty());
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(four.Ok());
  const std::string text = prompter.GetAsked().back().text;
  // The compared ending is exactly 45 characters long, counting its leading line break; a change
  // to the wording needs a new count.
  EXPECT_EQ(text.substr(text.size() - 45), "\nClick 'Browse' to provide vaild matrix file.");

  dlgVarianceCovarianceMatrix missing(prompter, session, PathOf("none.csv"), {});
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(missing.Shown());
  EXPECT_EQ(prompter.GetAsked().back().text,
            "Could not load matrix.  The selected file: " + PathOf("none.csv") + " does not exist.");
}

}  // namespace
