/*
 * Tests the three parts of writing an export: building file names from a base name, joining fields
 * into lines, and writing a file that shows up under its target name only once committed. The file
 * tests work in a temporary folder and compare its whole listing, so a leftover temporary file
 * fails them. Write errors are simulated through a replaceable write function, which is reset
 * after each test.
 */
#include "export/knExportFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "session/DataExportOptions.h"
#include "support/SaveChecks.h"
#include "support/TkTestSupport.h"

namespace {

using N = knExportNames;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(knExportNamesTest, BaseNameSuffixesAndExtensions) {
  struct Case {
    std::string typed, ext;
    int file;
    std::string expected;
  } cases[] = {
      {"/o/run1", ".txt", N::EF_DATA, "/o/run1.Export.Data.txt"},
      {"/o/run.final", ".txt", N::EF_DATA, "/o/run.final.Export.Data.txt"},
      {"/o.d/run", ".txt", N::EF_APC, "/o.d/run.Export.APC.txt"},
      {"/o/run", ".txt", N::EF_AAPC, "/o/run.Export.AAPC.txt"},
      {"/o/run", ".txt", N::EF_MODEL_ESTIMATES, "/o/run.Export.Model.Estimates.txt"},
      {"/o/run", ".txt", N::EF_MODEL_SELECTION, "/o/run.Export.Model.Selection.txt"},
      {"/o/run", ".txt", N::EF_SELECTION_RESULTS, "/o/run.Export.Selection.Results.txt"},
      {"/o/run", ".txt", N::EF_COMPARISON, "/o/run.Export.Comparison.txt"},
      {"/o/run", ".txt", N::EF_JUMP_MODEL, "/o/run.Export.Jump.Model.txt"},
      {"/o/run", ".txt", N::EF_MADWD_RESULTS, "/o/run.Export.MADWD.Results.txt"},
      {"/o/run", ".txt", N::EF_FINAL_SELECTED_MODEL, "/o/run.Export.Final.Selected.Model.txt"},
      {"/o/run", ".txt", N::EF_AAPC_COMPARISON, "/o/run.Export.AAPC.Comparison.txt"},
      {"/o/run", ".csv", N::EF_RUN_SUMMARY, "/o/run.Export.Run.Summary.csv"},
      {"/o/run", ".csv", N::EF_GRAPH, "/o/run.Export.Graph.bmp"},
  };
  // Dots in the typed name survive, whether in the folder or in the name itself: "/o/run.final"
  // keeps ".final". The graph ignores the text extension and gets .bmp unless a third argument
  // names another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " " + std::to_string(c.file));
    EXPECT_EQ(N(c.typed, c.ext).GetExportFilename(c.file), c.expected);
  }
  EXPECT_EQ(N("/o/run", ".txt", ".tiff").GetExportFilename(N::EF_GRAPH), "/o/run.Export.Graph.tiff");
  // A number that stands for no export file raises instead of giving a made-up name.
  EXPECT_THROW(N("/o/run").GetExportFilename(13), KnException);
}

TEST(knExportNamesTest, ChosenCsvFileTurnsEveryTextFileIntoCsv) {
  const N names = N::FromChosenFile("/o/results.csv");
  // The .csv ending is both removed from the base name and remembered as the extension for the
  // text files.
  EXPECT_TRUE(names.IsCsv());
  EXPECT_EQ(names.GetBaseName(), "/o/results");
  for (int f = N::EF_DATA; f < N::EF_NUM_FILES; ++f) {
    const std::string name = names.GetExportFilename(f);
    EXPECT_EQ(name.substr(name.size() - 4), ".csv") << name;
  }
  EXPECT_FALSE(N::FromChosenFile("/o/results.txt").IsCsv());
}

TEST(knExportLineTest, TrailingDelimiterRemovedUnlessKept) {
  knExportLine line(',', "\r\n");
  // The empty field keeps its place between two delimiters; only the one after the last field is
  // dropped.
  line.Add("a").Add("").Add("c");
  EXPECT_EQ(line.Take(), "a,,c\r\n");
  // Take also empties the line, so "x" starts afresh without the earlier fields.
  line.Add("x");
  EXPECT_EQ(line.Take(), "x\r\n");
  knExportLine kept(';', "\n", true);
  kept.Add("a").Add("b");
  EXPECT_EQ(kept.Take(), "a;b;\n");
  DataExportOptions o(0, DataExportOptions::LINE_LF, 0, DataExportOptions::FIELD_TAB, 0, 0, 0, true, false, true,
                      false, false, false, 2100, 1500, true, true);
  knExportLine tab(o);
  tab.Add("1").Add("2");
  EXPECT_EQ(tab.Take(), "1\t2\n");
}

class knExportFileTest : public tktest::TempDir {
 protected:
  void TearDown() override {
    // The write function is shared by all knExportFile objects, so a replacement left in place
    // would break later tests. TearDown runs even when an assertion has failed.
    knExportFile::SetWriteFunctionForTesting(nullptr);
    tktest::TempDir::TearDown();
  }
};

TEST_F(knExportFileTest, TargetAppearsOnlyOnCommit) {
  const std::string target = PathOf("a.Export.Data.txt");
  {
    knExportFile file(target);
    file.Write("one\n");
    // Too large to stay in memory, so data reaches the disk before Commit while the target must
    // still be absent.
    file.Write(std::string(200000, 'x'));  // more than the buffer
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(tktest::FolderEntries(dir_).size(), 1u);  // the temporary file beside it
    file.Commit();
  }
  EXPECT_EQ(tktest::ReadFileBytes(target), "one\n" + std::string(200000, 'x'));
  EXPECT_EQ(tktest::FolderEntries(dir_), std::set<std::string>{"a.Export.Data.txt"});
}

TEST_F(knExportFileTest, AbandonedFileLeavesNothing) {
  const std::string target = PathOf("b.txt");
  {
    // Leaving the block without Commit lets the destructor discard the temporary file.
    knExportFile file(target);
    file.Write("partial");
  }
  EXPECT_TRUE(tktest::FolderEntries(dir_).empty());
}

// Behaves like a POSIX write on a full disk: it returns -1 and sets errno.
long FullDevice(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(knExportFileTest, WriteFailureIsReportedAndKeepsTheOldFile) {
  const std::string target = PathOf("c.txt");
  tktest::WriteFileBytes(target, "old");
  knExportFile::SetWriteFunctionForTesting(&FullDevice);
  // The error may surface in Write or in Commit, depending on buffering; both are accepted. FAIL
  // is reached only if neither throws.
  try {
    knExportFile file(target);
    file.Write("new contents");
    file.Commit();
    FAIL() << "no error";
  } catch (const KnException& e) {
    // The message must name the target path the user asked for.
    EXPECT_NE(std::string(e.GetErrorMessage()).find(target), std::string::npos) << e.GetErrorMessage();
  }
  // By now the file object has been destroyed, so its temporary file must be gone and the old
  // contents untouched.
  EXPECT_EQ(tktest::ReadFileBytes(target), "old");
  EXPECT_EQ(tktest::FolderEntries(dir_), std::set<std::string>{"c.txt"});
}

TEST_F(knExportFileTest, MissingFolderIsReported) {
  // The constructor itself throws, so a bad folder is known before any data is written.
  EXPECT_THROW(knExportFile(PathOf("no/such/folder.txt")), KnException);
}

}  // namespace
