/*
 * Takes one variable through the format editor: duplicate labels, a missing name, then two
 * accepted edits. Ok writes the name and format back to the variable and works out the data type
 * from the row values, so one editor can be accepted repeatedly with different results.
 */
#include "forms/frmFormatEditor.h"

#include <gtest/gtest.h>

#include "core/KnFormat.h"
#include "session/knVariable.h"
#include "support/knScriptedPrompter.h"

namespace {

TEST(frmFormatEditor, LabelsUsedTwiceAndTypes) {
  tktest::knScriptedPrompter prompter;
  KnFormat format;
  format.AddLine("1", "Male", -1);
  // Equals "Male" once blanks are trimmed and case is ignored, yet the listing below keeps the
  // label as typed.
  format.AddLine("2", " male ", -1);
  knVariable variable("Sex", 1, &format);
  frmFormatEditor editor(prompter, variable, 2, true, true, 0);
  EXPECT_EQ(editor.GetValueLabelText(), "1=Male\n2= male \n");
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(editor.Ok());
  EXPECT_EQ(prompter.GetAsked().back().text,
            "Error - the label \"male\" is used multiple times!  Leading blanks, trailing blanks, and case are ignored.");
  EXPECT_EQ(prompter.GetAsked().back().caption, "Edit Format");
  editor.Rows()[1].label = "Female";
  editor.Name() = "";
  // AssertInputValues returns the message instead of showing it, so no answer is queued.
  EXPECT_EQ(editor.AssertInputValues(), "Variable must have a name.");
  editor.Name() = "Gender";
  ASSERT_TRUE(editor.Ok());
  EXPECT_STREQ(variable.GetName(), "Gender");
  EXPECT_EQ(variable.GetFormat()->GetDataType(), 'I');
  EXPECT_STREQ(variable.GetFormat()->GetLabel(1).GetCString(), "Female");
  // One value that is not an integer turns the whole format from 'I' to 'A', although the other
  // row still holds "1".
  editor.Rows()[1].value = "F";
  ASSERT_TRUE(editor.Ok());
  EXPECT_EQ(variable.GetFormat()->GetDataType(), 'A');
  EXPECT_EQ(editor.HelpTopic(), 6);
}

}  // namespace
