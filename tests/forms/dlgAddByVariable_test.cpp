/*
 * Drives the dialog that turns a column of the input file into a by variable of the session. Each
 * test opens a session form, passes its session and column names to the dialog, sets the selected
 * index and calls Ok. Ok either adds the variable to the session or shows a message through the
 * scripted prompter and returns false.
 */
#include "forms/dlgAddByVariable.h"

#include <gtest/gtest.h>

#include "core/KnException.h"
#include "frmSessionFixture.h"

namespace {

using AddByVariableTest = tkforms::SessionFormTest;

TEST_F(AddByVariableTest, AddsTheChosenColumn) {
  frmSession& form = OpenRates(2, 10, false);
  std::vector<std::string> columns = form.InputFilePage().GetColumns();
  // The pushed name does not show up as an entry; the list ends in <MISSING HEADER> instead.
  columns.push_back("extra");
  dlgAddByVariable dialog(prompter_, &form.GetSession(), columns);
  EXPECT_EQ(dialog.GetEntries(), (std::vector<std::string>{"Sex", "Year", "Rate", "SE", "<MISSING HEADER>"}));
  // Queued before Ok, because the message is asked inside that call.
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  EXPECT_EQ(prompter_.GetAsked().back().text, "You must select at least one variable to add.");
  dialog.selected = 0;
  ASSERT_TRUE(dialog.Ok());
  ASSERT_EQ(form.GetSession().GetNumByVars(), 1);
  // Entries count from 0 but positions from 1, so entry 0 is stored as position 1.
  EXPECT_EQ(form.GetSession().GetByVar(0).GetPosition(), 1);
  EXPECT_THROW(dlgAddByVariable(prompter_, nullptr, columns), KnException);
}

TEST_F(AddByVariableTest, AColumnThatIsAlreadyAByVariableIsRefusedWithAMessage) {
  frmSession& form = OpenRates(2, 10, false);
  dlgAddByVariable first(prompter_, &form.GetSession(), form.InputFilePage().GetColumns());
  first.selected = 0;
  ASSERT_TRUE(first.Ok());
  // A new dialog on the same session still offers Sex as entry 0; the duplicate is caught in Ok,
  // not by leaving it off the list.
  dlgAddByVariable again(prompter_, &form.GetSession(), form.InputFilePage().GetColumns());
  again.selected = 0;
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(again.Ok());
  EXPECT_EQ(prompter_.GetAsked().back().text, "New Variable \"Sex\" is already a by variable.");
  EXPECT_EQ(form.GetSession().GetNumByVars(), 1);
  EXPECT_STREQ(form.GetSession().GetVar(0).GetName(), "Sex");
}

}  // namespace
