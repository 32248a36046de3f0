/*
 * Checks when debug messages are written and where they go. The fixture installs its own output
 * and batch query, so a test switches a batch on through batch_ and reads the messages in output_.
 * Exceptions need only a running batch; debug messages also need the log to be activated.
 */
#include "forms/knDebugLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/OutputCapture.h"
#include "support/TkTestSupport.h"

namespace {

class knDebugLogTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    knSetDebugLogOutput([this](const std::string& text) { output_ += text; });
    knSetDebugLogBatchQuery([this] { return batch_; });
  }
  // Both callbacks capture the fixture, so they have to be removed before it is destroyed.
  void TearDown() override {
    knSetDebugLogOutput({});
    knSetDebugLogBatchQuery({});
    GoogleTestDebugLogActivate(false);
    TempDir::TearDown();
  }
  std::string output_;
  bool batch_ = false;
};

TEST_F(knDebugLogTest, WrittenOnlyWhileABatchRuns) {
  GoogleTestDebug("a");
  GoogleTestException("b");
  EXPECT_EQ(output_, "");
  batch_ = true;
  GoogleTestDebug("c");  // the debug log is off
  GoogleTestException("d");
  GoogleTestDebugLogActivate(true);
  GoogleTestDebug("e");
  EXPECT_EQ(output_, "d\ne\n");
}

TEST_F(knDebugLogTest, LongMessageReachesTheOutputWholeAndTheSinkCut) {
  batch_ = true;
  GoogleTestDebugLogActivate(true);
  const std::string text(600, 'x');
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [&] { GoogleTestDebug(text); });
  EXPECT_EQ(output_, text + "\n");
  ASSERT_EQ(got.sink.size(), 1u);
  // The sink gets 498 of the 600 characters plus the newline, while the output gets them all.
  EXPECT_EQ(got.sink[0], std::string(498, 'x') + "\n");
}

TEST_F(knDebugLogTest, DebugFileInTheUserDataFolder) {
  setenv("TRENDKNOT_DATA_DIR", PathOf("data").c_str(), 1);
  WriteToDebugFile("one", false);
  // True appends to the file and false starts it again.
  WriteToDebugFile("two", true);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data/DebugFile.txt")), "onetwo");
  WriteToDebugFile("three", false);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("data/DebugFile.txt")), "three");
  unsetenv("TRENDKNOT_DATA_DIR");
}

}  // namespace
