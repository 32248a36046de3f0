#pragma once
// KnTemporaryFile: the owner of one temporary file that holds user data (a
// run's output before it is saved, the text copy of a spreadsheet). The file
// is deleted when the owner goes out of scope, on every path out: a finished
// job, a raised error or a cancel. Release hands the file over to a new
// owner instead (for example the output window that shows the file and
// deletes it when it closes).
//
// A new file is made by KnIO_GetTemporaryFileName: mkstemp, mode 0600, in
// $TMPDIR or /tmp; it exists (empty) when the constructor returns.
//
// Ownership: owns the file, not any open handle on it; movable, not
// copyable (two owners would delete one file twice).
// Thread safety: one owner is used by one thread at a time.

#include <string>

#include "core/KnString.h"

class KnTemporaryFile {
 public:
  // Creates a new empty temporary file; raises a KnException when none can
  // be created.
  KnTemporaryFile();
  // Takes over an existing file of that name (an empty name owns nothing).
  explicit KnTemporaryFile(const KnString& fileName);
  KnTemporaryFile(KnTemporaryFile&& other) noexcept;
  KnTemporaryFile& operator=(KnTemporaryFile&& other) noexcept;
  KnTemporaryFile(const KnTemporaryFile&) = delete;
  KnTemporaryFile& operator=(const KnTemporaryFile&) = delete;
  // Deletes the file, if it still owns one; never raises.
  ~KnTemporaryFile();

  // Empty when the owner holds no file.
  const char* GetFileName() const { return fileName_.c_str(); }
  bool OwnsFile() const { return !fileName_.empty(); }
  // Gives up the file without deleting it and returns its name; the caller
  // owns it from then on.
  KnString Release();
  // Deletes the file now (a file already gone is not an error).
  void Remove() noexcept;

  // Deletes the temporary files this user's earlier processes left in
  // folder ($TMPDIR or /tmp when empty) when those processes are gone (a
  // program that was killed): regular files named
  // "trendknot-<process id>-XXXXXX" whose process no longer exists. The
  // files of running processes stay. Returns the number deleted; never
  // raises.
  static int RemoveStale(const std::string& folder = "");

 private:
  std::string fileName_;  // empty: owns nothing
};
