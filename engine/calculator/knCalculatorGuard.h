#pragma once
// The class convention of knCalculator's operations: a KnException passing
// through gets the call-path entry "<entry>" of "knCalculator" and travels on;
// any other standard exception (out of memory, say) becomes a KnException
// with its text and the source "knCalculator::<operation>()".

#include <exception>
#include <utility>

#include "core/KnException.h"

template <class F>
decltype(auto) knCalculatorGuard(const char* entry, const char* source, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (KnException& e) {
    e.AddCallpath(entry, "knCalculator");
    throw;
  } catch (const std::exception& e) {
    KnGenerateException(e.what(), source);
  }
}
