#pragma once
// KnSharedLibrary: a C library opened when it is first needed rather than at
// program start (dlopen by its soname, then dlsym), so the libraries of the
// spreadsheet reader and writer cost the program's start nothing. A library
// that cannot be opened, or lacks a function, raises a KnException naming
// the library, the function and the loader's reason.
//
// Ownership: the library stays loaded for the life of the process.
// Thread safety: Function may be called from any thread.

#include <mutex>
#include <string>

class KnSharedLibrary {
 public:
  // `soname` is the library's run-time name ("libzip.so.4"), `what` its use
  // in messages ("the .xlsx reader").
  KnSharedLibrary(const char* soname, const char* what);
  KnSharedLibrary(const KnSharedLibrary&) = delete;
  KnSharedLibrary& operator=(const KnSharedLibrary&) = delete;

  // The address of the function `name`, opening the library on first use.
  void* Symbol(const char* name);
  template <typename F>
  F* Function(const char* name) {
    return reinterpret_cast<F*>(Symbol(name));
  }

 private:
  std::string soname_;
  std::string what_;
  std::once_flag opened_;
  void* handle_ = nullptr;
  std::string error_;
};
