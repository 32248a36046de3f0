/*
 * Drives the session preferences dialog through its own widgets, with a real model behind it. The
 * fixture owns what the dialog is given: a model built from one shared session, an in-memory store
 * of defaults and a context that points at a scripted prompter. A test queues the prompter's
 * answer, then clicks or types, then reads the boxes, the dialog's result and the questions
 * recorded.
 */
#include "ui/knSessionPreferencesDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "forms/dlgSessionPreferences.h"
#include "forms/knShellContext.h"
#include "session/knSession.h"
#include "support/knScreenshot.h"
#include "support/knScriptedPrompter.h"

namespace {

class MemoryDefaults : public dlgSessionPreferencesDefaults {
 public:
  Values Load() override { return stored; }
  void Save(const Values& values) override { stored = values; }
  Values stored{"123", "0.04", "0.03", "0.02", "0.01"};
};

// sendEvent returns after the widget has handled the key, so the box can be read at once.
void Type(QWidget* w, Qt::Key key, const char* text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
  QApplication::sendEvent(w, &press);
}

class knSessionPreferencesDialogTest : public ::testing::Test {
 protected:
  knSessionPreferencesDialogTest() : model(prompter, Session(), "APC") { context.prompter = &prompter; }
  static const knSession& Session() {
    // One session object serves all tests, but both values are set again on each call, so a
    // fixture starts from seed 7160 and level 0.05.
    static knSession session;
    session.SetInt(knSession::NV_PERM_SEED, 7160);
    session.SetDouble(knSession::NV_KNOT_SIG_LEVEL, 0.05);
    return session;
  }
  // Members are constructed in declaration order, so prompter has to stay above model, which is
  // built from it.
  tktest::knScriptedPrompter prompter;
  knShellContext context;
  MemoryDefaults defaults;
  dlgSessionPreferences model;
};

TEST_F(knSessionPreferencesDialogTest, TheBoxesShowTheSessionAndOkChecksThem) {
  knSessionPreferencesDialog dialog(model, defaults, context);
  tktest::SaveScreenshot(dialog, "session_preferences_dialog");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Session Preferences");
  EXPECT_EQ(dialog.SeedEdit()->text().toStdString(), "7160");
  EXPECT_EQ(dialog.LevelEdit(0)->text().toStdString(), "0.05");
  EXPECT_TRUE(dialog.LoadDefaultsButton()->isEnabled());
  EXPECT_FALSE(dialog.SetAsDefaultButton()->isEnabled());

  // 1.5 lies above the range 0 to 1. The answer is queued before the click because the question
  // comes during it.
  dialog.LevelEdit(1)->setText("1.5");
  prompter.AnswerMessage(knAnswer::Ok);
  dialog.OkButton()->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(prompter.GetAsked().size(), 1u);
  EXPECT_EQ(prompter.GetAsked()[0].text, "Alpha levels must be between 0 and 1.");

  dialog.LevelEdit(1)->setText("0.2");
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(model.apcLevel, "0.2");
}

TEST_F(knSessionPreferencesDialogTest, TypingASeedAsksOnceAndDefaultsLoad) {
  knSessionPreferencesDialog dialog(model, defaults, context);
  dialog.show();
  // "No" keeps the seed: the key is dropped, and the question is not asked again.
  prompter.AnswerMessage(knAnswer::No);
  Type(dialog.SeedEdit(), Qt::Key_9, "9");
  EXPECT_EQ(dialog.SeedEdit()->text().toStdString(), "7160");
  // No second answer is queued: this key must be dropped without a question.
  Type(dialog.SeedEdit(), Qt::Key_8, "8");
  EXPECT_EQ(dialog.SeedEdit()->text().toStdString(), "7160");
  EXPECT_EQ(prompter.GetAsked().size(), 1u);

  dialog.LoadDefaultsButton()->click();
  EXPECT_EQ(dialog.SeedEdit()->text().toStdString(), "123");
  EXPECT_EQ(dialog.LevelEdit(3)->text().toStdString(), "0.01");
  EXPECT_FALSE(dialog.LoadDefaultsButton()->isEnabled());
}

}  // namespace
