#include "core/KnTemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

namespace {

// The process id of a name "trendknot-<pid>-XXXXXX"; 0 for any other name.
pid_t ProcessOfName(const char* name) {
  static constexpr char kPrefix[] = "trendknot-";
  const size_t prefix = sizeof kPrefix - 1;
  const std::string text(name);
  if (text.compare(0, prefix, kPrefix) != 0) return 0;
  const size_t dash = text.find('-', prefix);
  if (dash == std::string::npos || dash == prefix || dash > prefix + 9 || text.size() != dash + 7) return 0;
  long pid = 0;
  for (size_t i = prefix; i < dash; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    pid = pid * 10 + (text[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

// A process that does not exist: kill answers ESRCH (EPERM: it exists,
// as another user's).
bool IsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int KnTemporaryFile::RemoveStale(const std::string& folder) {
  std::string path = folder;
  if (path.empty()) {
    const char* env = std::getenv("TMPDIR");
    path = (env != nullptr && *env != '\0') ? env : "/tmp";
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const pid_t pid = ProcessOfName(entry->d_name);
    if (pid <= 0) continue;
    // Only this user's own regular files: a shared folder holds others'.
    struct stat info {};
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid() || !IsGone(pid))
      continue;
    if (unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}
