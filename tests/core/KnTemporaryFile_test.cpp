#include "core/KnTemporaryFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "support/DeadProcess.h"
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

// A program killed during a batch used to leave its temporary files for
// good: their names carry the process id, and a later start removes those
// of processes that are gone.
TEST_F(KnTemporaryFileTest, StaleFilesOfAProcessThatIsGoneAreRemovedAtStart) {
  const pid_t child = tktest::DeadProcessId();
  ASSERT_GT(child, 0);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  std::string own;
  {
    KnTemporaryFile file;  // a live process's file, with its own id
    own = file.GetFileName();
    EXPECT_EQ(own.rfind(dir_ + "/trendknot-" + self + "-", 0), 0u) << own;
    struct Case {
      std::string name;
      bool removed;
    };
    const Case cases[] = {
        {"trendknot-" + dead + "-a1B2c3", true},
        {"trendknot-1-a1B2c3", false},  // init is alive
        {"trendknot-" + dead + "-a1B2c", false},  // not a name of ours
        {"trendknot-x" + dead + "-a1B2c3", false},
        {"trendknot-a1B2c3", false},  // made before names carried the id
        {"other-" + dead + "-a1B2c3", false},
    };
    for (const Case& c : cases) tktest::WriteFileBytes(PathOf(c.name), "user data");
    // A link and a folder of a dead process's name are not touched.
    std::filesystem::create_symlink(PathOf(cases[1].name), PathOf("trendknot-" + dead + "-link00"));
    std::filesystem::create_directory(PathOf("trendknot-" + dead + "-fold00"));
    EXPECT_EQ(KnTemporaryFile::RemoveStale(), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_NE(KnIO_FileExists(PathOf(c.name).c_str()), c.removed);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("trendknot-" + dead + "-link00")));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("trendknot-" + dead + "-fold00")));
    EXPECT_TRUE(KnIO_FileExists(own.c_str()));
  }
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
