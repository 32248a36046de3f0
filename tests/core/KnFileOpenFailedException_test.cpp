/*
 * Checks that the exception for a failed file open brings its own source and level, and takes a
 * null message as empty text.
 */
#include "core/KnFileOpenFailedException.h"

#include <gtest/gtest.h>

namespace {

TEST(KnFileOpenFailedException, HasSourceKnIOAndLevelZero) {
  try {
    throw KnFileOpenFailedException("Error in opening file 'x.txt'.  No such file or directory.");
  } catch (KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Error in opening file 'x.txt'.  No such file or directory.");
    EXPECT_STREQ(e.GetSource(), "KnIO");
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
    EXPECT_EQ(e.GetHelpLink(), -1);
    // Catching by base reference keeps the thrown type, so a handler for KnException can still
    // tell an open failure apart.
    EXPECT_NE(dynamic_cast<KnFileOpenFailedException*>(&e), nullptr);
  }
}

TEST(KnFileOpenFailedException, NullMessageIsEmpty) {
  const KnFileOpenFailedException e(nullptr);
  EXPECT_STREQ(e.GetErrorMessage(), "");
  const KnFileOpenFailedException copy(e);
  EXPECT_STREQ(copy.GetSource(), "KnIO");
}

}  // namespace
