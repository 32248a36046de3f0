#pragma once
// What the save tests look at: every name in a folder (hidden temporary
// files included), a private file with a link to it planted under a save's
// target name, and the flushes to the device a save makes (counted through
// the save routine's hook while the object lives).

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "core/KnIO_FileTools.h"
#include "support/TkTestSupport.h"

namespace tktest {

inline std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Another user's link in a shared folder: `link` points at `target`, a
// private (0600) file holding "private notes".
inline void PlantLink(const std::string& link, const std::string& target) {
  WriteFileBytes(target, "private notes");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
}

// The link's target as it was planted: contents and mode unchanged.
inline void ExpectPlantedTargetUntouched(const std::string& target) {
  EXPECT_EQ(ReadFileBytes(target), "private notes");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Counts the save routine's flushes to the device while it lives.
class CountedSyncs {
 public:
  CountedSyncs() {
    count_ = 0;
    KnIO_SetSyncFunctionForTesting(&Count);
  }
  ~CountedSyncs() { KnIO_SetSyncFunctionForTesting(nullptr); }
  CountedSyncs(const CountedSyncs&) = delete;
  CountedSyncs& operator=(const CountedSyncs&) = delete;
  int Syncs() const { return count_; }
  void Reset() { count_ = 0; }

 private:
  static int Count(int) {
    ++count_;
    return 0;
  }
  static inline int count_ = 0;
};

}  // namespace tktest
