/*
 * Checks the text helpers and file writers used for debug output. The first group compares
 * returned strings with tables of cases: splitting, path parts, number formatting, unique codes
 * and text tables. The second group runs in a temporary folder and compares whole files byte for
 * byte, so separators and line ends count. Helpers that append or replace stay silent when a file
 * can't be opened, while the Output writers send a message to the debug sink.
 */
#include "core/knDebugFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "core/TwoDimensionArray.h"
#include "support/OutputCapture.h"
#include "support/TkTestSupport.h"

namespace {

std::string Str(const KnString& s) { return s.GetCString(); }

kn::Matrix TwoByTwo() {
  // Values are filled row by row: 1 and 2 in the first row, 3 and 4 in the second.
  kn::Matrix m(2, 2);
  m.Fill({1, 2, 3, 4});
  return m;
}

TEST(knDebugFiles, TextSplitsAtACharacter) {
  struct Case {
    const char* text;
    char c;
    const char* beforeFirst;
    const char* beforeLast;
    const char* afterFirst;
    const char* removed;
  };
  const std::vector<Case> cases = {
      {"a=b=c", '=', "a", "a=b", "b=c", "abc"},
      {"abc", '=', "abc", "abc", "abc", "abc"},
      {"=x=", '=', "", "=x", "x=", "x"},
      {"", '=', "", "", "", ""},
  };
  // When the character is missing, both the "before" and the "after" helpers return the whole
  // text, as "abc" shows. With "a=b=c" the first split gives "a" and "b=c", the last one "a=b".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Str(TextBeforeFirst(c.c, c.text)), c.beforeFirst);
    EXPECT_EQ(Str(TextBeforeLast(c.c, c.text)), c.beforeLast);
    EXPECT_EQ(Str(TextAfterFirst(c.c, c.text)), c.afterFirst);
    EXPECT_EQ(Str(RemoveCharacter(c.c, c.text)), c.removed);
  }
}

TEST(knDebugFiles, PathPartsSplitAtEitherSeparator) {
  struct Case {
    const char* path;
    const char* fileName;
    const char* folder;
  };
  const std::vector<Case> cases = {
      {"C:\\dir\\f.txt", "f.txt", "C:\\dir\\"},
      {"f.txt", "f.txt", ""},
      {"/home/u/f.txt", "f.txt", "/home/u/"},
      {"/home/u/", "", "/home/u/"},
      {"a/b\\c.kns", "c.kns", "a/b\\"},
      {"", "", ""},
  };
  // The last separator of either kind decides, and it stays with the folder. "a/b\\c.kns"
  // therefore splits after the backslash, and a path ending in a separator has an empty file name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Str(GetFileNamePart(c.path)), c.fileName);
    EXPECT_EQ(Str(GetFolderPart(c.path)), c.folder);
  }
}

TEST(knDebugFiles, UnderscoreSegments) {
  struct Case {
    const char* text;
    const char* through;
    const char* penultimate;
  };
  const std::vector<Case> cases = {
      {"A_bc_d", "A_bc_", "BC"}, {"ab_c", "ab_", "AB"}, {"abc", "", ""},
      {"x_", "x_", "X"},         {"_a", "_", ""},       {"a__b", "a__", ""},
  };
  // The penultimate segment lies between the last two underscores, or between the start and the
  // only one, and is returned in upper case: "A_bc_d" gives "BC". Without an underscore both
  // results are empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Str(TextThroughLastUnderscore(c.text)), c.through);
    EXPECT_EQ(Str(GetPenultimateSegmentUpper(c.text)), c.penultimate);
  }
}

TEST(knDebugFiles, WholeAndDecimalNumbers) {
  struct Whole {
    double value;
    int digits;
    const char* text;
  };
  const std::vector<Whole> wholes = {
      {7, 3, "007"},   {1234, 2, "34"},  {-5.9, -1, "-5"}, {0.4, -1, "0"}, {-0.4, -1, "-0"},
      {5, 0, ""},      {-5, 0, "-"},     {-5, -2, "-"},    {-7, 3, "-007"}, {2147483647.0, -1, "2147483647"},
  };
  // The fraction is cut off, not rounded. A digit count of -1 writes the number as it is; a
  // positive one pads with zeros or keeps only the last digits, so 1234 with 2 gives "34". The
  // sign isn't counted and survives even when no digits do: -5 with 0 gives "-".
  for (const Whole& c : wholes) {
    SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.digits));
    EXPECT_EQ(Str(FormatWholeNumber(c.value, c.digits)), c.text);
  }
  struct Decimal {
    double value;
    int wholeDigits;
    int decimals;
    const char* text;
  };
  const std::vector<Decimal> decimals = {
      {3.5, -1, 2, "3.50"},    {2.0001, -1, 2, "2"},  {-1.5, 3, 1, "-001.5"}, {3.05, -1, 2, "3.04"},
      {0.125, -1, 3, "0.125"}, {3.5, -1, 0, "3"},     {1.05, -1, 3, "1.050"}, {12.007, 1, 2, "2"},
  };
  // Decimals are cut, not rounded: 3.05 is stored slightly below its written value, so two
  // decimals give "3.04". When the kept decimals are all zero the point is dropped too, as 2.0001
  // gives "2". In 12.007 one whole digit keeps the 2 and the decimals vanish.
  for (const Decimal& c : decimals) {
    SCOPED_TRACE(std::to_string(c.value));
    EXPECT_EQ(Str(FormatDecimalNumber(c.value, c.wholeDigits, c.decimals)), c.text);
  }
}

TEST(knDebugFiles, AddUniqueCodeRefusesRepeatsAndTheExcludedGroups) {
  int codes[16] = {};
  int count = 0;
  const std::vector<std::pair<int, bool>> steps = {
      {7, true},      {7, false},     {2500, false},  {500, false}, {3500, true},  {0, false},
      {2, false},     {15, false},    {15999, false}, {16000, true}, {100, true},  {101, false},
      {2000, false},  {14999, true},
  };
  // Order matters: the second 7 is refused because the first was stored. Of the 14 steps 5 are
  // stored, in the order they came, and a refusal leaves count unchanged.
  for (const auto& [code, stored] : steps) EXPECT_EQ(AddUniqueCode(codes, count, code), stored) << code;
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::vector<int>(codes, codes + count), (std::vector<int>{7, 3500, 16000, 100, 14999}));
}

TEST(knDebugFiles, NATablesToText) {
  OneDimensionArray<KnString> empty(4);
  // A negative size empties an array that had 4 elements.
  InitNAArray(-3, empty);
  EXPECT_EQ(empty.Size.Dimension1, 0);

  OneDimensionArray<OneDimensionArray<KnString>> table(2);
  InitNAArray(3, table[0]);
  InitNAArray(3, table[1]);
  OneDimensionArray<KnString> known;
  InitNAArray(3, known);
  known[1] = "2019";
  // Puts "2019" in column 1 of both rows. The "x" is written afterwards, so it appears only in the
  // second row.
  FillKnownValues(known, table);
  table[1][2] = "x";
  KnString text("old");
  // Replaces the old text. Commas stand only between values, and each row ends with a line break.
  TableToText(text, table);
  EXPECT_EQ(Str(text), "NA,2019,NA\nNA,2019,x\n");

  // A known value beyond a short row is the array's index error.
  OneDimensionArray<OneDimensionArray<KnString>> shortRows(1);
  InitNAArray(1, shortRows[0]);
  // The known value sits at index 1, but the row has a single element, so the index check throws
  // its plain text.
  EXPECT_THROW(FillKnownValues(known, shortRows), const char*);
}

class knDebugFilesOnDisk : public tktest::TempDir {};

TEST_F(knDebugFilesOnDisk, AppendAndReplaceHelpers) {
  const KnString name = PathOf("log.txt").c_str();
  ClearFile(name);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("log.txt")), "");
  // The log and line helpers add a line break and the plain text helper does not, so "two" and
  // "three" end up on one line.
  AppendToDebugLog(name, "one");
  AppendTextToFile(name, "two");
  AppendLineToFile(PathOf("log.txt").c_str(), "three");
  AppendLineToFile(name, "four");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("log.txt")), "one\ntwothree\nfour\n");
  WriteTextToFile(name, "new");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("log.txt")), "new");
  ClearFile(name);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("log.txt")), "");
}

TEST_F(knDebugFilesOnDisk, AppendTimeWritesTheAsctimeForm) {
  const char* oldTz = std::getenv("TZ");
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  // The C library takes up the changed TZ only here. The expected texts are in UTC and would
  // differ in another local zone.
  tzset();
  const int64_t when = 741398948;  // Python: time.asctime(time.gmtime(741398948))
  const int64_t epoch = 0;
  AppendTimeToFile(PathOf("t.txt").c_str(), "Start: ", &when);
  AppendTimeToFile(KnString(PathOf("t.txt").c_str()), "", &epoch);
  // A null time writes the label and a line break only, unlike time 0 above, which is a real date.
  AppendTimeToFile(PathOf("t.txt").c_str(), "none", nullptr);
  // Puts the zone back, or removes the variable when there was none, so later tests in the process
  // don't run in UTC.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("t.txt")), "Start: Wed Jun 30 00:09:08 1993\nThu Jan  1 00:00:00 1970\nnone\n");
}

TEST_F(knDebugFilesOnDisk, AppendMatrixCreatesOrExtendsTheFile) {
  const KnString name = PathOf("m.txt").c_str();
  AppendMatrixToFile(name, "T", TwoByTwo());
  // The header word must match the writer's spelling exactly. The block starts with an empty line,
  // and a comma follows the last value of a row too.
  const std::string block = "\nT\nDinmenstions:(2,2)\n1.000000,2.000000,\n3.000000,4.000000,\n";
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("m.txt")), block);
  AppendMatrixToFile(name, "T", TwoByTwo());
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("m.txt")), block + block);

  TwoDimensionArray<double> array;
  array._allocate_Storage_To_Pointer(TwoDimensionSize(1, 2));
  array[0][0] = -0.5;
  // Six decimals are written, so a value this small appears as 0.000000.
  array[0][1] = 1e-7;
  AppendArrayToFile(PathOf("a.txt").c_str(), array);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("a.txt")), "Dinmenstions:(1,2)\n-0.500000,0.000000,\n");
}

TEST_F(knDebugFilesOnDisk, OutputWritersReplaceTheFile) {
  tktest::WriteFileBytes(PathOf("o.txt"), "old old old old old old old old");
  // The flag picks the separator: comma and space for false, a tab for true. Both also follow the
  // last value in a row.
  OutputMatrix(PathOf("o.txt"), TwoByTwo(), false);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("o.txt")), "1.000000, 2.000000, \n3.000000, 4.000000, \n");
  OutputMatrix(PathOf("o.txt"), TwoByTwo(), true);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("o.txt")), "1.000000\t2.000000\t\n3.000000\t4.000000\t\n");

  kn::ColumnVector v(2);
  v.Fill({1.5, -2});
  OutputColumnVector(PathOf("v.txt"), v);
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("v.txt")), "1.500000\n-2.000000\n");

  // Six significant digits as Python's '%g' writes them.
  OutputNestedVectors(PathOf("n.txt"), {{{1, 0.5}, {1e-7}}, {{123456789, -2.5, 1.0 / 3.0}}, {}});
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("n.txt")), "1\t0.5\t\n1e-07\t\n1.23457e+08\t-2.5\t0.333333\t\n");
}

TEST_F(knDebugFilesOnDisk, FilesThatCannotBeOpenedAreReportedOnlyByTheOutputWritersToTheDebugSink) {
  // The folder doesn't exist, so opening a file in it fails.
  const std::string missing = dir_ + "/no folder/x.txt";
  const tktest::CapturedOutput quiet = tktest::CaptureOutput(true, [&] {
    AppendToDebugLog(missing.c_str(), "a");
    AppendTextToFile(missing.c_str(), "a");
    AppendLineToFile(missing.c_str(), "a");
    AppendTimeToFile(missing.c_str(), "a", nullptr);
    ClearFile(missing.c_str());
    WriteTextToFile(missing.c_str(), "a");
    AppendMatrixToFile(missing.c_str(), "a", TwoByTwo());
  });
  EXPECT_TRUE(quiet.sink.empty());
  EXPECT_EQ(quiet.out, "");
  const tktest::CapturedOutput reported = tktest::CaptureOutput(true, [&] {
    OutputMatrix(missing, TwoByTwo(), true);
    OutputColumnVector(missing, kn::ColumnVector(1));
    // Even with no data the file is opened, so the failure is still reported.
    OutputNestedVectors(missing, {});
  });
  const std::string line = "Unable to open file '" + missing + "'\n";
  EXPECT_EQ(reported.sink, std::vector<std::string>({line, line, line}));
  EXPECT_EQ(reported.out, "");
  EXPECT_EQ(reported.err, "");
}

TEST_F(knDebugFilesOnDisk, OutputWritersStaySilentWithTheSinkOff) {
  // Silence can't be tested when the sink is already on, so the test is skipped, not failed.
  if (KnDebugSinkEnabled()) GTEST_SKIP() << "TRENDKNOT_DEBUG=1 is set";
  const std::string missing = dir_ + "/no folder/x.txt";
  const tktest::CapturedOutput got = tktest::CaptureOutput(false, [&] {
    OutputMatrix(missing, TwoByTwo(), true);
    OutputColumnVector(missing, kn::ColumnVector(1));
    OutputNestedVectors(missing, {});
  });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
}

TEST(knDebugFiles, CurrentFolderEndsWithASlash) {
  // With a null buffer getcwd allocates the result itself, so it must be released with free.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  std::string expected = cwd;
  std::free(cwd);
  // In the root folder the path is already "/", and a second slash would be wrong.
  if (expected.back() != '/') expected += '/';
  KnString folder("old");
  EXPECT_EQ(Str(GetCurrentFolder(folder)), expected);
}

}  // namespace
