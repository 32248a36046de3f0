// The AAPC ranges and display options dialogs as widgets: the controls
// reach their models, and screenshots of both for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"
#include "ui/knAAPCDefinitionsDialog.h"
#include "ui/knDisplayOptionsDialog.h"

namespace {

using M = knDisplayOptionsModel;

// Holds what both dialogs edit: a session, the graph and output options, and the x values. The
// dialogs get these by reference, so a test reads the stored result straight from the members.
class knOptionDialogsTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    // The interval method and both sets of defaults must be in place before a test constructs a
    // dialog, since the dialog fills its controls from them.
    session_.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
    output_.SetUninitializedToDefault();
    graph_.SetUninitializedToDefaults();
  }
  void TearDown() override {
    unsetenv("TRENDKNOT_CONFIG_DIR");
    tktest::TempDir::TearDown();
  }
  // Setting the text from code makes Qt send textChanged but not textEdited, which is kept for a
  // user's typing. The signal is therefore sent by hand, so that the dialog reacts as it does to
  // keys.
  static void Type(QLineEdit* edit, const char* text) {
    edit->setText(text);
    emit edit->textEdited(edit->text());
  }
  // Eleven yearly values. A range of last observations needs at least two, so the selector offers
  // 2 to 11, which makes ten entries.
  std::vector<double> x_{2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009, 2010};
  knSession session_;
  GraphDisplayOptions graph_;
  OutputDisplayOptions output_;
  tktest::knScriptedPrompter prompter_;
};

TEST_F(knOptionDialogsTest, AAPCDialogAddsDeletesAndStoresRanges) {
  knAAPCDefinitionsDialog dialog(session_, x_, true, -1, prompter_);
  const auto& c = dialog.GetControls();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Specify AAPC Ranges");
  EXPECT_EQ(c.selectors[0]->count(), 10);
  c.lastN[0]->setChecked(true);
  // Entry i stands for i + 2 observations: entry 3 is 5 observations, and the fifth value from the
  // end of 2000 to 2010 is 2006.
  c.selectors[0]->setCurrentIndex(3);
  EXPECT_EQ(c.lower[0]->text().toStdString(), "2006");  // the last 5 observations
  c.add->click();
  c.add->click();
  // The two ranges share the end point 2004, which the dialog accepts.
  Type(c.starts[0], "2000");
  Type(c.ends[0], "2004");
  Type(c.starts[1], "2004");
  Type(c.ends[1], "2010");
  EXPECT_TRUE(c.setDefaults->isEnabled());
  dialog.show();
  tktest::SaveScreenshot(dialog, "aapc_definitions_dialog");
  // Deleting the first row moves the second range up into it, so row 0 now starts at 2004 and row
  // 1 is hidden.
  c.deletes[0]->click();
  EXPECT_EQ(c.starts[0]->text().toStdString(), "2004");
  EXPECT_FALSE(c.starts[1]->isVisibleTo(&dialog));
  c.ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // OK has written to the session: the one custom range left, and the last observations as their
  // count, 5, not as the start value 2006.
  const knAAPCRanges& ranges = session_.GetAAPCRanges();
  ASSERT_EQ(ranges.GetStartRangeVector().GetNumElements(), 1u);
  EXPECT_DOUBLE_EQ(ranges.GetStartRangeVector()[0], 2004);
  ASSERT_EQ(ranges.GetLastObsVector().GetNumElements(), 1u);
  EXPECT_EQ(ranges.GetLastObsVector()[0], 5);
}

// A deleted range's row leaves the dialog: the rows left keep their
// spacing and the dialog its rows' height.
TEST_F(knOptionDialogsTest, AAPCDialogShrinksWhenARangeIsDeleted) {
  knAAPCDefinitionsDialog dialog(session_, x_, true, -1, prompter_);
  const auto& c = dialog.GetControls();
  dialog.show();
  for (int r = 0; r < 3; ++r) c.add->click();
  // The layout is recomputed in the event loop, so positions and height are measured only after
  // the pending events have run. The same holds after the delete below.
  QApplication::processEvents();
  // Takes a row's position from its delete button, in the dialog's own coordinates.
  auto top = [&](int r) { return c.deletes[r]->mapTo(&dialog, QPoint(0, 0)).y(); };
  const int spacing = top(1) - top(0);
  const int height = dialog.height();
  // The last of the three rows goes, so rows 0 and 1 can be compared before and after: spare
  // height spread between them would change their spacing.
  c.deletes[2]->click();
  QApplication::processEvents();
  EXPECT_FALSE(c.deletes[2]->isVisibleTo(&dialog));
  EXPECT_EQ(top(1) - top(0), spacing);
  EXPECT_LT(dialog.height(), height);
  tktest::SaveScreenshot(dialog, "aapc_definitions_after_delete");
}

// Load Defaults changes the controls: Apply takes them.
TEST_F(knOptionDialogsTest, LoadDefaultsEnablesApply) {
  M::Inputs inputs;
  inputs.currentTab = 1;
  knDisplayOptionsDialog dialog(graph_, output_, session_, inputs, x_, prompter_);
  auto* y = qobject_cast<QLineEdit*>(dialog.GetControl(M::YValueDP));
  ASSERT_NE(y, nullptr);
  // Applying a 7 first does two things: the stored value now differs from the default, so there is
  // something to load, and Apply is disabled, so only the load can enable it again.
  Type(y, "7");
  dialog.GetApplyButton()->click();
  ASSERT_FALSE(dialog.GetApplyButton()->isEnabled());
  QPushButton* load = dialog.GetDefaultsButton(M::kStatisticsPage, true);
  ASSERT_TRUE(load->isEnabled());
  load->click();
  EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
  // The controls now show the defaults, so there is nothing left to load.
  EXPECT_FALSE(load->isEnabled());
}

TEST_F(knOptionDialogsTest, DisplayOptionsDialogBindsItsControls) {
  M::Inputs inputs;
  inputs.currentTab = 1;
  // The advanced type decides which statistics controls are shown: a comparison shows CompPValue
  // and hides ClusterEst.
  inputs.advancedType = knSession::AA_COMPARISON;
  knDisplayOptionsDialog dialog(graph_, output_, session_, inputs, x_, prompter_);
  EXPECT_EQ(dialog.GetPages()->currentIndex(), M::kStatisticsPage);
  EXPECT_FALSE(dialog.GetApplyButton()->isEnabled());
  auto* y = qobject_cast<QLineEdit*>(dialog.GetControl(M::YValueDP));
  ASSERT_NE(y, nullptr);
  Type(y, "7");
  EXPECT_TRUE(dialog.GetApplyButton()->isEnabled());
  // Each page tracks its own changes: the edit on the statistics page leaves the graph page's
  // button disabled.
  EXPECT_TRUE(dialog.GetDefaultsButton(M::kStatisticsPage, false)->isEnabled());
  EXPECT_FALSE(dialog.GetDefaultsButton(M::kGraphPage, false)->isEnabled());
  EXPECT_TRUE(dialog.GetControl(M::CompPValue)->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.GetControl(M::ClusterEst)->isVisibleTo(&dialog));
  dialog.show();
  tktest::SaveScreenshot(dialog, "display_options_statistics");
  dialog.GetPages()->setCurrentIndex(M::kGraphPage);
  auto* legend = qobject_cast<QComboBox*>(dialog.GetControl(M::LegendLocation));
  ASSERT_NE(legend, nullptr);
  // The position fields are enabled by the legend's fifth entry.
  legend->setCurrentIndex(4);
  EXPECT_TRUE(dialog.GetControl(M::LegendX)->isEnabled());
  legend->setCurrentIndex(0);
  tktest::SaveScreenshot(dialog, "display_options_graph");
  dialog.GetApplyButton()->click();
  // The edit made on the other page is stored too: Apply covers more than the page shown.
  EXPECT_EQ(output_.GetInt(OutputDisplayOptions::OO_DATA_Y_PREC), 7);
  EXPECT_FALSE(dialog.GetApplyButton()->isEnabled());
  EXPECT_TRUE(prompter_.GetAsked().empty());
}

}  // namespace
