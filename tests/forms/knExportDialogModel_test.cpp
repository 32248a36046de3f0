/*
 * Drives the export dialog's model without a window. Each test fills a Setup, builds the model
 * from it and reads back which boxes are checked and enabled. It then changes boxes and options
 * and calls Ok, which puts its questions to a scripted prompter, so answers have to be queued
 * before the call that asks for them. Defaults saved by one model are read by the next one built,
 * which is how the last test proves they were stored.
 */
#include "forms/knExportDialogModel.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PrivateFolders.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using M = knExportDialogModel;
using tktest::knScriptedPrompter;

class knExportDialogModelTest : public tktest::PrivateFolders {
 protected:
  // The tab picks the box that starts checked. Tab 1 starts with the data box alone, so unchecking
  // that box leaves nothing to export, and tab 4 starts with model selection.
  M::Setup Base(int tab) {
    M::Setup s;
    s.sOutputFilename = PathOf("run1.kno");
    s.iActiveTab = tab;
    return s;
  }
};

TEST_F(knExportDialogModelTest, InitialStatesByTabAndCaptions) {
  M::Setup s = Base(4);
  // Adds the selection results box on top of the one the tab checks.
  s.bSelectionResults = true;
  // The interval name changes the captions: "Monthly" gives MPCs and AMPCs.
  s.sIntervalName = "Monthly";
  const M m(s);
  EXPECT_TRUE(m.checked[M::BOX_MODEL_SELECTION]);
  EXPECT_TRUE(m.checked[M::BOX_SELECTION_RESULTS]);
  EXPECT_FALSE(m.checked[M::BOX_MADWD]);
  EXPECT_FALSE(m.enabled[M::BOX_MADWD]);
  EXPECT_FALSE(m.enabled[M::BOX_COMPARISON]);
  EXPECT_EQ(m.captions[M::BOX_APC], "*.Export.MPCs");
  EXPECT_EQ(m.captions[M::BOX_AAPC], "*.Export.AMPCs");
  // The .kno extension is dropped here. The export name then puts ".Export.Data" and the extension
  // after what is left.
  EXPECT_EQ(m.fileName, PathOf("run1"));
  EXPECT_EQ(m.GetExportFilename(knExportNames::EF_DATA), PathOf("run1.Export.Data.txt"));
  // No option has been changed yet. The next test finds the default buttons enabled after its
  // changes.
  EXPECT_FALSE(m.defaultButtonsEnabled);
  M::Setup t = Base(5);
  // On tab 5 the jump type decides between two boxes: 1 checks the jump model and leaves
  // comparison unchecked.
  t.iJumpType = 1;
  // For a temporary output the name run1 is not used: the proposal is "export" in the documents
  // folder.
  t.bIsTempFile = true;
  t.sDocumentsPath = "/home/u/Documents";
  const M j(t);
  EXPECT_TRUE(j.checked[M::BOX_JUMP_MODEL]);
  EXPECT_FALSE(j.checked[M::BOX_COMPARISON]);
  EXPECT_EQ(j.fileName, "/home/u/Documents/export");  // no user data folder
}

TEST_F(knExportDialogModelTest, ExportAllModelsAndSameColumn) {
  M m(Base(0));
  m.SetModels(DataExportOptions::ALL_MODELS);
  // Checks the enabled boxes, but leaves the run summary alone. A disabled box such as comparison
  // must stay unchecked.
  m.SetExportAll(true);
  EXPECT_TRUE(m.checked[M::BOX_DATA]);
  EXPECT_TRUE(m.checked[M::BOX_FINAL_SELECTED_MODEL]);
  EXPECT_TRUE(m.checked[M::BOX_APC]);
  EXPECT_FALSE(m.checked[M::BOX_COMPARISON]);  // not enabled
  EXPECT_FALSE(m.checked[M::BOX_RUN_SUMMARY]);
  EXPECT_TRUE(m.sameColumnEnabled);
  // With one model per data set there is no choice of columns, so the option reads true while its
  // control is disabled.
  m.SetModels(DataExportOptions::BEST_FIT_MODEL_ONLY);
  EXPECT_TRUE(m.options.modelsInSameColumn);
  EXPECT_FALSE(m.sameColumnEnabled);
  EXPECT_TRUE(m.defaultButtonsEnabled);
  m.SetModels(DataExportOptions::ALL_MODELS);
  // The other boxes are still checked from the export-all step, so this shows that the same-column
  // control depends on the data box as well as on ALL_MODELS.
  m.SetChecked(M::BOX_DATA, false);
  EXPECT_FALSE(m.sameColumnEnabled);
  m.SetExportAll(false);
  EXPECT_TRUE(m.checked[M::BOX_MODEL_ESTIMATES]);  // unchecking changes nothing
}

TEST_F(knExportDialogModelTest, OkChecks) {
  {  // A .csv name with tab delimiter: the comma warning; No keeps the dialog open.
    M m(Base(1));
    knScriptedPrompter p;
    p.AnswerFile(PathOf("out.csv"));
    m.Browse(p);
    // The extension of the chosen file carries over to the export files: out.csv gives
    // out.Export.Data.csv.
    EXPECT_EQ(m.GetExportFilename(knExportNames::EF_DATA), PathOf("out.Export.Data.csv"));
    p.AnswerMessage(knAnswer::No);
    EXPECT_FALSE(m.Ok(p));
    // The file dialog is recorded too, as question 0, so the warning is question 1.
    ASSERT_EQ(p.GetAsked().size(), 2u);
    EXPECT_EQ(p.GetAsked()[1].caption, "Warning");
    EXPECT_NE(p.GetAsked()[1].text.find("comma seperated files"), std::string::npos);
  }
  {  // Nothing checked.
    M m(Base(1));
    m.SetChecked(M::BOX_DATA, false);
    knScriptedPrompter p;
    p.AnswerMessage(knAnswer::Ok);
    EXPECT_FALSE(m.Ok(p));
    EXPECT_EQ(p.GetAsked()[0].text, "You must have at least one export option selected.");
  }
  {  // Graph size bounds.
    M m(Base(0));
    m.options.useHighResolutionGraphs = true;
    // 10000 is the largest width accepted. One more, zero and text that is not a number are
    // refused with a message.
    for (const auto& [w, ok] : {std::pair<const char*, bool>{"10000", true}, {"10001", false}, {"0", false}, {"x", false}}) {
      // A new prompter for each width keeps an unused answer from reaching the next one, and
      // IsScriptDone then shows that the refusal was really told.
      knScriptedPrompter p;
      m.widthText = w;
      if (!ok) p.AnswerMessage(knAnswer::Ok);
      EXPECT_EQ(m.Ok(p), ok) << w;
      EXPECT_TRUE(p.IsScriptDone());
    }
  }
  {  // Existing files are named; No keeps the dialog open.
    M m(Base(3));
    tktest::WriteFileBytes(PathOf("run1.Export.APC.txt"), "x");
    tktest::WriteFileBytes(PathOf("run1.Export.AAPC.txt"), "x");
    knScriptedPrompter p;
    p.AnswerMessage(knAnswer::No);
    EXPECT_FALSE(m.Ok(p));
    EXPECT_EQ(p.GetAsked()[0].text, PathOf("run1.Export.APC.txt") + " and\n" + PathOf("run1.Export.AAPC.txt") +
                                        " already exist.\n Would you like to replace?");
    // The same model is asked again with both files still there, so the answer alone decides
    // whether Ok succeeds.
    p.AnswerMessage(knAnswer::Yes);
    EXPECT_TRUE(m.Ok(p));
    EXPECT_EQ(m.GetExportType(), 0);
  }
}

TEST_F(knExportDialogModelTest, DefaultsRoundTripAndSilentOptions) {
  {
    // The block destroys this model before the next is built, so the values checked below can come
    // only from what SaveDefaults stored.
    M m(Base(1));
    m.options.fieldDelimiter = DataExportOptions::FIELD_SEMICOLON;
    m.options.missingString = DataExportOptions::MISSING_NA;
    m.options.byVariableFormat = DataExportOptions::BYVAR_LABELS;
    m.widthText = "800";
    knScriptedPrompter p;
    p.AnswerMessage(knAnswer::Ok);
    m.SaveDefaults(p);
    EXPECT_EQ(p.GetAsked()[0].text, "Default settings saved.");
    EXPECT_EQ(p.GetAsked()[0].caption, "Notice");
  }
  M m(Base(1));
  EXPECT_EQ(m.options.fieldDelimiter, DataExportOptions::FIELD_SEMICOLON);
  EXPECT_EQ(m.options.missingString, DataExportOptions::MISSING_NA);
  EXPECT_EQ(m.options.byVariableFormat, DataExportOptions::BYVAR_LABELS);
  EXPECT_EQ(m.widthText, "800");
  // The silent calls override the saved defaults just read: semicolon goes back to tab and NA to a
  // period. They also uncheck the graph box.
  m.SetExportTextOnlySilent();
  m.SetExportOptionsSilent();
  EXPECT_FALSE(m.checked[M::BOX_GRAPH]);
  EXPECT_TRUE(m.checked[M::BOX_MODEL_SELECTION]);
  EXPECT_FALSE(m.checked[M::BOX_RUN_SUMMARY]);
  EXPECT_EQ(m.options.fieldDelimiter, DataExportOptions::FIELD_TAB);
  EXPECT_EQ(m.options.missingString, DataExportOptions::MISSING_PERIOD);
  EXPECT_TRUE(m.options.modelsInSameColumn);
  const knExportChoice c = m.GetChoice();
  EXPECT_TRUE(c.data && c.modelSelection && !c.comparison && !c.runSummary);
}

}  // namespace
