/*
 * Checks how an open output is saved: under its own name, under a new one, silently, on a job, or
 * when the window closes. Each test opens a handler on a file in the temporary folder, gives it to
 * a saver with a scripted prompter and a job runner, then reads the result back from disk. Byte
 * comparisons show that a file was left alone, while text dumps show that the results survived a
 * rewrite. The saver's unsaved flag ties the tests together: edits are announced by MarkChanged,
 * and only a completed save clears it.
 */
#include "forms/knOutputSaver.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/knProgressTracker.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"
#include "tools/OutputFileDump.h"
#include "tools/TkRun.h"

namespace {

using tktest::knScriptedPrompter;

class knOutputSaverTest : public tktest::TempDir {
 protected:
  std::string RunSample(const std::string& name) { return tktest::RunSample(dir_, name + ".kno"); }
  // An output of n combinations whose records hold only their labels.
  std::string WriteCombinations(int n) {
    // The sample run lends its session to the writer below, so this handler is declared first and
    // outlives it.
    knCalcHandler sample(RunSample("sample").c_str(), nullptr);
    const std::string path = PathOf("n" + std::to_string(n) + ".kno");
    knCalcHandler w(sample.GetSession());
    KnVector<bool> flags;
    KnVector<KnString> labels;
    knCombos combos(1);
    // Group i gets a valid flag, a label and a one-element combination holding i; the three lists
    // must stay the same length.
    for (int i = 0; i < n; ++i) {
      flags.AddElement(true);
      labels.AddElement(KnString(("Group " + std::to_string(i)).c_str()));
      combos.AddCombination(KnVector<int32_t>(1, 0, i));
    }
    w.SetValidCohorts(flags, labels);
    w.SetCombos(combos);
    // The output file has to be named before the first write. Session and combinations come next,
    // then one record per combination, and the offsets and numeric data follow when the last
    // record is out.
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    for (int i = 0; i < n; ++i) {
      knCalcData record;
      record.SetCohortLabel(KnVector<KnString>(1, 0, labels[static_cast<uint32_t>(i)]));
      w.WriteCohortCalcData(&record);
    }
    w.WriteOffsets();
    w.WriteNumericData();
    w.CloseOutFile();
    return path;
  }
  // Gives a form in which two outputs can be compared although their display options, and so their
  // bytes, differ.
  static std::string Dump(const std::string& path) {
    std::ostringstream text;
    OutputFileDump::Write(path.c_str(), text);
    return text.str();
  }
  // A job runner that counts its jobs and can cancel them.
  knOutputSaver::JobRunner Jobs(int& count, bool cancel = false) {
    // The counter is captured by reference, so the caller's variable must live as long as the
    // runner; cancel is copied.
    return [&count, cancel](const std::function<void(knProgressTracker*)>& work) {
      ++count;
      knProgressTracker tracker;
      // Cancellation is set before the work starts, so the work meets it at its first check, and
      // the runner then reports false.
      tracker.SetIsCancelled(cancel);
      work(&tracker);
      return !cancel;
    };
  }
  knScriptedPrompter prompter_;
};

TEST_F(knOutputSaverTest, FiftyRecordsSaveDirectlyFiftyOneOnAJob) {
  // 50 and 51 lie on either side of the limit for saving without a job.
  for (const int n : {50, 51}) {
    const std::string path = WriteCombinations(n);
    knCalcHandler handler(path.c_str(), nullptr);
    int jobs = 0;
    knOutputSaver saver(handler, prompter_, Jobs(jobs), false);
    saver.MarkChanged();
    EXPECT_TRUE(saver.Save());
    EXPECT_EQ(jobs, n > 50 ? 1 : 0) << n;
    EXPECT_FALSE(saver.HasUnsavedChanges());
    // The handler must still read its output after the save has rewritten the file.
    EXPECT_EQ(handler.GetNumBaseCohorts(), n);
  }
  // The two numbers are added: 40 and 10 make 50 and need no job, 40 and 11 make 51 and do.
  EXPECT_FALSE(knOutputSaver::UsesJob(40, 10));
  EXPECT_TRUE(knOutputSaver::UsesJob(40, 11));
}

// A small output saved under a new name is written anew, as a large one:
// the options and AAPC ranges changed in the window go with it, and the old
// file stays as it was.
TEST_F(knOutputSaverTest, SaveAsUnderANewNameKeepsTheEditsAndTheOldFile) {
  const std::string out = RunSample("sample");
  const std::string before = tktest::ReadFileBytes(out);
  knCalcHandler handler(out.c_str(), nullptr);
  int jobs = 0;
  knOutputSaver saver(handler, prompter_, Jobs(jobs), false);
  std::string saved;
  saver.SetOnSaved([&](const std::string& name) { saved = name; });
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 6);
  KnVector<int32_t> last;
  last.AddElement(3);
  handler.GetSession()->GetAAPCRanges().SetLastObsVector(last);
  saver.MarkChanged();
  // The name is given without an extension, and the saver is expected to add ".kno" to it.
  const std::string target = PathOf("renamed");
  prompter_.AnswerFile(target);
  ASSERT_TRUE(saver.SaveAs());
  EXPECT_EQ(prompter_.GetAsked().back().file.caption, "Save Output As...");
  EXPECT_EQ(prompter_.GetAsked().back().file.fileName, out);
  EXPECT_EQ(saved, target + ".kno");
  EXPECT_EQ(saver.GetOutputFileName(), target + ".kno");
  EXPECT_EQ(tktest::ReadFileBytes(out), before);
  // A second handler reads the new file, so the values checked come from disk and not from the
  // edited handler's memory.
  knCalcHandler reread((target + ".kno").c_str(), nullptr);
  EXPECT_EQ(reread.GetOutputDisplayOptions().GetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC), 6);
  ASSERT_EQ(reread.GetSession()->GetAAPCRanges().GetLastObsVector().GetNumElements(), 1u);
  EXPECT_EQ(Dump(target + ".kno"), Dump(out));
  EXPECT_FALSE(saver.HasUnsavedChanges());
}

TEST_F(knOutputSaverTest, SaveAsUnderTheSameNameRewritesInPlace) {
  const std::string out = RunSample("sample");
  const std::string dump = Dump(out);
  knCalcHandler handler(out.c_str(), nullptr);
  int jobs = 0;
  knOutputSaver saver(handler, prompter_, Jobs(jobs), false);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 5);
  // The "./" spells the same file differently. The saver must recognise it, rewrite the file in
  // place and keep the original spelling as its name.
  prompter_.AnswerFile(PathOf("./sample.kno"));
  ASSERT_TRUE(saver.SaveAs());
  EXPECT_EQ(saver.GetOutputFileName(), out);
  knCalcHandler reread(out.c_str(), nullptr);
  EXPECT_EQ(reread.GetOutputDisplayOptions().GetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC), 5);
  EXPECT_EQ(Dump(out), dump);
}

TEST_F(knOutputSaverTest, CancelledSaveLeavesTheTargetByteIdentical) {
  // 51 records are needed here, since a smaller output would be saved without the job that gets
  // cancelled.
  const std::string path = WriteCombinations(51);
  const std::string before = tktest::ReadFileBytes(path);
  knCalcHandler handler(path.c_str(), nullptr);
  int jobs = 0;
  knOutputSaver saver(handler, prompter_, Jobs(jobs, true), false);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 5);
  saver.MarkChanged();
  EXPECT_FALSE(saver.Save());
  EXPECT_EQ(jobs, 1);
  EXPECT_EQ(tktest::ReadFileBytes(path), before);
  // The edit was not stored, so the flag must stay set and the handler must still be usable.
  EXPECT_TRUE(saver.HasUnsavedChanges());
  EXPECT_EQ(handler.GetNumBaseCohorts(), 51);
}

// Saving silently under the output's own name keeps the output (it used to
// delete it first); under a new name the open file keeps its contents.
TEST_F(knOutputSaverTest, SilentSaveUnderTheSameOrANewName) {
  const std::string out = RunSample("sample");
  const std::string before = tktest::ReadFileBytes(out);
  const std::string dump = Dump(out);
  {
    // The inner block closes this handler before the same output is opened again below.
    knCalcHandler handler(out.c_str(), nullptr);
    int jobs = 0;
    knOutputSaver saver(handler, prompter_, Jobs(jobs), false);
    const std::string target = PathOf("batch.kno");
    ASSERT_TRUE(saver.SaveAsSilent(target));
    EXPECT_EQ(tktest::ReadFileBytes(out), before);
    knCalcHandler reread(target.c_str(), nullptr);
    // Nothing in this test sets these options, so the 9s, the option 36 and the full range below
    // are what the silent save itself puts into the target.
    for (int id : {0, 1, 2, 3, 4, 5, 10, 12, 14, 16, 18, 28, 29, 30, 31, 32, 34, 35, 41, 42, 43}) {
      EXPECT_EQ(reread.GetOutputDisplayOptions().GetInt(id), 9) << id;
    }
    EXPECT_TRUE(reread.GetOutputDisplayOptions().GetBool(36));
    EXPECT_TRUE(reread.GetSession()->GetAAPCRanges().GetFullRange());
    EXPECT_EQ(reread.GetSession()->GetAAPCRanges().GetLastObsVector().GetNumElements(), 2u);
    EXPECT_EQ(Dump(target), dump);
  }
  knCalcHandler handler(out.c_str(), nullptr);
  int jobs = 0;
  knOutputSaver saver(handler, prompter_, Jobs(jobs), false);
  // Here target and source are one file. Only the dump is compared, as the options written may
  // change the bytes.
  ASSERT_TRUE(saver.SaveAsSilent(out));
  EXPECT_EQ(Dump(out), dump);
  EXPECT_EQ(handler.GetNumBaseCohorts(), knCalcHandler(out.c_str(), nullptr).GetNumBaseCohorts());
}

TEST_F(knOutputSaverTest, ClosingAsksWhileThereAreUnsavedChanges) {
  const std::string out = RunSample("sample");
  const std::string question = "\"Trendknot Output - 1\" has not been saved.  Would you like to save before closing?";
  struct Case {
    const char* what;
    bool temporary;
    bool changed;
    knAnswer answer;  // None: no question expected
    bool closes;
  };
  // The last case is not marked as changed: being temporary is enough for an output to count as
  // unsaved.
  const Case cases[] = {
      {"opened from a file, unchanged", false, false, knAnswer::None, true},
      {"opened from a file, options changed, No", false, true, knAnswer::No, true},
      {"opened from a file, options changed, Cancel", false, true, knAnswer::Cancel, false},
      {"opened from a file, options changed, Yes", false, true, knAnswer::Yes, true},
      {"a run's output, No", true, false, knAnswer::No, true},
  };
  for (const Case& c : cases) {
    // Each case has its own prompter, so the number of questions belongs to that case alone.
    knScriptedPrompter prompter;
    knCalcHandler handler(out.c_str(), nullptr);
    int jobs = 0;
    knOutputSaver saver(handler, prompter, Jobs(jobs), c.temporary);
    if (c.changed) saver.MarkChanged();
    if (c.answer != knAnswer::None) prompter.AnswerMessage(c.answer);
    EXPECT_EQ(saver.CheckToSave("Trendknot Output - 1"), c.closes) << c.what;
    if (c.answer == knAnswer::None) {
      EXPECT_TRUE(prompter.GetAsked().empty()) << c.what;
    } else {
      // Exactly one question also means that Yes saves under the existing name without asking for
      // a file.
      ASSERT_EQ(prompter.GetAsked().size(), 1u) << c.what;
      EXPECT_EQ(prompter.GetAsked()[0].text, question);
      EXPECT_EQ(prompter.GetAsked()[0].caption, "Confirm");
      EXPECT_EQ(prompter.GetAsked()[0].buttons, knButtons::YesNoCancel);
    }
    if (c.answer == knAnswer::Yes) {
      EXPECT_FALSE(saver.HasUnsavedChanges());
      // Once saved, closing asks nothing.
      EXPECT_TRUE(saver.CheckToSave("Trendknot Output - 1"));
    }
  }
}

TEST_F(knOutputSaverTest, ProposedNameAndPaths) {
  // An output already ending in .kno keeps its name; otherwise the session's path is used with its
  // extension replaced, so s.kns gives s.kno. Two empty paths give an empty proposal.
  EXPECT_EQ(knOutputSaver::ProposedName("/d/a.kno", "/d/s.kns"), "/d/a.kno");
  EXPECT_EQ(knOutputSaver::ProposedName("/tmp/x123", "/d/s.kns"), "/d/s.kno");
  EXPECT_EQ(knOutputSaver::ProposedName("", ""), "");
  // Neither file is created by this test, so paths must compare correctly even when nothing exists
  // there.
  EXPECT_TRUE(knOutputSaver::SamePath(PathOf("a.kno"), PathOf("./a.kno")));
  EXPECT_FALSE(knOutputSaver::SamePath(PathOf("a.kno"), PathOf("b.kno")));
}

}  // namespace
