/*
 * Opens the library at the first Symbol call, once for all threads, and keeps either its handle or
 * the loader's error text. A failed open is not tried again: each later call raises with the
 * stored reason. Function names are looked up afresh on each call.
 */
#include "core/KnSharedLibrary.h"

#include <dlfcn.h>

#include "core/KnException.h"

namespace {
const char* const kClass = "KnSharedLibrary";
}

KnSharedLibrary::KnSharedLibrary(const char* soname, const char* what) : soname_(soname), what_(what) {}

void* KnSharedLibrary::Symbol(const char* name) {
  std::call_once(opened_, [this] {
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* reason = ::dlerror();
      error_ = reason != nullptr ? reason : "unknown reason";
    }
  });
  if (handle_ == nullptr) {
    const std::string message = "The library " + soname_ + " of " + what_ + " cannot be loaded: " + error_;
    KnException::Generate(message.c_str(), kClass);
  }
  ::dlerror();
  // The error state was cleared just before, so a reason read after a null result belongs to this
  // lookup.
  void* symbol = ::dlsym(handle_, name);
  if (symbol == nullptr) {
    const char* reason = ::dlerror();
    const std::string message = "The library " + soname_ + " of " + what_ + " has no function " + name + ": " +
                                (reason != nullptr ? reason : "unknown reason");
    KnException::Generate(message.c_str(), kClass);
  }
  return symbol;
}
