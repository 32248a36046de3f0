/*
 * Checks that KnCurrentException, called while an exception is being handled, turns it into a
 * KnException. The helper makes that call inside its own catch block, and the tests then compare
 * message, source, level and call path of what comes back.
 */
#include "core/KnCurrentException.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

template <class F>
KnException Caught(F raise) {
  // The name "worker" is only a fallback source: it shows for foreign exceptions, while a
  // KnException keeps its own. A raiser that throws nothing gives a default KnException.
  try {
    raise();
  } catch (...) {
    return KnCurrentException("worker");
  }
  return KnException();
}

TEST(KnCurrentException, EveryKindOfExceptionBecomesAKnException) {
  struct Case {
    const char* name;
    KnException caught;
    const char* message;
    const char* source;
  } cases[] = {
      {"ours", Caught([] { KnException::Generate("fit failed", "knCalculator"); }), "fit failed", "knCalculator"},
      {"bad_alloc", Caught([] { throw std::bad_alloc(); }), "Out of memory.", "worker"},
      {"standard", Caught([] { throw std::runtime_error("disk gone"); }), "disk gone", "worker"},
      {"other", Caught([] { throw 42; }), "Unknown exception.", "worker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.caught.GetErrorMessage(), c.message);
    EXPECT_STREQ(c.caught.GetSource(), c.source);
  }
}

TEST(KnCurrentException, KeepsTheCallPathAndLevelOfOurs) {
  const KnException e = Caught([] {
    try {
      KnException::GenerateNotificationf("Too few points: %d", "knCalculator", 3);
    } catch (KnException& inner) {
      inner.AddCallpath("DoCohort", "knCalculationHandler");
      // The bare throw passes on the same object, so the entry just added reaches the conversion.
      throw;
    }
  });
  EXPECT_STREQ(e.GetErrorMessage(), "Too few points: 3");
  EXPECT_EQ(e.GetLevel(), KnException::Notify);
  EXPECT_NE(std::string(e.GetCallpath()).find("DoCohort"), std::string::npos);
}

TEST(KnCurrentException, OutsideACatchBlockGivesUnknown) {
  EXPECT_STREQ(KnCurrentException(nullptr).GetErrorMessage(), "Unknown exception.");
}

}  // namespace
