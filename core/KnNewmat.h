#pragma once
// The one way into the matrix library. Debian's newmat leaks build macros and
// short exception macros from its headers; they are removed here so that they
// cannot collide with our names. Include this only in .cpp files or in
// headers of the model code that need full matrix types; elsewhere
// forward-declare (namespace NEWMAT { class Matrix; }).
//
// newmat's exceptions derive from RBD_COMMON::BaseException, not from
// std::exception: catch that type where a matrix error becomes a KnException.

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
