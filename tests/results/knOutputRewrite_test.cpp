#include "results/knOutputRewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/knProgressTracker.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/SampleRuns.h"
#include "support/OutputDumpText.h"
#include "support/SaveChecks.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace {

using tktest::Dump;

// Reports a cancel from the n-th question on (0: never).
class CancelAt : public knProgressTracker {
 public:
  explicit CancelAt(int n) : n_(n) {}
  bool GetIsCancelled() override { return n_ > 0 && ++asked_ >= n_; }
  int Asked() const { return asked_; }

 private:
  int n_;
  int asked_ = 0;
};

class knOutputRewriteTest : public tktest::TempDir {
 protected:
  // The bundled sample, run by tk-run.
  std::string RunSample(const std::string& name) { return tktest::RunSample(dir_, name + ".kno"); }
  std::string RecordBytes(knCalcHandler& handler, int i) {
    knCalcData record;
    handler.GetCohortCalcData(i, &record);
    const std::string path = PathOf("record.bin");
    {
      KnIO_File file(path.c_str(), KnIO_File::ModeWrite | KnIO_File::ModeBinary | KnIO_File::ModeTruncate);
      record.Write(&file);
    }
    return tktest::ReadFileBytes(path);
  }
  // Every record the handler serves equals the one of the reference file.
  void ExpectRecordsEqual(knCalcHandler& handler, const std::string& reference) {
    knCalcHandler original(reference.c_str(), nullptr);
    ASSERT_EQ(handler.GetNumBaseCohorts(), original.GetNumBaseCohorts());
    for (int i = 0; i < original.GetNumBaseCohorts(); ++i) EXPECT_EQ(RecordBytes(handler, i), RecordBytes(original, i)) << i;
  }
};

TEST_F(knOutputRewriteTest, RoundTripKeepsEveryRecordAndStoresTheEdits) {
  const std::string out = RunSample("sample");
  const std::string copy = PathOf("copy.kno");
  tktest::WriteFileBytes(copy, tktest::ReadFileBytes(out));
  knCalcHandler handler(out.c_str(), nullptr);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 7);
  KnVector<int32_t> last;
  last.AddElement(4);
  handler.GetSession()->GetAAPCRanges().SetLastObsVector(last);

  knProgressTracker tracker;
  const std::string renamed = PathOf("renamed.kno");
  ASSERT_TRUE(knOutputReWrite(handler, &tracker, renamed));
  EXPECT_EQ(tktest::ReadFileBytes(out), tktest::ReadFileBytes(copy));  // the old file stays
  EXPECT_EQ(Dump(renamed), Dump(copy));
  ExpectRecordsEqual(handler, copy);
  KnString name;
  handler.GetFileName(name);
  EXPECT_EQ(std::string(name.GetCString()), renamed);
  // The edits are in the new file.
  knCalcHandler reread(renamed.c_str(), nullptr);
  EXPECT_EQ(reread.GetOutputDisplayOptions().GetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC), 7);
  ASSERT_EQ(reread.GetSession()->GetAAPCRanges().GetLastObsVector().GetNumElements(), 1u);
  EXPECT_EQ(reread.GetSession()->GetAAPCRanges().GetLastObsVector()[0], 4);

  // In place (no name): the same file, rewritten, still readable.
  ASSERT_TRUE(knOutputReWrite(handler, &tracker, ""));
  EXPECT_EQ(Dump(renamed), Dump(copy));
  ExpectRecordsEqual(handler, copy);
}

// A cancel at any moment either leaves the target byte for byte and the
// handler on its file, or (once the new file replaces the target) finishes:
// the handler then reads the file it points to.
TEST_F(knOutputRewriteTest, CancelAtAnyPointLeavesTargetAndHandlerConsistent) {
  const std::string out = RunSample("sample");
  const std::string copy = PathOf("copy.kno");
  tktest::WriteFileBytes(copy, tktest::ReadFileBytes(out));
  int questions = 0;
  {
    knCalcHandler handler(out.c_str(), nullptr);
    CancelAt never(0);
    ASSERT_TRUE(knOutputReWrite(handler, &never, ""));
    CancelAt counter(1000000);
    ASSERT_TRUE(knOutputReWrite(handler, &counter, ""));
    questions = counter.Asked();
  }
  ASSERT_GT(questions, 2);
  for (int n = 1; n <= questions + 1; ++n) {
    tktest::WriteFileBytes(out, tktest::ReadFileBytes(copy));
    knCalcHandler handler(out.c_str(), nullptr);
    handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 7);
    CancelAt cancel(n);
    const bool written = knOutputReWrite(handler, &cancel, "");
    if (n <= questions) {
      EXPECT_FALSE(written) << n;
      EXPECT_EQ(tktest::ReadFileBytes(out), tktest::ReadFileBytes(copy)) << n;
    } else {
      EXPECT_TRUE(written);
    }
    ExpectRecordsEqual(handler, copy);
    EXPECT_EQ(Dump(out), Dump(copy));
  }
  // No file of an unfinished save is left beside the target.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.path().filename().string().rfind(".", 0) == 0;
  EXPECT_EQ(files, 0);
}

// A saved output is one of the user's files: it follows the umask (the
// private mode is for the file while it is written), it is flushed to the
// device, and a link under the chosen name is replaced, its target left
// alone.
TEST_F(knOutputRewriteTest, ASavedOutputFollowsTheUmaskIsFlushedAndReplacesALink) {
  const std::string out = RunSample("sample");
  const std::string linked = PathOf("linked.kno");
  tktest::PlantLink(linked, PathOf("notes.txt"));
  const mode_t saved = umask(022);
  for (const std::string& target : {PathOf("saved.kno"), linked}) {
    SCOPED_TRACE(target);
    knCalcHandler handler(out.c_str(), nullptr);
    {
      // An output is flushed to the device: the file, then its folder.
      tktest::CountedSyncs syncs;
      ASSERT_TRUE(knOutputReWrite(handler, nullptr, target));
      EXPECT_EQ(syncs.Syncs(), 2);
    }
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Dump(target), Dump(out));
  }
  umask(saved);
  tktest::ExpectPlantedTargetUntouched(PathOf("notes.txt"));
}

TEST_F(knOutputRewriteTest, WritingHandlerIsRefused) {
  const std::string out = RunSample("sample");
  knCalcHandler reader(out.c_str(), nullptr);
  knCalcHandler writer(reader.GetSession());
  try {
    knOutputReWrite(writer, nullptr, PathOf("x.kno"));
    FAIL();
  } catch (KnException& e) {
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "You cannot call ReWrite() for an output file unless it was written out previously.");
  }
}

}  // namespace
