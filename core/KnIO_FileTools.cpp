#include "core/KnIO_FileTools.h"

#include <fcntl.h>
#include <linux/fs.h>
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

bool WriteAll(int fd, const char* data, size_t count, int& errorNumber) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      errorNumber = errno;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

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

// The file a target path names: a symbolic link is followed so that saving
// replaces the linked file, not the link.
std::string ResolveTarget(const char* target) {
  struct stat st;
  if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(target, nullptr);
    if (real != nullptr) {
      std::string result(real);
      std::free(real);
      return result;
    }
  }
  return target;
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

KnString KnIO_CreateFileBeside(const char* target) {
  if (target == nullptr || *target == '\0') KnException::Generate("Null or empty file name", kSource);
  const std::string path = ResolveTarget(target);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "" : path.substr(0, slash));
  // A short stem keeps the name within the file system's limit.
  const std::string stem = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 64);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  std::string name;
  const int fd = CreateUniqueIn(folder, stem, 0666, name);
  if (fd < 0) RaiseOpenFailed(name.c_str(), errno);
  int errorNumber = 0;
  // Keep the access mode of the file being replaced.
  if (exists && fchmod(fd, st.st_mode & 07777) != 0) errorNumber = errno;
  if (!CloseFd(fd, errorNumber)) {
    unlink(name.c_str());
    RaiseWriteFailed(name.c_str(), errorNumber);
  }
  return KnString(name);
}

void KnIO_ReplaceFile(const char* target, const char* written) {
  if (target == nullptr || written == nullptr) KnException::Generate("Null pointer", kSource);
  const std::string path = ResolveTarget(target);
  if (rename(written, path.c_str()) != 0) RaiseWriteFailed(path.c_str(), errno);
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
    try {
      temporary = KnIO_CreateFileBeside(destination);
    } catch (...) {
      close(in);
      throw;
    }
    const int out = open(temporary.GetCString(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    int errorNumber = out < 0 ? errno : 0;
    bool readFailed = false;
    if (out >= 0) {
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
        if (!WriteAll(out, buffer, static_cast<size_t>(n), errorNumber)) break;
      }
      if (errorNumber == 0 && fsync(out) != 0 && errno != EINVAL) errorNumber = errno;
      CloseFd(out, errorNumber);
    }
    close(in);
    if (errorNumber != 0) {
      unlink(temporary.GetCString());
      if (readFailed) KnException::Generatef("Error reading file '%s': %s.", kSource, source, std::strerror(errorNumber));
      RaiseWriteFailed(destination, errorNumber);
    }
    if (rename(temporary.GetCString(), ResolveTarget(destination).c_str()) != 0) {
      errorNumber = errno;
      unlink(temporary.GetCString());
      RaiseWriteFailed(destination, errorNumber);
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
