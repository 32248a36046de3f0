#include "core/KnIO_FileTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/KnException.h"
#include "core/KnFileOpenFailedException.h"
#include "support/TkTestSupport.h"

namespace {

class KnIO_FileToolsTest : public tktest::TempDir {};

TEST_F(KnIO_FileToolsTest, ExistsSizeAndDeleteSeeFilesAndFolders) {
  const std::string path = PathOf("a.bin");
  EXPECT_FALSE(KnIO_FileExists(path.c_str()));
  EXPECT_EQ(KnIO_GetFileSize(path.c_str()), 0u);
  EXPECT_FALSE(KnIO_DeleteFile(path.c_str()));
  tktest::WriteFileBytes(path, "12345");
  EXPECT_TRUE(KnIO_FileExists(path.c_str()));
  EXPECT_TRUE(KnIO_FileExists(dir_.c_str()));
  EXPECT_EQ(KnIO_GetFileSize(path.c_str()), 5u);
  EXPECT_EQ(KnIO_GetFileSize64(path.c_str()), 5);
  EXPECT_TRUE(KnIO_DeleteFile(path.c_str()));
  EXPECT_FALSE(KnIO_FileExists(path.c_str()));
}

TEST_F(KnIO_FileToolsTest, CopyFileCopiesEveryByteOverAnExistingDestination) {
  const std::string source = PathOf("s.bin");
  const std::string destination = PathOf("d.bin");
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  tktest::WriteFileBytes(source, bytes);
  tktest::WriteFileBytes(destination, "old content that is longer than nothing");
  EXPECT_TRUE(KnIO_CopyFile(destination.c_str(), source.c_str()));
  EXPECT_EQ(tktest::ReadFileBytes(destination), bytes);
  EXPECT_EQ(tktest::ReadFileBytes(source), bytes);
}

// Copying onto itself must not empty the file before reading it.
TEST_F(KnIO_FileToolsTest, CopyFileOntoItselfKeepsTheContent) {
  const std::string path = PathOf("same.bin");
  tktest::WriteFileBytes(path, "keep me");
  EXPECT_TRUE(KnIO_CopyFile(path.c_str(), path.c_str()));
  EXPECT_EQ(tktest::ReadFileBytes(path), "keep me");
}

TEST_F(KnIO_FileToolsTest, CopyFileWithAMissingSourceRaisesTheOpenFailure) {
  const std::string source = PathOf("missing.bin");
  const std::string destination = PathOf("d.bin");
  try {
    KnIO_CopyFile(destination.c_str(), source.c_str());
    FAIL() << "no exception";
  } catch (KnFileOpenFailedException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "Error in opening file '" + source + "'.  No such file or directory.");
    EXPECT_STREQ(e.GetSource(), "KnIO");
    EXPECT_STREQ(e.GetCallpath(), "KnIO_CopyFile of KnIO_CopyFile");
  }
  EXPECT_FALSE(KnIO_FileExists(destination.c_str()));
}

TEST_F(KnIO_FileToolsTest, CopyFileIntoAMissingFolderRaises) {
  const std::string source = PathOf("s.bin");
  tktest::WriteFileBytes(source, "x");
  EXPECT_THROW(KnIO_CopyFile(PathOf("no/such/d.bin").c_str(), source.c_str()), KnException);
}

TEST_F(KnIO_FileToolsTest, RenameFileNeverReplacesAnExistingName) {
  const std::string oldName = PathOf("old.bin");
  const std::string newName = PathOf("new.bin");
  tktest::WriteFileBytes(oldName, "old");
  tktest::WriteFileBytes(newName, "new");
  EXPECT_FALSE(KnIO_RenameFile(newName.c_str(), oldName.c_str()));
  EXPECT_EQ(tktest::ReadFileBytes(newName), "new");
  EXPECT_EQ(tktest::ReadFileBytes(oldName), "old");
  ASSERT_TRUE(KnIO_DeleteFile(newName.c_str()));
  EXPECT_TRUE(KnIO_RenameFile(newName.c_str(), oldName.c_str()));
  EXPECT_EQ(tktest::ReadFileBytes(newName), "old");
  EXPECT_FALSE(KnIO_FileExists(oldName.c_str()));
}

TEST_F(KnIO_FileToolsTest, RenameFileWithAMissingOldNameRaises) {
  const std::string oldName = PathOf("missing.bin");
  try {
    KnIO_RenameFile(PathOf("n.bin").c_str(), oldName.c_str());
    FAIL() << "no exception";
  } catch (KnFileOpenFailedException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "Error in opening file '" + oldName + "'.  No such file or directory.");
  }
}

// The name service of the C library races in a shared folder; the file must
// be created, private, in $TMPDIR.
TEST_F(KnIO_FileToolsTest, TemporaryFileNameIsACreatedPrivateFileInTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TMPDIR", dir_.c_str(), 1);
  KnString first;
  KnString second;
  const char* name = KnIO_GetTemporaryFileName(first);
  KnIO_GetTemporaryFileName(second);
  if (saved != nullptr) setenv("TMPDIR", savedValue.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(name, first.GetCString());
  EXPECT_EQ(std::string(first.GetCString()).rfind(dir_ + "/", 0), 0u) << first.GetCString();
  EXPECT_NE(std::string(first.GetCString()), std::string(second.GetCString()));
  struct stat st;
  ASSERT_EQ(stat(first.GetCString(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  KnIO_DeleteFile(first.GetCString());
  KnIO_DeleteFile(second.GetCString());
}

TEST_F(KnIO_FileToolsTest, ReplaceFileSwapsInTheWrittenFileKeepingTheMode) {
  const std::string target = PathOf("t.ini");
  tktest::WriteFileBytes(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  const KnString written = KnIO_CreateFileBeside(target.c_str());
  EXPECT_EQ(std::string(written.GetCString()).rfind(dir_ + "/", 0), 0u);
  tktest::WriteFileBytes(written.GetCString(), "new");
  KnIO_ReplaceFile(target.c_str(), written.GetCString());
  EXPECT_EQ(tktest::ReadFileBytes(target), "new");
  EXPECT_FALSE(KnIO_FileExists(written.GetCString()));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
