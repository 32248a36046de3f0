/*
 * Captures debug output through a callback and checks that a message with a line end inside
 * arrives in one piece.
 */
#include "core/KnDebugSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KnDebugSink, CaptureReceivesEachWholeMessage) {
  std::vector<std::string> got;
  KnDebugSinkSetCapture([&](const std::string& s) { got.push_back(s); });
  EXPECT_TRUE(KnDebugSinkEnabled());
  KnDebugSinkWrite("first line\r\nsecond line");
  KnDebugSinkWrite(std::string("x"));
  // The callback refers to the local vector, so it is replaced before the test ends.
  KnDebugSinkSetCapture({});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "first line\r\nsecond line");
  EXPECT_EQ(got[1], "x");
}
