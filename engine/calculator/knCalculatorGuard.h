#pragma once
// The class convention of knCalculator's operations: a KnException passing
// through gets the call-path entry "<entry>" of "knCalculator" and travels on;
// any other standard exception (out of memory, say) becomes a KnException
// with its text and the source "knCalculator::<operation>()".

#include <exception>
#include <utility>

#include "core/KnException.h"

namespace kn {
class Matrix;
}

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

// The cohort's weight matrix is borrowed from its record for one fit only:
// the pointer is cleared however the fit ends, so a later cohort never sees it.
class BorrowedVarCovar {
 public:
  explicit BorrowedVarCovar(const kn::Matrix*& member) : member_(member) {}
  ~BorrowedVarCovar() { member_ = nullptr; }
  BorrowedVarCovar(const BorrowedVarCovar&) = delete;
  BorrowedVarCovar& operator=(const BorrowedVarCovar&) = delete;

 private:
  const kn::Matrix*& member_;
};
