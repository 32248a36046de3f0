#include "core/KnTemporaryFile.h"

#include <cerrno>
#include <string>
#include <utility>
#include <unistd.h>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnIO_FileTools.h"

KnTemporaryFile::KnTemporaryFile() {
  KnWithCallpath("KnTemporaryFile()", "KnTemporaryFile", [&] {
    KnString name;
    fileName_ = KnIO_GetTemporaryFileName(name);
  });
}

KnTemporaryFile::KnTemporaryFile(const KnString& fileName) : fileName_(fileName.GetCString()) {}

KnTemporaryFile::KnTemporaryFile(KnTemporaryFile&& other) noexcept : fileName_(std::exchange(other.fileName_, {})) {}

KnTemporaryFile& KnTemporaryFile::operator=(KnTemporaryFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fileName_ = std::exchange(other.fileName_, {});
  }
  return *this;
}

KnTemporaryFile::~KnTemporaryFile() { Remove(); }

KnString KnTemporaryFile::Release() {
  KnString name(fileName_);
  fileName_.clear();
  return name;
}

void KnTemporaryFile::Remove() noexcept {
  if (fileName_.empty()) return;
  // A file that cannot be deleted is reported to the debug sink: nothing
  // better can be done on the way out of a scope.
  if (unlink(fileName_.c_str()) != 0 && errno != ENOENT && KnDebugSinkEnabled()) {
    try {
      KnDebugSinkWrite("Could not delete temporary file '" + fileName_ + "'.\n");
    } catch (...) {
      // No memory for the message: the file stays, silently.
    }
  }
  fileName_.clear();
}
