#include "core/KnTemporaryFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "support/TkTestSupport.h"

namespace {

// Points $TMPDIR at the fixture's folder while it lives.
class KnTemporaryFileTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    tktest::TempDir::TearDown();
  }
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(KnTemporaryFileTest, NewFileIsPrivateInTmpdirAndGoneAtScopeEnd) {
  std::string name;
  {
    KnTemporaryFile file;
    name = file.GetFileName();
    EXPECT_EQ(name.rfind(dir_ + "/", 0), 0u) << name;
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    tktest::WriteFileBytes(name, "user data");
  }
  EXPECT_FALSE(KnIO_FileExists(name.c_str()));
}

TEST_F(KnTemporaryFileTest, FileIsDeletedWhenAnErrorLeavesTheScope) {
  std::string name;
  EXPECT_THROW(
      {
        KnTemporaryFile file;
        name = file.GetFileName();
        KnException::Generate("fit failed", "test");
      },
      KnException);
  EXPECT_FALSE(KnIO_FileExists(name.c_str()));
  // Any exception type, not only ours.
  EXPECT_THROW(
      {
        KnTemporaryFile file;
        name = file.GetFileName();
        throw std::runtime_error("other");
      },
      std::runtime_error);
  EXPECT_FALSE(KnIO_FileExists(name.c_str()));
}

TEST_F(KnTemporaryFileTest, ReleaseHandsTheFileOverAndMoveKeepsOneOwner) {
  KnString kept;
  {
    KnTemporaryFile file;
    kept = file.Release();
    EXPECT_FALSE(file.OwnsFile());
  }
  EXPECT_TRUE(KnIO_FileExists(kept.GetCString()));

  // Adopting the released file makes it owned again.
  {
    KnTemporaryFile first(kept);
    KnTemporaryFile second(std::move(first));
    EXPECT_FALSE(first.OwnsFile());  // NOLINT: moved-from state is defined
    EXPECT_STREQ(second.GetFileName(), kept.GetCString());
    KnTemporaryFile third;
    const std::string replaced = third.GetFileName();
    third = std::move(second);  // the file third held is deleted
    EXPECT_FALSE(KnIO_FileExists(replaced.c_str()));
    EXPECT_TRUE(KnIO_FileExists(kept.GetCString()));
  }
  EXPECT_FALSE(KnIO_FileExists(kept.GetCString()));
}

TEST_F(KnTemporaryFileTest, RemoveIsIdempotentAndToleratesAFileAlreadyGone) {
  KnTemporaryFile file;
  const std::string name = file.GetFileName();
  ASSERT_TRUE(KnIO_DeleteFile(name.c_str()));
  file.Remove();
  EXPECT_FALSE(file.OwnsFile());
  file.Remove();
}

}  // namespace
