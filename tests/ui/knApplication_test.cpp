// The program's application object: an exception that escapes an event is
// shown and the event loop goes on. This file has its own main, which makes
// the application object the program's.
#include "ui/knApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "core/KnException.h"
#include "forms/knShellContext.h"
#include "support/knScriptedPrompter.h"

namespace {

TEST(knApplicationTest, AnExceptionThatEscapesASlotIsShownAndTheProgramGoesOn) {
  tktest::knScriptedPrompter prompter;
  knShellContext context;
  context.prompter = &prompter;
  // The context installed next points at the local prompter, so the previous one is kept and put
  // back before the prompter goes out of scope.
  const knShellContext saved = knGetShellContext();
  knSetShellContext(context);
  prompter.AnswerMessage(knAnswer::Ok);
  prompter.AnswerMessage(knAnswer::Ok);
  bool after = false;
  // Zero-delay timers wait for exec() and then fire in the order they were started, so quit() runs
  // only after both throws and only if neither ended the loop.
  QTimer::singleShot(0, [] { KnException::Generate("The chosen column cannot be added.", "frmSession"); });
  QTimer::singleShot(0, [] { throw std::runtime_error("not a KnException"); });
  QTimer::singleShot(0, [&after] {
    after = true;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  knSetShellContext(saved);
  EXPECT_TRUE(after);
  ASSERT_EQ(prompter.GetAsked().size(), 2u);
  EXPECT_NE(prompter.GetAsked()[0].text.find("The chosen column cannot be added."), std::string::npos);
  EXPECT_NE(prompter.GetAsked()[1].text.find("not a KnException"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is built, so this must come first; a
  // value already set is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir runtime;
  if (runtime.isValid()) setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  knApplication app(argc, argv);
  // On Unix the application object adopts the user's locale, so the numeric part is reset after it
  // to keep the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
