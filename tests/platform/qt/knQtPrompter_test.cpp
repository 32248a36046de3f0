/*
 * Checks two implementations of the same prompting calls: one that talks to the real desktop
 * through Qt, and one that answers by itself and keeps what it was told. The Qt tests need a
 * running application object and, for the question box, a click scheduled from inside the test.
 */
#include "platform/qt/knQtPrompter.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/knSilentPrompter.h"

namespace {

TEST(knQtPrompter, ScreensAndClipboardComeFromTheDesktop) {
  knQtPrompter prompter;
  const std::vector<knScreenArea> screens = prompter.Screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(screens.front().width, 0);
  EXPECT_GT(screens.front().height, 0);
  EXPECT_GT(prompter.HorizontalDpi(), 0.0);
  // The two-byte UTF-8 characters reveal a wrong conversion to or from QString, which plain ASCII
  // text would hide.
  prompter.SetClipboardText("Callpath: \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8().toStdString(), "Callpath: \xc3\xa9t\xc3\xa9");
  EXPECT_FALSE(prompter.OpenUrl(""));
}

// A question whose buttons carry their own texts ("Yes" / "Do Not Close").
TEST(knQtPrompter, AYesNoQuestionShowsItsButtonTexts) {
  knQtPrompter prompter;
  QStringList texts;
  // AskYesNo blocks until the box is answered, so the click must be queued before the call. The
  // timer fires in the dialog's own event loop, when the box is the active modal widget.
  QTimer::singleShot(0, [&texts] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    for (QAbstractButton* b : box->buttons()) texts << b->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(prompter.AskYesNo("Close?", "Warning!", "Yes", "Do Not Close", knIcon::Warning), knAnswer::No);
  // The order of the buttons depends on the desktop's style, so the texts are sorted before the
  // comparison.
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"Do Not Close", "Yes"}));
}

TEST(knSilentPrompter, AnswersTheDefaultButtonAndKeepsTheMessages) {
  knSilentPrompter prompter;
  EXPECT_EQ(prompter.Message("Saved.", "Trendknot", knButtons::Ok, knIcon::Information), knAnswer::Ok);
  // With an empty title the kept message has no "title: " prefix.
  EXPECT_EQ(prompter.Message("Save?", "", knButtons::YesNoCancel, knIcon::Question), knAnswer::Yes);
  EXPECT_EQ(prompter.Message("Again?", "Run", knButtons::RetryCancel, knIcon::Warning), knAnswer::Retry);
  EXPECT_FALSE(prompter.OpenFile(knFileQuestion{}).has_value());
  EXPECT_EQ(prompter.GetMessages(), (std::vector<std::string>{"Trendknot: Saved.", "Save?", "Run: Again?"}));
}

}  // namespace
