/*
 * Executes sessions for real through the session host and follows the files they leave. A run
 * works in the background; the tests wait until its state is no longer Running, then take the
 * output path and open it with an output host. The fixture gives each test a fresh folder with
 * copies of a sample and a session file written from it, and points TMPDIR into that folder so
 * that leftover temporary files can be counted.
 */
#include "forms/knStandInSessionHost.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/KnException.h"
#include "forms/knStandInOutputHost.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

class knStandInSessionHostTest : public ::testing::Test {
 protected:
  knStandInSessionHostTest() {
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("knStandInSessionHost." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string samples = tktest::DataPath("../../samples/");
    // Temporary files go to a folder of the test's own, so none can hide.
    std::filesystem::create_directories(folder / "tmp");
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    // The samples are copied so that a test can delete the data file without touching the shared
    // one.
    std::filesystem::copy_file(samples + "sample.txt", folder / "sample.txt");
    std::filesystem::copy_file(samples + "sample.ini", folder / "sample.ini");
    knRunInputCopy copy;
    auto session = knSessionRun::LoadSession((folder / "sample.ini").string(), copy, "test");
    sessionFile = (folder / "sample.kns").string();
    session->Write(sessionFile.c_str());
  }
  ~knStandInSessionHostTest() override {
    unsetenv("TMPDIR");
    // Tests in one process use the same folder name, and copy_file throws when its target exists,
    // so the next setup depends on this removal.
    std::filesystem::remove_all(folder);
  }
  size_t TemporaryFiles() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder / "tmp")) n += e.is_regular_file();
    return n;
  }

  // Waits at most 1200 times 50 ms, about a minute, and returns without a word if the run is still
  // going. Callers must therefore check the state afterwards.
  static void WaitForRun(const knDocumentHost& host) {
    for (int i = 0; i < 1200 && host.GetRunState() == knRunState::Running; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  knSilentPrompter prompter;
  std::filesystem::path folder;
  std::string sessionFile;
};

// The run's output is a private temporary file that goes with its last owner.
TEST_F(knStandInSessionHostTest, ARunWritesAPrivateTemporaryOutputThatItsFrameDeletes) {
  knStandInSessionHost host(sessionFile, prompter, 0);
  EXPECT_FALSE(host.NeedsToSave());
  ASSERT_TRUE(host.Execute(true));
  EXPECT_FALSE(host.CloseAttempt());  // not while the run works
  WaitForRun(host);
  ASSERT_EQ(host.GetRunState(), knRunState::Finished) << host.GetRunError();
  const std::string output = host.TakeRunOutput();
  ASSERT_FALSE(output.empty());
  // The path is handed over once; from then on the caller answers for the file and the host has
  // nothing more to give.
  EXPECT_EQ(host.TakeRunOutput(), "");
  struct stat info {};
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    // Opened with true, the output counts as unsaved and its temporary file is gone once this
    // scope ends, even though it was saved under another name in between.
    knStandInOutputHost shown(output, true, prompter);
    EXPECT_EQ(shown.GetNumCohorts(), shown.GetNumCohortsAnalysed());
    EXPECT_GT(shown.GetNumCohorts(), 0);
    EXPECT_TRUE(shown.NeedsToSave());
    const std::string saved = (folder / "saved.kno").string();
    ASSERT_TRUE(shown.SaveAsSilent(saved, false));
    EXPECT_FALSE(shown.NeedsToSave());
    EXPECT_TRUE(std::filesystem::exists(saved));
  }
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(TemporaryFiles(), 0u);
  EXPECT_TRUE(host.CloseAttempt());
}

TEST_F(knStandInSessionHostTest, AnOutputNotTakenIsDeletedWithItsSession) {
  {
    knStandInSessionHost host(sessionFile, prompter, 0);
    ASSERT_TRUE(host.Execute(true));
    WaitForRun(host);
    ASSERT_EQ(host.GetRunState(), knRunState::Finished);
    // Nobody took the output, so the one file left still belongs to the host and goes when the
    // scope closes.
    EXPECT_EQ(TemporaryFiles(), 1u);
  }
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(knStandInSessionHostTest, AFailedRunSaysWhyAndADictionarySessionSavesAsASessionFile) {
  // The data file vanished after the session was opened.
  knStandInSessionHost host(sessionFile, prompter, 0);
  std::filesystem::remove(folder / "sample.txt");
  // Starting succeeds even without the data file. The failure shows only later, in the run state
  // and the error text.
  ASSERT_TRUE(host.Execute(true));
  WaitForRun(host);
  EXPECT_EQ(host.GetRunState(), knRunState::Failed);
  EXPECT_FALSE(host.GetRunError().empty());
  EXPECT_EQ(host.TakeRunOutput(), "");
  const std::string copy = (folder / "copy.kns").string();
  // Saving does not need the data file: the host still holds the session, and the copy must load
  // again without an error.
  ASSERT_TRUE(host.SaveAsSilent(copy, false));
  knSession reread(copy.c_str(), nullptr);
  EXPECT_FALSE(reread.IsLoadError());
}

TEST_F(knStandInSessionHostTest, AFileThatCannotBeReadFailsTheHost) {
  EXPECT_THROW(knStandInSessionHost((folder / "none.kns").string(), prompter, 0), KnException);
  // This file exists but holds no session, so the constructors must also refuse content they
  // cannot read, not just a missing path.
  std::ofstream(folder / "junk.kns") << "not a session";
  EXPECT_THROW(knStandInSessionHost((folder / "junk.kns").string(), prompter, 0), KnException);
  EXPECT_THROW(knStandInOutputHost((folder / "junk.kns").string(), false, prompter), KnException);
}

// A session retrieved from an output, or one whose preferences were
// changed, runs from a private copy of itself that goes with the run.
TEST_F(knStandInSessionHostTest, ARetrievedOrChangedSessionRunsFromAPrivateCopy) {
  knSession stored(sessionFile.c_str(), nullptr);
  ASSERT_FALSE(stored.IsLoadError());
  stored.SetInt(knSession::NV_PERM_SEED, 4321);
  {
    // This host gets a session object and a title instead of a file, so it needs saving from the
    // start.
    knStandInSessionHost host(stored, "Trendknot - Session-2", prompter, 0);
    EXPECT_TRUE(host.NeedsToSave());
    EXPECT_EQ(host.GetTitle(), "Trendknot - Session-2");
    ASSERT_NE(host.GetSession(), nullptr);
    EXPECT_EQ(host.GetSession()->GetInt(knSession::NV_PERM_SEED), 4321);
    ASSERT_TRUE(host.Execute(true));
    WaitForRun(host);
    EXPECT_EQ(host.GetRunState(), knRunState::Finished) << host.GetRunError();
  }
  // The output was not taken either, so a count of zero covers both the run's output and the
  // private copy of the session.
  EXPECT_EQ(TemporaryFiles(), 0u);

  knStandInSessionHost fromFile(sessionFile, prompter, 0);
  EXPECT_FALSE(fromFile.NeedsToSave());
  fromFile.GetSession()->SetInt(knSession::NV_PERM_SEED, 99);
  // The edit above goes straight to the session object; this call tells the host about it, after
  // which the host must ask to be saved.
  fromFile.SessionChanged();
  EXPECT_TRUE(fromFile.NeedsToSave());
  ASSERT_TRUE(fromFile.Execute(true));
  WaitForRun(fromFile);
  EXPECT_EQ(fromFile.GetRunState(), knRunState::Finished) << fromFile.GetRunError();
  // The run took the changed session, not the file.
  const std::string output = fromFile.TakeRunOutput();
  ASSERT_FALSE(output.empty());
  knStandInOutputHost shown(output, true, prompter);
  EXPECT_GT(shown.GetNumCohorts(), 0);
}

}  // namespace
