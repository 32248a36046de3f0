/*
 * Checks two commands of a session window: editing the preferences and printing. The preferences
 * go into a model that a callback edits in place of the dialog, and the callback's result decides
 * whether they are written back to the session. The printer and the shell context are program-wide
 * settings, so the print test puts both back when it is done.
 */
#include "forms/knSessionCommands.h"

#include <gtest/gtest.h>

#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "support/knScriptedPrompter.h"

namespace {

class knSessionCommandsTest : public ::testing::Test {
 protected:
  tktest::knScriptedPrompter prompter;
};

TEST_F(knSessionCommandsTest, PreferencesChangeTheSessionOnlyOnOk) {
  knSession session;
  session.SetDouble(knSession::NV_APC_SIG_LEVEL, 0.05);
  bool shown = false;
  EXPECT_FALSE(SessionPreferencesClick(session, prompter, [&](dlgSessionPreferences& model) {
    shown = true;
    EXPECT_EQ(model.apcLabel, "APC");
    EXPECT_EQ(model.aapcLabel, "AAPC");
    EXPECT_EQ(model.apcLevel, "0.05");
    model.apcLevel = "0.2";
    // False stands for leaving the dialog without OK: the 0.2 stays in the model and the session
    // keeps 0.05.
    return false;
  }));
  EXPECT_TRUE(shown);
  EXPECT_DOUBLE_EQ(session.GetDouble(knSession::NV_APC_SIG_LEVEL), 0.05);
  EXPECT_TRUE(SessionPreferencesClick(session, prompter, [](dlgSessionPreferences& model) {
    model.apcLevel = "0.2";
    model.seed = "123";
    return true;
  }));
  EXPECT_DOUBLE_EQ(session.GetDouble(knSession::NV_APC_SIG_LEVEL), 0.2);
  EXPECT_EQ(session.GetInt(knSession::NV_PERM_SEED), 123);
}

class RecordingPrinter : public knSessionPrinter {
 public:
  void PrintSession(knSession& session, const std::string& windowText) override {
    printed = &session;
    title = windowText;
  }
  knSession* printed = nullptr;
  std::string title;
};

TEST_F(knSessionCommandsTest, PrintGoesToThePrinterSetOrSaysTheReportIsMissing) {
  knShellContext context;
  context.prompter = &prompter;
  knSetShellContext(context);
  knSession session;
  // With no printer set, printing shows a message through the context's prompter, so the context
  // and this answer must be in place first.
  prompter.AnswerMessage(knAnswer::Ok);
  knGetSessionPrinter().PrintSession(session, "Trendknot Session - a.kns");
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, knSessionPrinterStandIn::kMessage);
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Trendknot");

  RecordingPrinter printer;
  knSetSessionPrinter(&printer);
  knGetSessionPrinter().PrintSession(session, "Trendknot Session - a.kns");
  // The printer is a local object registered by address, so it must be unset before it goes out of
  // scope.
  knSetSessionPrinter(nullptr);
  EXPECT_EQ(printer.printed, &session);
  EXPECT_EQ(printer.title, "Trendknot Session - a.kns");
  EXPECT_EQ(prompter.GetAsked().size(), 1u);
  knSetShellContext(knShellContext());
}

}  // namespace
