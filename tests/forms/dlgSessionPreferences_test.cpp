/*
 * Drives the preferences dialog without a window, writing its public text fields directly and
 * letting a scripted prompter answer its message boxes. Ok validates the text, Apply carries it
 * into the session, and defaults travel through a store held in memory. Each expected box needs
 * its answer queued before the call that raises it.
 */
#include "forms/dlgSessionPreferences.h"

#include <gtest/gtest.h>

#include "session/knSession.h"
#include "support/knScriptedPrompter.h"

namespace {

class MemoryDefaults : public dlgSessionPreferencesDefaults {
 public:
  Values Load() override { return stored; }
  void Save(const Values& values) override { stored = values; }
  // The last value differs from the three before it, so finding "0.01" in jumpLevel after a load
  // shows that the fields were not mixed up.
  Values stored{"123", "0.05", "0.05", "0.05", "0.01"};
};

TEST(dlgSessionPreferences, AlphaLevelsStrictlyBetweenZeroAndOne) {
  tktest::knScriptedPrompter prompter;
  knSession session;
  dlgSessionPreferences dialog(prompter, session, "APC");
  EXPECT_EQ(dialog.aapcLabel, "AAPC");
  // Both bounds are exclusive, so "0" and "1" fail just as "1.5" does, and text that is no number
  // gets the same message.
  for (const char* level : {"0", "1", "1.5", "x"}) {
    dialog.apcLevel = level;
    prompter.AnswerMessage(knAnswer::Ok);
    EXPECT_FALSE(dialog.Ok()) << level;
    EXPECT_EQ(prompter.GetAsked().back().text, "Alpha levels must be between 0 and 1.");
    EXPECT_EQ(prompter.GetAsked().back().caption, "Note");
  }
  dialog.apcLevel = "0.01";
  EXPECT_TRUE(dialog.Ok());
  dialog.seed = " ";
  prompter.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(dialog.Ok());
  dialog.seed = "42";
  dialog.Apply(session);
  EXPECT_EQ(session.GetInt(knSession::NV_PERM_SEED), 42);
  EXPECT_DOUBLE_EQ(session.GetDouble(knSession::NV_APC_SIG_LEVEL), 0.01);
}

TEST(dlgSessionPreferences, SeedQuestionAskedOnceAndDefaults) {
  tktest::knScriptedPrompter prompter;
  knSession session;
  dlgSessionPreferences dialog(prompter, session, "APC");
  prompter.AnswerMessage(knAnswer::No);
  EXPECT_FALSE(dialog.SeedKeyAccepted('5'));
  // No second answer is queued: the earlier No is remembered, so the key is refused while the
  // count of boxes stays at 1.
  EXPECT_FALSE(dialog.SeedKeyAccepted('6'));  // asked once
  EXPECT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_FALSE(dialog.SeedKeyAccepted('x'));
  MemoryDefaults defaults;
  dialog.LoadDefaults(defaults);
  EXPECT_EQ(dialog.seed, "123");
  EXPECT_EQ(dialog.jumpLevel, "0.01");
  EXPECT_FALSE(dialog.loadDefaultsEnabled);
  dialog.knotLevel = "0.1";
  prompter.AnswerMessage(knAnswer::Ok);
  dialog.SetAsDefault(defaults);
  EXPECT_EQ(defaults.stored.knotLevel, "0.1");
  EXPECT_EQ(prompter.GetAsked().back().text, "Default settings have been saved.");
}

}  // namespace
