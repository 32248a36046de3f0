/*
 * Pins down how KnException holds its message, source, call path, level and help link: their
 * starting values, how the raisers fill them, and how they survive formatting, copying and
 * rethrowing. The raisers run through one helper that hands back a copy, so the checks happen
 * after the handler has ended. The call path starts empty and grows as handlers add an entry and
 * rethrow.
 */
#include "core/KnException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Runs a raiser and returns what it threw.
template <typename F>
KnException Caught(F raise) {
  try {
    raise();
  } catch (KnException& e) {
    // Returning by value copies the exception before the handler releases it. Another exception
    // type passes through and fails the test in the framework.
    return e;
  }
  // FAIL() would return from the function without a value, so the failure is recorded and a
  // default exception returned.
  ADD_FAILURE() << "nothing was thrown";
  return KnException();
}

TEST(KnException, FreshExceptionIsEmptyWithNoHelpLinkAndLevelZero) {
  KnException e;
  EXPECT_STREQ(e.GetErrorMessage(), "");
  EXPECT_STREQ(e.GetSource(), "");
  EXPECT_STREQ(e.GetCallpath(), "");
  EXPECT_EQ(e.GetHelpLink(), -1);
  EXPECT_EQ(e.GetLevel(), KnException::Normal);
  EXPECT_STREQ(e.what(), "Unknown exception");
}

// what() is a fixed text that ignores the stored message, so a handler that wants the cause has to
// read GetErrorMessage().
TEST(KnException, WhatIsUnknownEvenWithAMessage) {
  KnException e("disk full", "KnIO");
  EXPECT_STREQ(e.what(), "Unknown exception");
  EXPECT_STREQ(e.GetErrorMessage(), "disk full");
}

TEST(KnException, CallpathEntriesAreSeparatedByExactlyOneLineEnd) {
  KnException e;
  e.AddCallpath("Remove()", "KnString");
  e.AddCallpath("Replace()", "KnString");
  EXPECT_STREQ(e.GetCallpath(), "Remove() of KnString\r\nReplace() of KnString");
}

TEST(KnException, CallpathEntryFormsFollowTheGivenParts) {
  struct Case {
    const char* function;
    const char* className;
    const char* detail;
    const char* expected;
  };
  // The parts work independently: a class name without a function still brings its " of ", which
  // is why that row starts with a space.
  const Case cases[] = {
      {"F()", "C", "x", "F() of C (x)"},
      {"F()", nullptr, nullptr, "F()"},
      {"F()", nullptr, "x", "F() (x)"},
      {nullptr, "C", nullptr, " of C"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    KnException e;
    e.AddCallpath(c.function, c.className, c.detail);
    EXPECT_STREQ(e.GetCallpath(), c.expected);
  }
}

// The separator depends on the path already having text, not on the new entry having any. The same
// call on a fresh exception leaves the path empty.
TEST(KnException, AllNullEntryAfterAnotherAddsOnlyTheSeparator) {
  KnException e;
  e.AddCallpath("A", "B");
  e.AddCallpath(nullptr, nullptr, nullptr);
  EXPECT_STREQ(e.GetCallpath(), "A of B\r\n");
}

// GenerateNotification gives Normal, while its formatting form gives Notify. The int that some
// overloads take is not the help link: with 42 passed, the link stays -1.
TEST(KnException, RaisersThrowTheirLevels) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain pointer, which hides the different raiser
    // signatures behind one type.
    KnException (*raise)();
    KnException::Level level;
  };
  const Case cases[] = {
      {"Generate", [] { return Caught([] { KnException::Generate("m", "S"); }); }, KnException::Normal},
      {"GenerateNotification", [] { return Caught([] { KnException::GenerateNotification("m", "S"); }); },
       KnException::Normal},
      {"Generatef", [] { return Caught([] { KnException::Generatef("%s", "S", "m"); }); }, KnException::Normal},
      {"GenerateNotificationf", [] { return Caught([] { KnException::GenerateNotificationf("%s", "S", "m"); }); },
       KnException::Notify},
      {"KnGenerateException", [] { return Caught([] { KnGenerateException("m", "S"); }); }, KnException::Normal},
      {"KnGenerateException int", [] { return Caught([] { KnGenerateException("m", 42, "S"); }); },
       KnException::Normal},
      {"KnGenerateExceptionf", [] { return Caught([] { KnGenerateExceptionf("%s", "S", "m"); }); },
       KnException::Normal},
      {"KnGenerateExceptionf int", [] { return Caught([] { KnGenerateExceptionf("%s", 42, "S", "m"); }); },
       KnException::Normal},
      {"KnGenerateWarning", [] { return Caught([] { KnGenerateWarning("m", "S"); }); }, KnException::Warning},
      {"KnGenerateWarningf", [] { return Caught([] { KnGenerateWarningf("%s", "S", "m"); }); },
       KnException::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KnException e = c.raise();
    EXPECT_EQ(e.GetLevel(), c.level);
    EXPECT_STREQ(e.GetErrorMessage(), "m");
    EXPECT_STREQ(e.GetSource(), "S");
    EXPECT_STREQ(e.GetCallpath(), "");
    EXPECT_EQ(e.GetHelpLink(), -1);
  }
}

TEST(KnException, GeneratefFormatsItsValues) {
  const KnException e =
      Caught([] { KnException::Generatef("Index (value=%d) is out of range, [%d, %d]", "KnString", 5, 0, 2); });
  EXPECT_STREQ(e.GetErrorMessage(), "Index (value=5) is out of range, [0, 2]");
  EXPECT_STREQ(e.GetSource(), "KnString");
}

// The first value is used twice: 10 fills the %d and becomes the help link, so the link number has
// to come first.
TEST(KnException, NotificationWithHelpTakesTheLinkFromTheFirstValue) {
  const KnException e = Caught(
      [] { KnException::GenerateNotificationWithHelpf("Cannot have more than %d by variables.", "knCombos", 10); });
  EXPECT_STREQ(e.GetErrorMessage(), "Cannot have more than 10 by variables.");
  EXPECT_EQ(e.GetHelpLink(), 10);
  EXPECT_EQ(e.GetLevel(), KnException::Notify);
  EXPECT_STREQ(e.GetSource(), "knCombos");
}

// Reading the link must not use up the value list: 77 still reaches %d, and the two values after
// it their own places.
TEST(KnException, NotificationWithHelpFormatsFurtherValuesToo) {
  const KnException e =
      Caught([] { KnException::GenerateNotificationWithHelpf("topic %d: %s %.2f", "S", 77, "see", 1.5); });
  EXPECT_STREQ(e.GetErrorMessage(), "topic 77: see 1.50");
  EXPECT_EQ(e.GetHelpLink(), 77);
}

TEST(KnException, SetErrorMessageFormatsAndGrows) {
  KnException e("ab", "S");
  e.SetErrorMessage("a %s b", "x");
  EXPECT_STREQ(e.GetErrorMessage(), "a x b");
  // With the two brackets the message is 5002 characters long, so a small fixed buffer would cut
  // it.
  const std::string longText(5000, 'q');
  e.SetErrorMessage("<%s>", longText.c_str());
  EXPECT_EQ(std::string(e.GetErrorMessage()), "<" + longText + ">");
  e.SetErrorMessage("%d", 7);  // shorter again
  EXPECT_STREQ(e.GetErrorMessage(), "7");
}

// The value points into the text being replaced, so the new message must be complete before the
// old one is overwritten or freed. Offset 7 skips "Error: ".
TEST(KnException, MessageFormattedFromAPartOfItselfKeepsThatPart) {
  KnException e("Error: disk full", "S");
  e.SetErrorMessage("%s", e.GetErrorMessage() + 7);  // shorter than before
  EXPECT_STREQ(e.GetErrorMessage(), "disk full");
  e.SetErrorMessage("%.4s", e.GetErrorMessage());
  EXPECT_STREQ(e.GetErrorMessage(), "disk");
}

// A text handed back to its own setter is lost. For the message this holds when it is passed as
// the format; passed as a %s value, it is kept.
TEST(KnException, SettingAnyTextToItsOwnCurrentTextEmptiesIt) {
  KnException e("msg", "src");
  e.SetCallpath("path");
  e.SetErrorMessage(e.GetErrorMessage());
  e.SetSource(e.GetSource());
  e.SetCallpath(e.GetCallpath());
  EXPECT_STREQ(e.GetErrorMessage(), "");
  EXPECT_STREQ(e.GetSource(), "");
  EXPECT_STREQ(e.GetCallpath(), "");
}

TEST(KnException, NullTextsGiveEmptyTexts) {
  KnException e(nullptr, nullptr, KnException::Warning);
  EXPECT_STREQ(e.GetErrorMessage(), "");
  EXPECT_STREQ(e.GetSource(), "");
  e.SetSource("s");
  e.SetSource(nullptr);
  EXPECT_STREQ(e.GetSource(), "");
}

// Copying and assigning must both duplicate the texts. The copy grows while first stays as it was,
// then first changes while assigned stays, so a shared buffer would show.
TEST(KnException, CopiesAreIndependent) {
  KnException first("m", "S", KnException::Warning);
  first.SetHelpLink(4);
  first.AddCallpath("A()", "X");
  KnException copy(first);
  copy.AddCallpath("B()", "Y");
  EXPECT_STREQ(first.GetCallpath(), "A() of X");
  EXPECT_STREQ(copy.GetCallpath(), "A() of X\r\nB() of Y");
  EXPECT_EQ(copy.GetLevel(), KnException::Warning);
  EXPECT_EQ(copy.GetHelpLink(), 4);

  KnException assigned;
  assigned = first;
  first.SetErrorMessageText("changed");
  EXPECT_STREQ(assigned.GetErrorMessage(), "m");
  EXPECT_STREQ(assigned.GetCallpath(), "A() of X");
}

// Both sides are one object, so clearing the target before reading the source would lose the
// texts. The operator and Copy() are tried in turn.
TEST(KnException, SelfAssignmentKeepsContents) {
  KnException e("m", "S", KnException::Notify);
  e.AddCallpath("A()", "X");
  KnException& alias = e;
  e = alias;
  e.Copy(alias);
  EXPECT_STREQ(e.GetErrorMessage(), "m");
  EXPECT_STREQ(e.GetSource(), "S");
  EXPECT_STREQ(e.GetCallpath(), "A() of X");
  EXPECT_EQ(e.GetLevel(), KnException::Notify);
}

// Init() is not a full reset: a reused exception stays at its old level until another one is set.
TEST(KnException, InitClearsTextsAndHelpLinkButKeepsLevel) {
  KnException e("m", "S", KnException::Warning);
  e.SetHelpLink(3);
  e.AddCallpath("A", "B");
  e.Init();
  EXPECT_STREQ(e.GetErrorMessage(), "");
  EXPECT_STREQ(e.GetSource(), "");
  EXPECT_STREQ(e.GetCallpath(), "");
  EXPECT_EQ(e.GetHelpLink(), -1);
  EXPECT_EQ(e.GetLevel(), KnException::Warning);
}

// A null format or source means "leave as it is", but level and help link are written in either
// case.
TEST(KnException, SetErrorLeavesNullPartsAlone) {
  KnException e("old", "src");
  // SetError() takes a va_list, so this variadic lambda builds one. va_start has to name the last
  // fixed parameter, and va_end must run before the return.
  auto set = [&e](const char* format, const char* source, ...) {
    va_list args;
    va_start(args, source);
    e.SetError(args, format, source, KnException::Notify, 9);
    va_end(args);
  };
  set(nullptr, nullptr);
  EXPECT_STREQ(e.GetErrorMessage(), "old");
  EXPECT_STREQ(e.GetSource(), "src");
  EXPECT_EQ(e.GetLevel(), KnException::Notify);
  EXPECT_EQ(e.GetHelpLink(), 9);
  set("n=%d", "other", 3);
  EXPECT_STREQ(e.GetErrorMessage(), "n=3");
  EXPECT_STREQ(e.GetSource(), "other");
}

TEST(KnException, FromStandardExceptionTakesItsTextAndAddsTheFunction) {
  const std::runtime_error error("bad thing");
  KnException e(error, "Run()", "knCalc");
  EXPECT_STREQ(e.GetErrorMessage(), "bad thing");
  EXPECT_STREQ(e.GetSource(), "knCalc");
  EXPECT_STREQ(e.GetCallpath(), "Run() of knCalc");
  EXPECT_EQ(e.GetLevel(), KnException::Normal);
  // With a null function no entry is made at all, not even the " of knCalc" that AddCallpath()
  // would give for a class name alone.
  KnException noFunction(error, nullptr, "knCalc");
  EXPECT_STREQ(noFunction.GetCallpath(), "");
}

// Catching by reference matters: caught by value, the entry would go into a local copy and be lost
// when the bare throw raises the original again.
TEST(KnException, RethrownExceptionCollectsTheCallPathInnermostFirst) {
  auto inner = [] {
    try {
      KnException::Generate("boom", "KnString");
    } catch (KnException& e) {
      e.AddCallpath("Remove()", "KnString");
      throw;
    }
  };
  auto outer = [&inner] {
    try {
      inner();
    } catch (KnException& e) {
      e.AddCallpath("Replace()", "KnString");
      throw;
    }
  };
  const KnException e = Caught(outer);
  EXPECT_STREQ(e.GetCallpath(), "Remove() of KnString\r\nReplace() of KnString");
}

}  // namespace
