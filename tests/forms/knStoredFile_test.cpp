/*
 * Stores and reads back small files in the fixture's temporary folder. Each test pairs a result
 * with a count of the folder's entries, so a working file left beside the target fails it just as
 * wrong bytes would.
 */
#include "forms/knStoredFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TkTestSupport.h"

namespace {

class knStoredFileTest : public tktest::TempDir {
 protected:
  size_t EntriesIn(const std::string& folder) const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  }
};

TEST_F(knStoredFileTest, StoredWholeAndPrivateWithNothingLeftBeside) {
  const std::string target = PathOf("update/update.check.txt");
  ASSERT_TRUE(knStoreFile(target, "Version=5401\r\n"));
  EXPECT_EQ(tktest::ReadFileBytes(target), "Version=5401\r\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The mask keeps the permission bits alone: 0600 lets the owner read and write and gives group
  // and others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(knStoreFile(target, "Version=5402\r\n"));  // replaced
  EXPECT_EQ(tktest::ReadFileBytes(target), "Version=5402\r\n");
  EXPECT_EQ(EntriesIn(PathOf("update")), 1u);
  EXPECT_TRUE(knFileExists(target));
  EXPECT_FALSE(knFileExists(PathOf("update")));  // a folder is not a file
}

TEST_F(knStoredFileTest, FailedStoreLeavesNoHalfFile) {
  // The count of 1 checked below is this directory itself, so a leftover from the refused store
  // would make it 2.
  std::filesystem::create_directories(PathOf("samples/Sample.Data.txt"));  // a folder in the way
  EXPECT_FALSE(knStoreFile(PathOf("samples/Sample.Data.txt"), "data"));
  EXPECT_EQ(EntriesIn(PathOf("samples")), 1u);
  EXPECT_EQ(knReadWholeFile(PathOf("nothing")), "");
}

}  // namespace
