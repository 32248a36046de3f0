/*
 * Opens the preferences dialog on a registry in the test's temporary folder, changes two controls,
 * saves, and reads the new values back from that same registry.
 */
#include "ui/knPreferencesDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

class knPreferencesDialogTest : public tktest::TempDir {};

TEST_F(knPreferencesDialogTest, SaveStoresWhatTheControlsShow) {
  knRegistry registry(KnString(PathOf("config").c_str()), KnString(dir_.c_str()));
  tktest::knScriptedPrompter prompter;
  knShellContext context;
  context.prompter = &prompter;
  knPreferencesDialog dialog(registry, 6, prompter, context);
  tktest::SaveScreenshot(dialog, "preferences_dialog");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Options");
  EXPECT_EQ(dialog.ThreadsList()->count(), 6);
  EXPECT_EQ(dialog.ThreadsList()->currentText().toStdString(), "6");  // not set: the largest
  EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), dir_);
  // The entries count up from 1, so index 2 is the third entry and the registry must hold 3 after
  // saving.
  dialog.ThreadsList()->setCurrentIndex(2);
  dialog.SplashBox()->setChecked(false);
  // click() runs the connected slots before it returns, so the result and the registry can be
  // checked at once, without exec().
  dialog.SaveButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(registry.GetNumThreads(), 3);
  EXPECT_FALSE(registry.GetNagOption(NAG_SPLASHSCREEN));
}

}  // namespace
