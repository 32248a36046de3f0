#pragma once
// How a member of an engine record or fitter lets exceptions pass:
// - a matrix error (a KnException from the matrix layer, source "KnMatrix")
//   gets the source "<className>::<function>()", as the engine reports it;
// - every KnException gets the call-path entry "function of className";
// - a standard exception is written as "Standard exception: <text>" to
//   standard output and thrown on unchanged.

#include <cstring>
#include <string>
#include <utility>

#include "core/KnCallpath.h"
#include "core/KnException.h"

template <class F>
decltype(auto) RunEngineMember(const char* className, const char* function, F&& f) {
  try {
    return KnTraceStandardException(std::forward<F>(f));
  } catch (KnException& e) {
    if (e.GetSource() != nullptr && std::strcmp(e.GetSource(), "KnMatrix") == 0)
      e.SetSource((std::string(className) + "::" + function + "()").c_str());
    e.AddCallpath(function, className);
    throw;
  }
}
