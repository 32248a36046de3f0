/*
 * Builds each notice dialog on a filled model and a shared shell context, presses its controls,
 * and checks what comes out at the other end: the clipboard text and opened pages kept by the
 * scripted prompter, the model's answer, and the switch stored in the registry. The order is the
 * same throughout: model first, then dialog, then showing it, because Qt reports the children of a
 * hidden window as not visible. Answers for the prompter are queued before the click that asks for
 * them. The last test needs no dialog and checks the font lookup behind one of the notices.
 */
#include "ui/knNoticeWidgets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <string>

#include "core/KnException.h"
#include "forms/knNoticeModels.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knFakeDownloader.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

class knNoticeWidgetsTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // Set before a test creates its first knRegistry, and the folder lies in the test's temporary
    // directory.
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    context_.prompter = &prompter_;
    context_.downloader = &downloader_;
    context_.siteAddress = "https://site.test";
  }
  void TearDown() override {
    unsetenv("TRENDKNOT_CONFIG_DIR");
    TempDir::TearDown();
  }
  // The context holds pointers to these two, so they are declared before it: members are destroyed
  // in reverse order, and the context goes first.
  tktest::knScriptedPrompter prompter_;
  tktest::knFakeDownloader downloader_;
  knShellContext context_;
};

TEST_F(knNoticeWidgetsTest, ExceptionDialogBindsItsModel) {
  KnException e("The output file could not be written.", "knOutput", KnException::Normal);
  // Call path entries are added innermost first and listed in that order. The source given to the
  // constructor, "knOutput", does not appear in the expected panel text.
  e.AddCallpath("Write()", "knOutputFile");
  e.AddCallpath("OnSaveClick()", "frmOutput");
  knExceptionDialogModel model(e, "");
  knExceptionDialog dialog(model, context_);
  tktest::SaveScreenshot(dialog, "exception_dialog_abridged");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Exception!");
  EXPECT_FALSE(dialog.CallpathPanel()->isVisible());
  EXPECT_EQ(dialog.MoreLessButton()->text().toStdString(), "More-->>");
  dialog.MoreLessButton()->click();
  EXPECT_TRUE(dialog.CallpathPanel()->isVisible());
  EXPECT_EQ(dialog.MoreLessButton()->text().toStdString(), "Less-->>");
  EXPECT_EQ(dialog.CallpathPanel()->toPlainText().toStdString(),
            "Callpath:\nWrite() of knOutputFile\nOnSaveClick() of frmOutput");
  tktest::SaveScreenshot(dialog, "exception_dialog_amplified");
  // The button asks before it copies: Cancel leaves the clipboard empty, and the second click,
  // answered Ok, fills it.
  prompter_.AnswerMessage(knAnswer::Cancel);
  dialog.TechSupportButton()->click();
  EXPECT_EQ(prompter_.GetClipboardText(), "");
  prompter_.AnswerMessage(knAnswer::Ok);
  dialog.TechSupportButton()->click();
  // A reverse search from position 0 can match only at the start, so a result of 0 means the text
  // begins with this message. What follows it is left open.
  EXPECT_EQ(prompter_.GetClipboardText().rfind("--Error Message--\nThe output file could not be written.", 0), 0u);

  knExceptionDialogModel warning(KnException("Few cohorts.", "x", KnException::Warning), "");
  knExceptionDialog warningDialog(warning, context_);
  // Without show() the two checks below would pass for any dialog.
  warningDialog.show();
  EXPECT_FALSE(warningDialog.TechSupportButton()->isVisible());
  EXPECT_FALSE(warningDialog.MoreLessButton()->isVisible());
}

TEST_F(knNoticeWidgetsTest, WarningDialogByHelpLink) {
  knWarningDialogModel templates("The template's data file is missing.", 2);
  knWarningDialog dialog(templates, context_);
  tktest::SaveScreenshot(dialog, "warning_dialog");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Warning!");
  EXPECT_NE(dialog.HelpLinkLabel()->text().indexOf("To learn more about Trendknot Templates click here."), -1);
  EXPECT_FALSE(dialog.CancelButton()->isVisible());
  // The link's own target is only "#", so the page opened has to come from the model's topic and
  // the context's site address.
  emit dialog.HelpLinkLabel()->linkActivated("#");
  EXPECT_EQ(prompter_.GetOpenedUrls().back(), "https://site.test/help/trendknot/session-template.html");

  knWarningDialogModel file("The variance-covariance matrix file is not valid.", 4);
  knWarningDialog request(file, context_);
  tktest::SaveScreenshot(request, "warning_dialog_file_request");
  EXPECT_EQ(request.windowTitle().toStdString(), "Valid File Needed!");
  EXPECT_EQ(request.OkButton()->text().toStdString(), "Browse...");
  EXPECT_TRUE(request.CancelButton()->isVisible());
}

TEST_F(knNoticeWidgetsTest, NagNoticeStoresItsSwitch) {
  { knRegistry registry; }
  knNagWarningModel model("Coincident Trendknots", "Two trendknots coincide in some permutations.",
                          NAG_COINCIDENT, true, true);
  knNagWarningDialog dialog(model, context_);
  tktest::SaveScreenshot(dialog, "nag_warning_dialog");
  EXPECT_TRUE(dialog.FAQLink()->isVisible());
  EXPECT_FALSE(dialog.DetailsLink()->isVisible());
  // Ticked before Cancel, which shows that the switch is stored even when the notice is answered
  // with no.
  dialog.NoShowBox()->setChecked(true);
  dialog.CancelButton()->click();
  EXPECT_FALSE(model.GetAnswer());
  EXPECT_FALSE(knRegistry().GetNagOption(NAG_COINCIDENT));

  knNagWarningModel font("Default System Font", "x", NAG_DEFAULT_FONT, false, true);
  knNagWarningDialog fontDialog(font, context_);
  fontDialog.show();
  EXPECT_FALSE(fontDialog.CancelButton()->isVisible());
  // With no Cancel button, closing counts as yes, and the unticked box leaves the notice switched
  // on.
  fontDialog.close();  // the title bar's close button
  EXPECT_TRUE(font.GetAnswer());
  EXPECT_TRUE(knRegistry().GetNagOption(NAG_DEFAULT_FONT));
}

TEST(knResolvedFontFamily, InstalledFontKeepsItsNameAMissingOneDoesNot) {
  // fonts-dejavu-core is a dependency of the program.
  const std::string dejavu = knResolvedFontFamily(kProgramFontFamily);
  EXPECT_FALSE(IsDefaultFontNoticeNeeded(dejavu, kProgramFontFamily, true)) << dejavu;
  // No font has this made-up name, so the family resolved must call for the notice.
  const std::string missing = knResolvedFontFamily("No Such Font Family 7160");
  EXPECT_TRUE(IsDefaultFontNoticeNeeded(missing, "No Such Font Family 7160", true)) << missing;
}

}  // namespace
