#pragma once
// Captures what a piece of code writes: standard output and standard error at
// the descriptor level (printf, std::cout and write(2) alike) and, when asked,
// the messages of the debug sink. Header-only, so that only the tests that use
// it need the core library.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/KnDebugSink.h"

namespace tktest {

struct CapturedOutput {
  std::string out;                // standard output
  std::string err;                // standard error
  std::vector<std::string> sink;  // one entry per debug-sink message
};

// Runs f(). With sinkOn the debug sink is on and its messages are collected;
// without, the sink keeps the environment's setting (off unless
// TRENDKNOT_DEBUG=1: tests that expect silence skip when it is set).
// An exception from f passes after everything is restored.
template <class F>
CapturedOutput CaptureOutput(bool sinkOn, F&& f) {
  CapturedOutput got;
  if (sinkOn) KnDebugSinkSetCapture([&got](const std::string& m) { got.sink.push_back(m); });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto restore = [&] {
    got.err = testing::internal::GetCapturedStderr();
    got.out = testing::internal::GetCapturedStdout();
    if (sinkOn) KnDebugSinkSetCapture({});
  };
  try {
    std::forward<F>(f)();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return got;
}

}  // namespace tktest
