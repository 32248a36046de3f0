#pragma once
// A small device for the full-disk cases: a tmpfs of a few kilobytes mounted
// on a new folder, unmounted again when the object ends. Mounting needs the
// right to mount; where it is missing IsMounted is false and the test skips
// (TK_SKIP_UNLESS_MOUNTED).

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tktest {

class SmallDevice {
 public:
  SmallDevice(const std::string& folder, size_t bytes) : folder_(folder) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDevice() {
    if (mounted_ && ::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    ::rmdir(folder_.c_str());
  }
  SmallDevice(const SmallDevice&) = delete;
  SmallDevice& operator=(const SmallDevice&) = delete;

  bool IsMounted() const { return mounted_; }
  const std::string& Folder() const { return folder_; }
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  // Bytes a new file may still take.
  size_t Free() const {
    struct statvfs st {};
    if (::statvfs(folder_.c_str(), &st) != 0) return 0;
    return static_cast<size_t>(st.f_bavail) * st.f_frsize;
  }
  // Fills the device with a filler file until at most `left` bytes are free.
  void LeaveFree(size_t left) {
    std::FILE* filler = std::fopen(PathOf(".filler").c_str(), "ab");
    if (filler == nullptr) return;
    const std::string page(4096, 'f');
    while (Free() > left) {
      if (std::fwrite(page.data(), 1, page.size(), filler) != page.size() || std::fflush(filler) != 0) break;
    }
    std::fclose(filler);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace tktest

#define TK_SKIP_UNLESS_MOUNTED(device) \
  if (!(device).IsMounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here"
