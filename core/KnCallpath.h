#pragma once
// The ways a function of ours lets an exception pass through it.

#include <exception>
#include <string>
#include <utility>

#include "core/KnDebugSink.h"
#include "core/KnException.h"

// Runs f(); a KnException passing through gets the call-path entry
// "function of className" and is thrown on. A member wraps its body (or the
// part whose errors the entry names) in a lambda, with the member's return
// type where it returns a value:
//   return KnWithCallpath("GetSection()", kClass, [&]() -> KnIniSection* { ... });
template <class F>
decltype(auto) KnWithCallpath(const char* function, const char* className, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    e.AddCallpath(function, className);
    throw;
  }
}

// As KnWithCallpath; a standard exception (not a KnException) passing through
// becomes a KnException with its what() text, the source className and the
// same call-path entry.
template <class F>
decltype(auto) KnWithCallpathConverting(const char* function, const char* className, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    e.AddCallpath(function, className);
    throw;
  } catch (const std::exception& e) {
    throw KnException(e, function, className);
  }
}

// Runs f(); a standard exception (not a KnException) is traced to the debug
// sink as "Standard exception: <text>" and thrown on unchanged. The matrix
// library's exceptions and the owned arrays' index text are not standard
// exceptions and pass untouched. Nothing is written to standard output, so a
// tool's output stays clean on every thread.
template <class F>
decltype(auto) KnTraceStandardException(F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const KnException&) {
    throw;
  } catch (const std::exception& e) {
    if (KnDebugSinkEnabled()) {
      // The trace must not replace the exception: a failure to build it (no
      // memory left) drops the trace only.
      try {
        KnDebugSinkWrite(std::string("Standard exception: ") + e.what() + "\n");
      } catch (...) {
      }
    }
    throw;
  }
}
