#pragma once
// The message of the KnException that f raises, or "" when it raises none.

#include <string>

#include "core/KnException.h"

namespace tktest {

template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const KnException& e) {
    return e.GetErrorMessage();
  }
  return "";
}

}  // namespace tktest
