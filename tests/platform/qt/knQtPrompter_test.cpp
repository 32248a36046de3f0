#include "platform/qt/knQtPrompter.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "platform/knSilentPrompter.h"

namespace {

TEST(knQtPrompter, ScreensAndClipboardComeFromTheDesktop) {
  knQtPrompter prompter;
  const std::vector<knScreenArea> screens = prompter.Screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(screens.front().width, 0);
  EXPECT_GT(screens.front().height, 0);
  EXPECT_GT(prompter.HorizontalDpi(), 0.0);
  prompter.SetClipboardText("Callpath: \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8().toStdString(), "Callpath: \xc3\xa9t\xc3\xa9");
  EXPECT_FALSE(prompter.OpenUrl(""));
}

TEST(knSilentPrompter, AnswersTheDefaultButtonAndKeepsTheMessages) {
  knSilentPrompter prompter;
  EXPECT_EQ(prompter.Message("Saved.", "Trendknot", knButtons::Ok, knIcon::Information), knAnswer::Ok);
  EXPECT_EQ(prompter.Message("Save?", "", knButtons::YesNoCancel, knIcon::Question), knAnswer::Yes);
  EXPECT_EQ(prompter.Message("Again?", "Run", knButtons::RetryCancel, knIcon::Warning), knAnswer::Retry);
  EXPECT_FALSE(prompter.OpenFile(knFileQuestion{}).has_value());
  EXPECT_EQ(prompter.GetMessages(), (std::vector<std::string>{"Trendknot: Saved.", "Save?", "Run: Again?"}));
}

}  // namespace
