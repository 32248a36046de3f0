/*
 * Checks the wrapper that runs a body, sends one line to the debug sink when a standard exception
 * passes through, and lets the exception continue. Output, error and sink are captured separately,
 * so a trace on the wrong channel shows up. KnException passes without a trace, and a normal
 * return hands back the body's value.
 */
#include "core/KnCallpath.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "support/OutputCapture.h"

namespace {

// Runs a traced body that throws e; returns the what() text that came out.
template <class E>
std::string ThrowThroughTrace(const E& e) {
  try {
    KnTraceStandardException([&] { throw e; });
  } catch (const E& passed) {
    // Reached only if an E came out; an unrelated type would miss this handler and fail the test.
    return passed.what();
  }
  return "nothing passed";
}

TEST(KnCallpath, AStandardExceptionIsTracedToTheDebugSinkAndThrownOnUnchanged) {
  std::string passed;
  const tktest::CapturedOutput got =
      tktest::CaptureOutput(true, [&] { passed = ThrowThroughTrace(std::runtime_error("no room")); });
  EXPECT_EQ(passed, "no room");
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.sink, std::vector<std::string>({"Standard exception: no room\n"}));
}

TEST(KnCallpath, WithTheSinkOffNothingReachesStandardOutputOrError) {
  // The environment can turn the sink on, and then the off state cannot be tested.
  if (KnDebugSinkEnabled()) GTEST_SKIP() << "TRENDKNOT_DEBUG=1 is set";
  std::string passed;
  const tktest::CapturedOutput got =
      tktest::CaptureOutput(false, [&] { passed = ThrowThroughTrace(std::bad_alloc()); });
  // The text of bad_alloc depends on the standard library, so it is compared with a fresh object's
  // text.
  EXPECT_EQ(passed, std::bad_alloc().what());
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
}

// Worker threads trace through the same sink: a tool's standard output (the
// tab-separated dump) never receives a trace.
TEST(KnCallpath, WorkerThreadsTraceToTheSinkToo) {
  std::string passed;
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [&] {
    std::thread worker([&] { passed = ThrowThroughTrace(std::out_of_range("index 7")); });
    // The join belongs inside the capture, so that the trace arrives while the sink is still being
    // recorded and passed is complete before it is read.
    worker.join();
  });
  EXPECT_EQ(passed, "index 7");
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.sink, std::vector<std::string>({"Standard exception: index 7\n"}));
}

TEST(KnCallpath, AKnExceptionPassesWithoutATrace) {
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [&] {
    try {
      KnTraceStandardException([] { throw KnException("model failed", "Fit()"); });
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "model failed");
    }
  });
  EXPECT_TRUE(got.sink.empty());
  EXPECT_EQ(got.out, "");
}

TEST(KnCallpath, ReturnsTheBodysValue) {
  EXPECT_EQ(KnTraceStandardException([] { return 42; }), 42);
}

}  // namespace
