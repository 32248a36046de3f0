/*
 * Checks how problems and notices reach the user. DisplayBasisException picks a message box, a
 * warning or the full exception dialog from the exception's level, its help link and whether a
 * session is named. ShowNagWarning shows a notice that the user can switch off and stores that
 * choice. Scripted dialogs play the user: a test sets a handler, the shown dialog's model is
 * passed to it, and the handler checks the model and presses its buttons. Everything hangs on one
 * shell context, which holds the prompter, the dialogs and the downloader.
 */
#include "forms/knNotices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "forms/knNoticeModels.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knFakeDownloader.h"
#include "support/knScriptedPrompter.h"

namespace {

// Notice dialogs whose user acts as the test says, on the model.
class ScriptedDialogs : public knNoticeDialogs {
 public:
  std::function<void(knExceptionDialogModel&)> onException;
  std::function<bool(knWarningDialogModel&)> onWarning;
  std::function<void(knNagWarningModel&)> onNag;
  std::vector<std::string> shown;
  std::string lastCaption;

  void ShowException(knExceptionDialogModel& model) override {
    shown.push_back("exception");
    lastCaption = model.Caption();
    if (onException) onException(model);
  }
  bool ShowWarning(knWarningDialogModel& model) override {
    shown.push_back("warning");
    lastCaption = model.Caption();
    // Without a handler the warning counts as accepted.
    return onWarning ? onWarning(model) : true;
  }
  void ShowNagWarning(knNagWarningModel& model) override {
    shown.push_back("nag");
    if (onNag) onNag(model);
  }
};

// A help link of -1 stands for none. The call path is added from the inside out, and the dialog
// lists it in that same order.
KnException Raised(const char* message, KnException::Level level, int32_t helpLink = -1) {
  KnException e(message, "knTest", level);
  e.SetHelpLink(helpLink);
  e.AddCallpath("Inner()", "knInner");
  e.AddCallpath("OnRunClick()", "frmSession");
  return e;
}

class knNoticesTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // Both variables point into the test's own folder, so saved switches do not touch the user's
    // settings. The base SetUp runs first because the paths are built from that folder.
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    setenv("TRENDKNOT_DATA_DIR", PathOf("data").c_str(), 1);
    context_.prompter = &prompter_;
    context_.dialogs = &dialogs_;
    context_.downloader = &downloader_;
    context_.siteAddress = "https://site.test";
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the variables are taken back before other
    // tests run.
    unsetenv("TRENDKNOT_CONFIG_DIR");
    unsetenv("TRENDKNOT_DATA_DIR");
    TempDir::TearDown();
  }
  tktest::knScriptedPrompter prompter_;
  ScriptedDialogs dialogs_;
  tktest::knFakeDownloader downloader_;
  knShellContext context_;
};

TEST_F(knNoticesTest, NotificationIsAMessageBoxCaptionedTrendknot) {
  prompter_.AnswerMessage(knAnswer::Ok);
  DisplayBasisException(context_, Raised("Nothing to export.", KnException::Notify));
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Trendknot");
  EXPECT_EQ(prompter_.GetAsked()[0].text, "Nothing to export.");
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(knNoticesTest, ShownByLevelAndHelpLink) {
  struct Case {
    KnException::Level level;
    int32_t helpLink;
    bool withSession;
    const char* shown;  // "message", "warning" or "exception"
  };
  // Without a session a notification is a message box and the other levels get the exception
  // dialog, help link or not. With a session, notifications and warnings get the warning dialog if
  // they have a help link and a message box if not, while a normal exception still gets the
  // exception dialog.
  const Case cases[] = {
      {KnException::Notify, -1, false, "message"},   {KnException::Warning, 2, false, "exception"},
      {KnException::Normal, 2, false, "exception"},  {KnException::Notify, -1, true, "message"},
      {KnException::Notify, 3, true, "warning"},     {KnException::Warning, 2, true, "warning"},
      {KnException::Warning, -1, true, "message"},   {KnException::Normal, 2, true, "exception"}};
  for (const Case& c : cases) {
    tktest::knScriptedPrompter prompter;
    ScriptedDialogs dialogs;
    // A copy of the context with its own prompter and dialogs, so that what one case shows is not
    // counted in the next.
    knShellContext context = context_;
    context.prompter = &prompter;
    context.dialogs = &dialogs;
    // Only a message box takes an answer from the script; the dialogs answer through
    // ScriptedDialogs.
    if (std::string(c.shown) == "message") prompter.AnswerMessage(knAnswer::Ok);
    const KnException e = Raised("Problem.", c.level, c.helpLink);
    if (c.withSession) DisplayBasisException(context, e, "rates.kns", 2, "");
    else DisplayBasisException(context, e);
    // A recorded question means a message box; otherwise the first dialog shown counts, and an
    // empty text means nothing was shown.
    const std::string shown = prompter.GetAsked().empty() ? (dialogs.shown.empty() ? "" : dialogs.shown[0])
                                                          : "message";
    EXPECT_EQ(shown, c.shown) << c.level << " " << c.helpLink << " " << c.withSession;
    if (shown == "message") {
      EXPECT_EQ(prompter.GetAsked()[0].caption, "Trendknot");
    }
  }
}

TEST_F(knNoticesTest, WarningWithTemplatesHelpLink) {
  // Kept outside the handler: if the warning were not shown, this would stay empty and the check
  // after the call would fail.
  std::string linkText;
  dialogs_.onWarning = [&](knWarningDialogModel& model) {
    linkText = model.LinkText();
    EXPECT_EQ(model.Caption(), "Warning!");
    EXPECT_FALSE(model.IsCancelVisible());
    EXPECT_EQ(model.OkText(), "Ok");
    // Help link 2 leads to the template page and also gives the wording of the link text.
    model.OnHelpLinkClick(context_);
    return true;
  };
  DisplayBasisException(context_, Raised("Template problem.", KnException::Warning, 2), "s.kns", 1, "");
  EXPECT_EQ(linkText, "To learn more about Trendknot Templates click here.");
  ASSERT_EQ(prompter_.GetOpenedUrls().size(), 1u);
  EXPECT_EQ(prompter_.GetOpenedUrls()[0], "https://site.test/help/trendknot/session-template.html");
}

TEST_F(knNoticesTest, ExceptionDialogShowsCallpathOnMoreAndCopiesOnlyAfterConfirm) {
  dialogs_.onException = [&](knExceptionDialogModel& model) {
    EXPECT_EQ(model.Caption(), "Exception!");
    EXPECT_EQ(model.AlarmText(),
              "An unexpected exception occurred in the program.\n"
              "Please contact technical support with the following information: ");
    EXPECT_TRUE(model.IsTechSupportVisible());
    EXPECT_FALSE(model.IsAmplified());
    EXPECT_EQ(model.MoreLessText(), "More-->>");
    EXPECT_EQ(model.ExtendedText(), "Callpath:\nInner() of knInner\nOnRunClick() of frmSession");
    EXPECT_NE(model.UserText().find("Tech Support button to be taken to the online Tech Support form."),
              std::string::npos);
    // "Disk failed." has 12 characters. The message was raised with spaces around it, so this also
    // shows that they are trimmed.
    EXPECT_EQ(model.UserText().substr(model.UserText().size() - 12), "Disk failed.");
    model.OnMoreLessClick();
    EXPECT_TRUE(model.IsAmplified());
    EXPECT_EQ(model.MoreLessText(), "Less-->>");
    // The notice is cancelled: nothing is copied, no page opens.
    prompter_.AnswerMessage(knAnswer::Cancel);
    // Tech support first asks for consent. A cancel returns false and leaves both clipboard and
    // browser alone, so the user can press the button again.
    EXPECT_FALSE(model.OnTechSupportClick(context_));
    EXPECT_EQ(prompter_.GetClipboardText(), "");
    EXPECT_TRUE(prompter_.GetOpenedUrls().empty());
    prompter_.AnswerMessage(knAnswer::Ok);
    EXPECT_TRUE(model.OnTechSupportClick(context_));
  };
  DisplayBasisException(context_, Raised("  Disk failed. ", KnException::Normal));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  // Two notices, the cancelled one and the confirmed one; the copy and the page opened come from
  // the second.
  ASSERT_EQ(prompter_.GetAsked().size(), 2u);
  EXPECT_EQ(prompter_.GetAsked()[1].caption, "Trendknot Tech Support Notice!");
  EXPECT_EQ(prompter_.GetClipboardText(),
            "--Error Message--\nDisk failed.\n\n--Extended Info--\nCallpath:\nInner() of knInner\n"
            "OnRunClick() of frmSession\n--End Of Error ");
  ASSERT_EQ(prompter_.GetOpenedUrls().size(), 1u);
  EXPECT_EQ(prompter_.GetOpenedUrls()[0], "https://site.test/help/trendknot/index.html#support");
}

TEST_F(knNoticesTest, ExceptionDialogCaptionsByLevelAndSession) {
  const KnException warning = Raised("W", KnException::Warning);
  // An empty alarm text lets the level choose the wording; a text that is given, as for the
  // notification below, replaces it.
  knExceptionDialogModel plain(warning, "");
  EXPECT_EQ(plain.Caption(), "Warning!");
  EXPECT_EQ(plain.AlarmText(), "A potential problem has developed : ");
  // A warning offers neither tech support nor the call path, so its user text is the bare message.
  EXPECT_FALSE(plain.IsTechSupportVisible());
  EXPECT_FALSE(plain.IsMoreLessVisible());
  EXPECT_EQ(plain.UserText(), "W");
  knExceptionDialogModel notify(Raised("N", KnException::Notify), "Custom alarm");
  EXPECT_EQ(notify.Caption(), "Notification");
  EXPECT_EQ(notify.AlarmText(), "Custom alarm");
  // This form takes the session's file name and job number, which go into the caption after the
  // level's own caption.
  knExceptionDialogModel session(Raised("E", KnException::Normal), "rates.kns", 3, "");
  EXPECT_EQ(session.Caption(), "Exception!  Session:  rates.kns Job-3");
  EXPECT_EQ(session.UserText().rfind(".........\nPlease contact technical support with the following information. You "
                                     "can\nemail the information directly",
                                     0),
            0u);
}

TEST_F(knNoticesTest, BatchWithoutDialogsAnswersSilently) {
  knShellContext batch = context_;
  // No dialogs in the context means that the exception goes to the prompter instead. There is no
  // More button there, so the call path is part of the text at once.
  batch.dialogs = nullptr;
  prompter_.AnswerMessage(knAnswer::Ok);
  DisplayBasisException(batch, Raised("Broken.", KnException::Normal));
  ASSERT_EQ(prompter_.GetAsked().size(), 1u);
  EXPECT_EQ(prompter_.GetAsked()[0].caption, "Exception!");
  EXPECT_NE(prompter_.GetAsked()[0].text.find("Callpath:"), std::string::npos);
}

TEST_F(knNoticesTest, NagNoticeStoresItsSwitchOnEveryWayOut) {
  // Ticked and cancelled: the notice is still turned off.
  dialogs_.onNag = [&](knNagWarningModel& model) {
    EXPECT_TRUE(model.IsFAQVisible());
    EXPECT_FALSE(model.IsDetailsVisible());
    EXPECT_FALSE(model.HasCloseButton());
    EXPECT_TRUE(model.IsCancelVisible());
    model.SetNoShowChecked(true);
    knRegistry registry;
    // Cancel decides the answer, false, but the ticked box is stored all the same.
    model.OnCancel(registry);
  };
  EXPECT_FALSE(ShowNagWarning(context_, "Coincident", "Two points coincide.", NAG_COINCIDENT, true));
  // A newly built registry reads the switch, so it must have been stored and not just kept in the
  // object used above.
  EXPECT_FALSE(knRegistry().GetNagOption(NAG_COINCIDENT));
  // Left unticked and OK: stays on.
  dialogs_.onNag = [&](knNagWarningModel& model) {
    EXPECT_TRUE(model.IsDetailsVisible());
    knRegistry registry;
    model.OnOk(registry);
  };
  // Each case uses a switch of its own, so one turned off earlier cannot affect the result here.
  EXPECT_TRUE(ShowNagWarning(context_, "Permutations", "Few permutations.", NAG_LOWER_PERMUTATIONS, false, false));
  EXPECT_TRUE(knRegistry().GetNagOption(NAG_LOWER_PERMUTATIONS));
  // Closed by the title bar with the box ticked: turned off, answer unchanged.
  dialogs_.onNag = [&](knNagWarningModel& model) {
    EXPECT_TRUE(model.HasCloseButton());
    model.SetNoShowChecked(true);
  };
  EXPECT_TRUE(ShowNagWarning(context_, kDefaultFontNoticeCaption, "x", NAG_DEFAULT_FONT, false, true));
  EXPECT_FALSE(knRegistry().GetNagOption(NAG_DEFAULT_FONT));
}

TEST(knDefaultFontNotice, ShowsOnlyWhenTheProgramsFontIsMissing) {
  // The same family means no notice. A different one needs it only when the last argument is true
  // as well.
  EXPECT_FALSE(IsDefaultFontNoticeNeeded("DejaVu Sans", kProgramFontFamily, true));
  EXPECT_TRUE(IsDefaultFontNoticeNeeded("Liberation Sans", kProgramFontFamily, true));
  EXPECT_FALSE(IsDefaultFontNoticeNeeded("Liberation Sans", kProgramFontFamily, false));
  EXPECT_EQ(DefaultFontNoticeText("Liberation Sans", "DejaVu Sans"),
            "Your default system font is Liberation Sans.  Trendknot is designed to be viewed in DejaVu Sans.  "
            "Some labels and controls may not display properly in other fonts.");
}

}  // namespace
