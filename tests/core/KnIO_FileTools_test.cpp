/*
 * Checks the file helpers, above all that a save either puts the complete new file under the
 * target name or leaves the old one as it was. A save writes a private temporary file beside the
 * target and renames it into place. SaveWays lists three routes to that step, and several tests
 * run through them all so that links, leftover files and file modes are treated alike. Failures
 * are produced by a small mounted device or by replacing the write and flush functions, and those
 * hooks have to be cleared after a test.
 */
#include "core/KnIO_FileTools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFileOpenFailedException.h"
#include "support/DeadProcess.h"
#include "support/SaveChecks.h"
#include "support/SmallDevice.h"
#include "support/TkTestSupport.h"

namespace {

class KnIO_FileToolsTest : public tktest::TempDir {
 protected:
  void TearDown() override {
    // The hooks apply to the whole process, so one left in place would make saves in later tests
    // fail. They are cleared before the base class does its own cleanup.
    KnIO_SetWriteFunctionForTesting(nullptr);
    KnIO_SetSyncFunctionForTesting(nullptr);
    tktest::TempDir::TearDown();
  }
};

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself and not at the file it points to, which is how the tests tell a
  // replaced link from one that was followed. A missing path gives 0, which is not a regular file
  // either.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The ways a save reaches the routine: a file written by name and replaced,
// bytes saved whole, a copy.
struct SaveWay {
  const char* name;
  // The folder is used only by the copy, which needs a place for its source file.
  std::function<void(const std::string& target, const std::string& bytes, const std::string& dir)> save;
};

std::vector<SaveWay> SaveWays() {
  return {
      {"replace",
       [](const std::string& target, const std::string& bytes, const std::string&) {
         // The caller creates the temporary file, fills it and hands it to KnIO_ReplaceFile. Being
         // in the target's own folder keeps the rename within one file system, where it swaps the
         // file in one step.
         const KnString written = KnIO_CreateFileBeside(target.c_str());
         tktest::WriteFileBytes(written.GetCString(), bytes);
         KnIO_ReplaceFile(target.c_str(), written.GetCString());
       }},
      {"save", [](const std::string& target, const std::string& bytes,
                  const std::string&) { ASSERT_EQ(KnIO_SaveFile(target.c_str(), bytes.data(), bytes.size(), false), 0); }},
      {"copy",
       [](const std::string& target, const std::string& bytes, const std::string& dir) {
         // The source lies in the tested folder and is deleted after the copy, because some tests
         // compare the complete list of names in that folder.
         tktest::WriteFileBytes(dir + "/source.bin", bytes);
         KnIO_CopyFile(target.c_str(), (dir + "/source.bin").c_str());
         KnIO_DeleteFile((dir + "/source.bin").c_str());
       }},
  };
}

// Follows the convention of the system's write call: -1 as the result and the reason in errno,
// which the save must pick up before another call changes it.
long FullDevice(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

int FailingSync(int) {
  errno = EIO;
  return -1;
}

TEST_F(KnIO_FileToolsTest, ExistsSizeAndDeleteSeeFilesAndFolders) {
  const std::string path = PathOf("a.bin");
  EXPECT_FALSE(KnIO_FileExists(path.c_str()));
  // A missing file has size 0, so the size alone does not tell it from an empty file.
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
  // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps. Zero bytes and line
  // ends are among them, so a copy that treated the data as text would be noticed.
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
    // The end of the message is the system's own wording for the error.
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "Error in opening file '" + source + "'.  No such file or directory.");
    EXPECT_STREQ(e.GetSource(), "KnIO");
    EXPECT_STREQ(e.GetCallpath(), "KnIO_CopyFile of KnIO_CopyFile");
  }
  // The missing source must be noticed before a destination appears, or the failed copy would
  // leave an empty file behind.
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
  // The new name comes first and the old one second. The system's plain rename would replace the
  // existing file; here a taken name gives false and leaves both files as they were.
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
    // A missing old name is an error and throws, unlike a new name that is taken, which only
    // returns false.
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
  // The text is copied because the pointer from getenv may no longer be valid after setenv.
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TMPDIR", dir_.c_str(), 1);
  KnString first;
  KnString second;
  const char* name = KnIO_GetTemporaryFileName(first);
  KnIO_GetTemporaryFileName(second);
  // TMPDIR is put back before the checks, since a failing ASSERT leaves the test at once and later
  // tests would then work in a folder that has been removed.
  if (saved != nullptr) setenv("TMPDIR", savedValue.c_str(), 1);
  else unsetenv("TMPDIR");
  // Two char pointers are compared by address here: the returned name is the string's own buffer,
  // so it is valid only as long as that string is unchanged.
  EXPECT_EQ(name, first.GetCString());
  EXPECT_EQ(std::string(first.GetCString()).rfind(dir_ + "/", 0), 0u) << first.GetCString();
  // The first file already exists when the second name is chosen, which keeps the two names apart.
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
  // The mode 0640 differs from the 0600 of the temporary file and from the usual 0644, so finding
  // it afterwards shows that it was taken from the old target.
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

// Another user's link in a shared folder must not make a save write into
// the file it points at: the link is replaced by the saved file.
TEST_F(KnIO_FileToolsTest, EverySaveReplacesALinkAndLeavesItsTargetAlone) {
  for (const SaveWay& way : SaveWays()) {
    SCOPED_TRACE(way.name);
    const std::string notes = PathOf("notes.txt");
    const std::string target = PathOf("heavy.kno");
    tktest::PlantLink(target, notes);
    way.save(target, "the output", dir_);
    // The mode comes from lstat, so a link that was kept would not count as a regular file here,
    // even if its target held the right bytes.
    EXPECT_TRUE(S_ISREG(ModeOf(target)));
    EXPECT_EQ(tktest::ReadFileBytes(target), "the output");
    tktest::ExpectPlantedTargetUntouched(notes);
    EXPECT_EQ(tktest::FolderEntries(dir_), (std::set<std::string>{"heavy.kno", "notes.txt"}));
    // The next way has to start without a regular file at the target, so that the link can be
    // planted again.
    KnIO_DeleteFile(target.c_str());
    KnIO_DeleteFile(notes.c_str());
  }
}

// A save killed before its rename (SIGKILL) leaves its temporary file
// beside the target; the next save of that target deletes it, and only it.
TEST_F(KnIO_FileToolsTest, EverySaveRemovesTheStaleTemporaryFilesOfItsTarget) {
  // The temporary names contain the id of the process that made them. Leftovers are recognised by
  // that process having ended, so the test needs an id that no longer belongs to a running one.
  const pid_t child = tktest::DeadProcessId();
  ASSERT_GT(child, 0);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(getpid());
  struct Planted {
    std::string name;
    bool removed;
  };
  // A file is removed only if its whole name fits: a dot, the target's name, ".tk", the id of an
  // ended process, a dash, a number and ".tmp". Each row marked false breaks one part of this, for
  // example with a missing number or something after ".tmp".
  const Planted planted[] = {
      {".x.kno.tk" + dead + "-0.tmp", true},
      {".x.kno.tk" + dead + "-17.tmp", true},
      {".x.kno.tk" + self + "-0.tmp", false},  // a live process: this one
      {".x.kno.tk1-0.tmp", false},  // init is alive
      {".y.kno.tk" + dead + "-0.tmp", false},  // another target's
      {".x.kno.tk" + dead + "-.tmp", false},  // not a name of ours
      {".x.kno.tk" + dead + "-0.tmp.bak", false},
      {".x.kno.tkx" + dead + "-0.tmp", false},
  };
  // Both names fit the pattern completely, so only the kind of the entry, a link or a folder,
  // protects them from being deleted.
  const std::string linked = ".x.kno.tk" + dead + "-1.tmp";
  const std::string folder = ".x.kno.tk" + dead + "-2.tmp";
  for (const SaveWay& way : SaveWays()) {
    SCOPED_TRACE(way.name);
    // The files are written again for each way, because the save before has deleted two of them.
    for (const Planted& p : planted) tktest::WriteFileBytes(PathOf(p.name), "user data");
    // A link and a folder of a dead process's name are not touched.
    std::filesystem::create_symlink(PathOf(planted[2].name), PathOf(linked));
    std::filesystem::create_directory(PathOf(folder));
    way.save(PathOf("x.kno"), "the output", dir_);
    EXPECT_EQ(tktest::ReadFileBytes(PathOf("x.kno")), "the output");
    for (const Planted& p : planted) {
      SCOPED_TRACE(p.name);
      // The file must exist exactly when it is not marked as removed, so the two values have to
      // differ.
      EXPECT_NE(KnIO_FileExists(PathOf(p.name).c_str()), p.removed);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(linked)));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(folder)));
    // Creating a link under a name that is still taken would throw in the next round.
    std::filesystem::remove(PathOf(linked));
    std::filesystem::remove(PathOf(folder));
  }
}

// A new saved file gets the usual mode of the user's files, not the private
// mode of the temporary file it was written as; a link lends no mode.
TEST_F(KnIO_FileToolsTest, ANewSavedFileFollowsTheUmask) {
  // The mask belongs to the whole process, so the old one is kept and put back at the end of the
  // loop. The checks in between are EXPECTs, which let the test reach that point.
  const mode_t saved = umask(022);
  for (const SaveWay& way : SaveWays()) {
    SCOPED_TRACE(way.name);
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
      umask(mask);
      const std::string target = PathOf("new.kno");
      way.save(target, "x", dir_);
      // A mask of 022 gives 0644 and one of 027 gives 0640. The second shows that the current mask
      // is used and not a fixed mode.
      EXPECT_EQ(ModeOf(target) & 0777, 0666u & ~mask);
      KnIO_DeleteFile(target.c_str());
    }
    umask(022);
    const std::string notes = PathOf("notes.txt");
    tktest::PlantLink(PathOf("link.kno"), notes);
    way.save(PathOf("link.kno"), "x", dir_);
    // On Linux a link itself reports the mode 0777, so a save that copied the mode of whatever
    // stood at the target would make the new file writable for everyone.
    EXPECT_EQ(ModeOf(PathOf("link.kno")) & 0777, 0644u);
    KnIO_DeleteFile(PathOf("link.kno").c_str());
    KnIO_DeleteFile(notes.c_str());
  }
  umask(saved);
  // While it is written, the file is private.
  const KnString written = KnIO_CreateFileBeside(PathOf("t.kno").c_str());
  EXPECT_EQ(ModeOf(written.GetCString()) & 0777, 0600u);
  KnIO_DeleteFile(written.GetCString());
}

// A full device: the save fails with the system's reason, the old file
// stays whole and nothing is left beside it.
TEST_F(KnIO_FileToolsTest, AFullDeviceKeepsTheOldFileAndNamesTheReason) {
  tktest::SmallDevice device(PathOf("small"), 64 * 1024);
  TK_SKIP_UNLESS_MOUNTED(device);
  const std::string target = device.PathOf("out.kno");
  tktest::WriteFileBytes(target, "an older valid file");
  // The 100000 bytes saved below fit neither the 16384 bytes left free nor the device of 65536
  // bytes as a whole, so the write must fail partway.
  device.LeaveFree(16 * 1024);
  const std::string big(100000, 'b');
  // KnIO_SaveFile reports a failure by returning the error number, whereas KnIO_CopyFile below
  // throws an exception with the reason in words.
  EXPECT_EQ(KnIO_SaveFile(target.c_str(), big.data(), big.size(), true), ENOSPC);
  // The source lies outside the small device and so takes none of its space.
  tktest::WriteFileBytes(PathOf("big.bin"), big);
  try {
    KnIO_CopyFile(target.c_str(), PathOf("big.bin").c_str());
    ADD_FAILURE() << "no error";
  } catch (const KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()), "Error writing file '" + target + "': No space left on device.");
  }
  EXPECT_EQ(tktest::ReadFileBytes(target), "an older valid file");
  EXPECT_EQ(tktest::FolderEntries(device.Folder()), (std::set<std::string>{".filler", "out.kno"}));
}

// The same through the writer's fault hook, where no device can be mounted.
TEST_F(KnIO_FileToolsTest, AFailedWriteKeepsTheOldFileAndNamesTheReason) {
  const std::string target = PathOf("out.png");
  tktest::WriteFileBytes(target, "old");
  KnIO_SetWriteFunctionForTesting(&FullDevice);
  EXPECT_EQ(KnIO_SaveFile(target.c_str(), "new", 3, false), ENOSPC);
  tktest::WriteFileBytes(PathOf("s.bin"), "new");
  EXPECT_THROW(KnIO_CopyFile(target.c_str(), PathOf("s.bin").c_str()), KnException);
  EXPECT_EQ(tktest::ReadFileBytes(target), "old");
  // No temporary file may be left after either failure.
  EXPECT_EQ(tktest::FolderEntries(dir_), (std::set<std::string>{"out.png", "s.bin"}));
}

// A durable save flushes the file before the rename and the folder after
// it; a regenerable one (exports) flushes nothing. A flush that fails
// keeps the old file.
TEST_F(KnIO_FileToolsTest, DurableSavesFlushTheFileAndTheFolder) {
  const std::string target = PathOf("s.ses");
  {
    // The inner block ends the counting before the failing flush function is installed below.
    tktest::CountedSyncs syncs;
    for (const bool durable : {true, false}) {
      syncs.Reset();
      const KnString written = KnIO_CreateFileBeside(target.c_str());
      tktest::WriteFileBytes(written.GetCString(), "session");
      KnIO_ReplaceFile(target.c_str(), written.GetCString(), durable);
      // Two flushes are one for the file and one for its folder. Without the second, the rename
      // itself might not survive a power failure.
      EXPECT_EQ(syncs.Syncs(), durable ? 2 : 0);
      syncs.Reset();
      ASSERT_EQ(KnIO_SaveFile(target.c_str(), "x", 1, durable), 0);
      EXPECT_EQ(syncs.Syncs(), durable ? 2 : 0);
    }
  }
  tktest::WriteFileBytes(target, "old");
  KnIO_SetSyncFunctionForTesting(&FailingSync);
  const KnString written = KnIO_CreateFileBeside(target.c_str());
  tktest::WriteFileBytes(written.GetCString(), "new");
  try {
    // The durable argument is left out and the flush still runs and fails, so saving durably is
    // the default.
    KnIO_ReplaceFile(target.c_str(), written.GetCString());
    ADD_FAILURE() << "no error";
  } catch (const KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()), "Error writing file '" + target + "': Input/output error.");
  }
  EXPECT_EQ(tktest::ReadFileBytes(target), "old");
  // The file written by the caller is deleted here, so the listing at the end shows only what
  // KnIO_SaveFile leaves behind.
  KnIO_DeleteFile(written.GetCString());
  EXPECT_EQ(KnIO_SaveFile(target.c_str(), "new", 3, true), EIO);
  EXPECT_EQ(tktest::ReadFileBytes(target), "old");
  EXPECT_EQ(tktest::FolderEntries(dir_), std::set<std::string>{"s.ses"});
}

}  // namespace
