#include "core/KnIO_FileTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFileOpenFailedException.h"

namespace {

constexpr const char* kSource = "KnIO";

[[noreturn]] void RaiseOpenFailed(const char* name, int errorNumber) {
  const std::string message =
      std::string("Error in opening file '") + name + "'.  " + std::strerror(errorNumber) + ".";
  throw KnFileOpenFailedException(message.c_str());
}

[[noreturn]] void RaiseWriteFailed(const char* name, int errorNumber) {
  KnException::Generatef("Error writing file '%s': %s.", kSource, name, std::strerror(errorNumber));
}

// Closes fd, keeping the first error.
bool CloseFd(int fd, int& errorNumber) {
  if (close(fd) != 0 && errorNumber == 0) errorNumber = errno;
  return errorNumber == 0;
}

long PlainWrite(int fd, const void* data, size_t size) { return static_cast<long>(write(fd, data, size)); }
std::atomic<KnIO_WriteFunction> g_write{&PlainWrite};
int PlainSync(int fd) { return fsync(fd); }
std::atomic<KnIO_SyncFunction> g_sync{&PlainSync};

// Creates a new file with a unique name in folder; returns its descriptor
// and stores the name, or -1 with errno set.
int CreateUniqueIn(const std::string& folder, const std::string& stem, mode_t mode, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = folder + "/." + stem + ".tk" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The mode a saved file gets: the mode of the regular file it replaces,
// else the usual mode of a new file (0666 less the umask). A link under the
// target's name lends nothing: it is replaced.
mode_t FinalMode(const char* target) {
  struct stat st;
  if (lstat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  mode_t mask = 022;
  // Reading the mask from the kernel leaves it alone (umask() would change
  // it for a moment for every thread).
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    }
    std::fclose(status);
  } else {
    mask = umask(022);
    umask(mask);
  }
  return 0666 & ~mask;
}

// Flushes a folder's entries (the rename) to the device.
int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;  // nothing to flush through
  int errorNumber = 0;
  // File systems that cannot flush a folder say EINVAL; nothing is lost then.
  if (g_sync.load()(fd) != 0 && errno != EINVAL) errorNumber = errno;
  close(fd);
  return errorNumber;
}

}  // namespace

bool KnIO_FileExists(const char* name) {
  struct stat st;
  return name != nullptr && stat(name, &st) == 0;
}

bool KnIO_DeleteFile(const char* name) { return name != nullptr && unlink(name) == 0; }

int64_t KnIO_GetFileSize64(const char* name) {
  struct stat st;
  if (name == nullptr || stat(name, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

uint32_t KnIO_GetFileSize(const char* name) {
  const int64_t size = KnIO_GetFileSize64(name);
  if (size > static_cast<int64_t>(UINT32_MAX)) {
    KnException::Generatef("The size %lld of file '%s' does not fit in 32 bits.", kSource,
                           static_cast<long long>(size), name);
  }
  return static_cast<uint32_t>(size);
}

void KnIO_SetWriteFunctionForTesting(KnIO_WriteFunction function) {
  g_write.store(function != nullptr ? function : &PlainWrite);
}

void KnIO_SetSyncFunctionForTesting(KnIO_SyncFunction function) {
  g_sync.store(function != nullptr ? function : &PlainSync);
}

bool KnIO_WriteAll(int fd, const void* data, size_t size, int& errorNumber) {
  const KnIO_WriteFunction writeFunction = g_write.load(std::memory_order_relaxed);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const long n = writeFunction(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is taken here, before anything else can change errno.
      errorNumber = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// The process id of a name ".<stem>.tk<pid>-<n>.tmp" that CreateUniqueIn
// gives for this stem; 0 for any other name.
pid_t ProcessOfBesideName(const char* name, const std::string& stem) {
  const std::string text(name);
  const std::string prefix = "." + stem + ".tk";
  static constexpr char kSuffix[] = ".tmp";
  const size_t suffix = sizeof kSuffix - 1;
  if (text.size() <= prefix.size() + suffix || text.compare(0, prefix.size(), prefix) != 0 ||
      text.compare(text.size() - suffix, suffix, kSuffix) != 0)
    return 0;
  const std::string middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix);
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == middle.size()) return 0;
  long pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    if (middle[i] < '0' || middle[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (middle[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

// Deletes the temporary files of this stem that a killed save left in
// folder: this user's regular files whose process is gone (kill answers
// ESRCH; EPERM is another user's live process). Links, other users' files
// and the files of running processes, this one's included, stay. Never
// fails: a file that cannot be deleted is left.
void RemoveStaleBeside(const std::string& folder, const std::string& stem) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) return;
  const int fd = dirfd(dir);
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const pid_t pid = ProcessOfBesideName(entry->d_name, stem);
    if (pid <= 0 || pid == self) continue;
    struct stat info {};
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid())
      continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
}

// The temporary file beside target: its descriptor and name, or -1 with
// errno set. The stale temporary files of the same target go first (a
// save that was killed leaves its file behind).
int OpenBeside(const char* target, std::string& name) {
  const std::string path(target);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "" : path.substr(0, slash));
  // A short stem keeps the name within the file system's limit.
  const std::string stem = KnFileName::NameOf(path, "/").substr(0, 64);
  RemoveStaleBeside(folder, stem);
  // Private while it is written; the final mode comes with the rename.
  return CreateUniqueIn(folder, stem, 0600, name);
}

// The end of every save; closes fd on every path. Returns 0, or the reason
// of the step that failed.
int Commit(int fd, const char* written, const char* target, bool durable, bool keepPrivate) {
  int errorNumber = 0;
  // A device that cannot flush an ordinary file (EINVAL) loses nothing.
  if (durable && g_sync.load()(fd) != 0 && errno != EINVAL) errorNumber = errno;
  if (errorNumber == 0 && !keepPrivate && fchmod(fd, FinalMode(target)) != 0) errorNumber = errno;
  // A write error the file system defers (network file systems) comes with close.
  if (!CloseFd(fd, errorNumber)) return errorNumber;
  // rename replaces whatever has the name, a link included, in one step.
  if (rename(written, target) != 0) return errno;
  return durable ? SyncFolder(FolderOf(target)) : 0;
}

}  // namespace

int KnIO_OpenFileBeside(const char* target, KnString& name) {
  if (target == nullptr || *target == '\0') KnException::Generate("Null or empty file name", kSource);
  std::string created;
  const int fd = OpenBeside(target, created);
  if (fd < 0) RaiseOpenFailed(created.c_str(), errno);
  name = KnString(created);
  return fd;
}

KnString KnIO_CreateFileBeside(const char* target) {
  KnString name;
  const int fd = KnIO_OpenFileBeside(target, name);
  int errorNumber = 0;
  if (!CloseFd(fd, errorNumber)) {
    unlink(name.GetCString());
    RaiseWriteFailed(name.GetCString(), errorNumber);
  }
  return name;
}

void KnIO_CommitFileBeside(int fd, const char* written, const char* target, bool durable, bool keepPrivate) {
  if (target == nullptr || written == nullptr) {
    if (fd >= 0) close(fd);
    KnException::Generate("Null pointer", kSource);
  }
  const int errorNumber = Commit(fd, written, target, durable, keepPrivate);
  if (errorNumber != 0) RaiseWriteFailed(target, errorNumber);
}

void KnIO_ReplaceFile(const char* target, const char* written, bool durable) {
  if (target == nullptr || written == nullptr) KnException::Generate("Null pointer", kSource);
  const int fd = open(written, O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseWriteFailed(target, errno);
  KnIO_CommitFileBeside(fd, written, target, durable);
}

int KnIO_SaveFile(const char* target, const void* data, size_t size, bool durable, bool keepPrivate) {
  if (target == nullptr || *target == '\0') return ENOENT;
  std::string name;
  const int fd = OpenBeside(target, name);
  if (fd < 0) return errno;
  int errorNumber = 0;
  if (!KnIO_WriteAll(fd, data, size, errorNumber)) {
    close(fd);
  } else {
    errorNumber = Commit(fd, name.c_str(), target, durable, keepPrivate);
  }
  // Nothing of a failed save stays (after a rename there is nothing left).
  if (errorNumber != 0) unlink(name.c_str());
  return errorNumber;
}

bool KnIO_CopyFile(const char* destination, const char* source) {
  return KnWithCallpath("KnIO_CopyFile", "KnIO_CopyFile", [&]() -> bool {
    if (destination == nullptr || source == nullptr) KnException::Generate("Null pointer", kSource);
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) RaiseOpenFailed(source, errno);
    struct stat st;
    if (fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(in);
      RaiseOpenFailed(source, EISDIR);
    }
    KnString temporary;
    int out = -1;
    try {
      out = KnIO_OpenFileBeside(destination, temporary);
    } catch (...) {
      close(in);
      throw;
    }
    int errorNumber = 0;
    bool readFailed = false;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        errorNumber = errno;
        readFailed = true;
        break;
      }
      if (!KnIO_WriteAll(out, buffer, static_cast<size_t>(n), errorNumber)) break;
    }
    close(in);
    if (errorNumber != 0) {
      close(out);
      unlink(temporary.GetCString());
      if (readFailed) KnException::Generatef("Error reading file '%s': %s.", kSource, source, std::strerror(errorNumber));
      RaiseWriteFailed(destination, errorNumber);
    }
    try {
      KnIO_CommitFileBeside(out, temporary.GetCString(), destination, true);
    } catch (...) {
      unlink(temporary.GetCString());
      throw;
    }
    return true;
  });
}

bool KnIO_RenameFile(const char* newName, const char* oldName) {
  return KnWithCallpath("KnIO_RenameFile", "KnIO_RenameFile", [&]() -> bool {
    if (newName == nullptr || oldName == nullptr) KnException::Generate("Null pointer", kSource);
    struct stat st;
    if (lstat(oldName, &st) != 0) RaiseOpenFailed(oldName, errno);
    // An existing name is never replaced, as the Windows rename refuses it.
    if (syscall(SYS_renameat2, AT_FDCWD, oldName, AT_FDCWD, newName, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse atomically: link, then unlink.
    if (!S_ISDIR(st.st_mode)) {
      if (link(oldName, newName) == 0) {
        unlink(oldName);
        return true;
      }
      if (errno == EEXIST) return false;
    }
    if (KnIO_FileExists(newName)) return false;
    return rename(oldName, newName) == 0;
  });
}

const char* KnIO_GetTemporaryFileName(KnString& name) {
  return KnWithCallpath("KnIO_GetTemporaryFileName", "KnIO_GetTemporaryFileName", [&]() -> const char* {
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The name carries the process id: a later start removes the files of a
    // process that is gone (KnTemporaryFile::RemoveStale).
    const std::string base = "/trendknot-" + std::to_string(getpid()) + "-XXXXXX";
    std::string pattern = folder + base;
    int fd = mkstemp(pattern.data());  // mode 0600
    if (fd < 0 && folder != "/tmp") {
      pattern = "/tmp" + base;
      fd = mkstemp(pattern.data());
    }
    if (fd < 0) {
      KnException::Generatef("Could not create a temporary file in '%s': %s.", kSource, folder.c_str(),
                             std::strerror(errno));
    }
    close(fd);
    name = KnString(pattern);
    return name.GetCString();
  });
}
