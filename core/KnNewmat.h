#pragma once
// The one way into the matrix library. Debian's newmat leaks build macros and
// short exception macros from its headers; they are removed here so that they
// cannot collide with our names. Include this only in .cpp files or in
// headers of the model code that need full matrix types; elsewhere
// forward-declare (namespace NEWMAT { class Matrix; }).
//
// newmat's exceptions derive from RBD_COMMON::BaseException, not from
// std::exception: catch that type where a matrix error becomes a KnException.
// newmat is not thread-safe: on worker threads hold a KnNewmatGuard while
// using it, or run the code through KnRunMatrixCode below.

#include <newmat/newmatio.h>
#include <newmat/newmatap.h>

#undef VERSION
#undef PACKAGE
#undef PACKAGE_BUGREPORT
#undef PACKAGE_NAME
#undef PACKAGE_STRING
#undef PACKAGE_TARNAME
#undef PACKAGE_URL
#undef PACKAGE_VERSION
#undef HAVE_DLFCN_H
#undef HAVE_INTTYPES_H
#undef HAVE_MEMORY_H
#undef HAVE_STDBOOL_H
#undef HAVE_STDINT_H
#undef HAVE_STDLIB_H
#undef HAVE_STRINGS_H
#undef HAVE_STRING_H
#undef HAVE_SYS_STAT_H
#undef HAVE_SYS_TYPES_H
#undef HAVE_UNISTD_H
#undef LT_OBJDIR
#undef STDC_HEADERS
#undef Try
#undef Throw
#undef ReThrow
#undef Catch
#undef CatchAll
#undef CatchAndThrow
#undef WANT_STREAM

namespace tknm = NEWMAT;

#include <utility>

#include "core/KnException.h"
#include "core/KnNewmatGuard.h"

// Runs f() under the matrix-library guard. A matrix-library exception becomes
// a level-0 KnException with the library's text and the given source (for
// example "BaseKNRegModel::findTheBestTau()"); the text is copied while the
// guard is still held, so no other thread can overwrite it.
template <class F>
decltype(auto) KnRunMatrixCode(const char* source, F&& f) {
  KnNewmatGuard guard;
  try {
    return std::forward<F>(f)();
  } catch (const RBD_COMMON::BaseException&) {
    const char* text = RBD_COMMON::BaseException::what();
    KnGenerateException(text ? text : "", source);
  }
}
