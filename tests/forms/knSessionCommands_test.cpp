#include "forms/knSessionCommands.h"

#include <gtest/gtest.h>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

class knSessionCommandsTest : public tktest::TempDir {
 protected:
  knRegistry Registry() { return knRegistry(KnString(PathOf("config").c_str()), KnString(dir_.c_str())); }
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

TEST_F(knSessionCommandsTest, DefaultsLiveInThePreferencesStore) {
  knRegistry registry = Registry();
  knRegistrySessionDefaults defaults(registry);
  const auto fresh = defaults.Load();
  EXPECT_EQ(fresh.seed, "7160");
  EXPECT_EQ(fresh.knotLevel, "0.05");
  EXPECT_EQ(fresh.jumpLevel, "0.05");
  defaults.Save({"42", "0.01", "0.02", "0.03", "0.04"});
  knRegistry again = Registry();
  double knot = 0, apc = 0, aapc = 0, jump = 0;
  int32_t seed = 0;
  again.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  EXPECT_EQ(seed, 42);
  EXPECT_DOUBLE_EQ(knot, 0.01);
  EXPECT_DOUBLE_EQ(apc, 0.02);
  EXPECT_DOUBLE_EQ(aapc, 0.03);
  EXPECT_DOUBLE_EQ(jump, 0.04);
  const auto back = knRegistrySessionDefaults(again).Load();
  EXPECT_EQ(back.aapcLevel, "0.03");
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
  prompter.AnswerMessage(knAnswer::Ok);
  knGetSessionPrinter().PrintSession(session, "Trendknot Session - a.kns");
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, knSessionPrinterStandIn::kMessage);
  EXPECT_EQ(prompter.GetAsked()[0].caption, "Trendknot");

  RecordingPrinter printer;
  knSetSessionPrinter(&printer);
  knGetSessionPrinter().PrintSession(session, "Trendknot Session - a.kns");
  knSetSessionPrinter(nullptr);
  EXPECT_EQ(printer.printed, &session);
  EXPECT_EQ(printer.title, "Trendknot Session - a.kns");
  EXPECT_EQ(prompter.GetAsked().size(), 1u);
  knSetShellContext(knShellContext());
}

}  // namespace
