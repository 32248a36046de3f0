/*
 * Checks the dump of typed result rows, from building them in memory to writing them as a
 * tab-separated file and reading them back. A row is a list of text fields that starts with a
 * bracketed type tag, followed by a name and, for arrays and matrices, the dimensions before the
 * values. The helpers turn dumps into plain string vectors and back, so that whole dumps can be
 * compared at once. Writing and reading are not exact inverses: the reader trims, so empty fields
 * and blank rows do not survive the round trip.
 */
#include "core/knResultsDump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "support/TkTestSupport.h"

namespace {

using Fields = std::vector<std::string>;

Fields FieldsOf(const KnDumpRow& row) {
  Fields fields;
  // The text is copied into a std::string, so the result stays valid after the row is gone.
  for (const KnString& f : row) fields.push_back(f.GetCString());
  return fields;
}

std::vector<Fields> RowsOf(const KnDump& dump) {
  std::vector<Fields> rows;
  for (const KnDumpRow& row : dump) rows.push_back(FieldsOf(row));
  return rows;
}

// Builds the dump directly from strings, without the typed helpers, so the file tests depend only
// on the writer and the reader. An empty inner vector gives a row without fields.
KnDump DumpOf(const std::vector<Fields>& rows) {
  KnDump dump;
  for (const Fields& fields : rows) {
    KnDumpRow row;
    for (const std::string& f : fields) row.AddElement(KnString(f));
    dump.AddElement(row);
  }
  return dump;
}

kn::ColumnVector Column(const std::vector<double>& values) {
  kn::ColumnVector v(static_cast<int>(values.size()));
  // The vector counts from 1 and std::vector from 0, so values[0] goes to v(1). An empty list
  // gives a vector of size 0 and the loop does not run.
  for (size_t i = 0; i < values.size(); ++i) v(static_cast<int>(i) + 1) = values[i];
  return v;
}

// Separator fields that close the heading rows: 44 equals signs after a file type, 44 hyphens
// after a section type or function.
const std::string kEquals(44, '=');
const std::string kHyphens(44, '-');

TEST(knResultsDump, RowFormsBuildTypedRows) {
  const kn::ColumnVector five = Column({1, 2, 3, 4, 5});
  kn::Matrix m23(2, 3);
  m23.Fill({1, 2, 3, 4, 5, 6.25});
  kn::RowVector row(2);
  row.Fill({0.05, -12.5});
  const double values[] = {3, 0.1};
  OneDimensionArray<double> array(2, values);

  KnDump dump;
  UnitTest_AddLine_FileType(dump, "FindTheBestTau");
  UnitTest_AddLine_SectionType(dump, "Parameters");
  UnitTest_AddLine_Function(dump, "Fit");
  UnitTest_AddLine_LongVariable(dump, "lMBETA", -3);
  // Rounds to zero at nine decimals but keeps its sign, so the expected field is "-0.000000000".
  UnitTest_AddLine_DoubleVariable(dump, "tiny", -0.0000000004);
  UnitTest_AddLine_String(dump, "method", "Grid Search");
  UnitTest_AddLine_BoolVariable(dump, "b", false);
  UnitTest_AddLine_BoolVariable(dump, "b", true);
  UnitTest_AddLine_OneDimensionArrayDouble(dump, "arr", array);
  UnitTest_AddLine_OneDimensionArrayDouble(dump, "none", OneDimensionArray<double>());
  // The last argument limits how many elements are written: 3 gives the first three and 0 gives
  // just the count "0". A negative limit, no limit, or one above the size, such as 9 for five
  // elements, writes all five.
  UnitTest_AddLine_ColumnVector(dump, "cv", five, 3);
  UnitTest_AddLine_ColumnVector(dump, "cv", five, 0);
  UnitTest_AddLine_ColumnVector(dump, "cv", five, -1);
  UnitTest_AddLine_ColumnVector(dump, "cv", five);
  UnitTest_AddLine_ColumnVector(dump, "cv", five, 9);
  UnitTest_AddLine_RowVector(dump, "rv", row);
  // A default matrix still writes both dimensions, "0" and "0", and no values. The 2 by 3 matrix
  // after it writes its values row by row behind "2" and "3".
  UnitTest_AddLine_Matrix(dump, "m", kn::Matrix());
  UnitTest_AddLine_Matrix(dump, "m", m23);

  const std::vector<Fields> expected = {
      {"[FileType]", "FindTheBestTau", kEquals},
      {"[SectionType]", "Parameters", kHyphens},
      {"[Function]", "Fit", kHyphens},
      {"[Long Variable]", "lMBETA", "-3"},
      {"[Double Variable]", "tiny", "-0.000000000"},
      {"[String]", "method", "Grid Search"},
      {"[Bool Variable]", "b", "FALSE"},
      {"[Bool Variable]", "b", "TRUE"},
      {"[One Dimension Array Double]", "arr", "2", "3.000000000", "0.100000000"},
      {"[One Dimension Array Double]", "none", "0"},
      {"[Column Vector]", "cv", "3", "1.000000000", "2.000000000", "3.000000000"},
      {"[Column Vector]", "cv", "0"},
      {"[Column Vector]", "cv", "5", "1.000000000", "2.000000000", "3.000000000", "4.000000000", "5.000000000"},
      {"[Column Vector]", "cv", "5", "1.000000000", "2.000000000", "3.000000000", "4.000000000", "5.000000000"},
      {"[Column Vector]", "cv", "5", "1.000000000", "2.000000000", "3.000000000", "4.000000000", "5.000000000"},
      {"[Row Vector]", "rv", "2", "0.050000000", "-12.500000000"},
      {"[Matrix]", "m", "0", "0"},
      {"[Matrix]", "m", "2", "3", "1.000000000", "2.000000000", "3.000000000", "4.000000000", "5.000000000",
       "6.250000000"},
  };
  const std::vector<Fields> rows = RowsOf(dump);
  // Fatal on a mismatch, because the loop below indexes both lists by the same row number.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
}

TEST(knResultsDump, IndexedColumnVectorNamesEachElement) {
  OneDimensionArray<kn::ColumnVector> vectors(2);
  vectors[0] = Column({1});
  vectors[1] = Column({});
  KnDump dump;
  // The element's index, counted from 0, is added to the name after a blank, and each vector gets
  // a row of its own. The empty second vector still gets one, with the count "0".
  UnitTest_AddLine_IndexedColumnVector(dump, "capcvY", vectors);
  EXPECT_EQ(RowsOf(dump), (std::vector<Fields>{{"[Column Vector]", "capcvY 0", "1", "1.000000000"},
                                               {"[Column Vector]", "capcvY 1", "0"}}));
}

TEST(knResultsDump, FieldFormsAppendToARow) {
  KnDumpRow row;
  // The flag decides whether the hyphens follow the name: false leaves them out here, true adds
  // them to the "G" entry at the end of the row.
  UnitTest_AddToLine_Function(row, "F", false);
  UnitTest_AddToLine_LongVariable(row, "n", 7);
  UnitTest_AddToLine_DoubleVariable(row, "x", 3);
  kn::RowVector rv(1);
  rv(1) = 1;
  UnitTest_AddToLine_RowVector(row, "r", rv);
  UnitTest_AddToLine_ColumnVector(row, "c", Column({2, 3}), 1);
  UnitTest_AddToLine_ColumnVector(row, "c", Column({2}));
  UnitTest_AddToLine_Function(row, "G", true);
  EXPECT_EQ(FieldsOf(row),
            (Fields{"[Function]", "F", "[Long Variable]", "n", "7", "[Double Variable]", "x", "3.000000000",
                    "[Row Vector]", "r", "1", "1.000000000", "[Column Vector]", "c", "1", "2.000000000",
                    "[Column Vector]", "c", "1", "2.000000000", "[Function]", "G", kHyphens}));
}

class knResultsDumpFile : public tktest::TempDir {};

TEST_F(knResultsDumpFile, WritesTabAfterEveryFieldAndCrLfAfterEveryRow) {
  struct Case {
    const char* name;
    std::vector<Fields> rows;
    std::string bytes;
  };
  // The tab ends a field instead of standing between two, so even the last field has one: "A", "B"
  // becomes "A\tB\t" and then CR LF. An empty field is thus a lone tab, and a row without fields
  // is a bare CR LF.
  const std::vector<Case> cases = {
      {"one row", {{"A", "B"}}, "A\tB\t\r\n"},
      {"empty string field", {{"[String]", "s", ""}}, "[String]\ts\t\t\r\n"},
      {"row without fields", {{"A"}, {}, {"B"}}, "A\t\r\n\r\nB\t\r\n"},
      {"no rows", {}, ""},
      {"typed rows",
       {{"[FileType]", "FindTheBestTau", kEquals}, {"[Long Variable]", "lMBETA", "3"},
        {"[Bool Variable]", "bUseTauPredefined", "TRUE"}},
       "[FileType]\tFindTheBestTau\t" + kEquals + "\t\r\n[Long Variable]\tlMBETA\t3\t\r\n" +
           "[Bool Variable]\tbUseTauPredefined\tTRUE\t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Longer than several of the expected results, so leftover bytes would show if the writer did
    // not truncate the file.
    tktest::WriteFileBytes(PathOf("dump.txt"), "old content that is replaced");
    // The folder and file name are passed separately, and the folder carries its own trailing
    // slash.
    UnitTest_WriteResultsFile((dir_ + "/").c_str(), "dump.txt", DumpOf(c.rows));
    EXPECT_EQ(tktest::ReadFileBytes(PathOf("dump.txt")), c.bytes);
  }
}

TEST_F(knResultsDumpFile, ReadingGivesBackTheWrittenFields) {
  // Has no empty fields or empty rows, since the reader would drop those and the comparison would
  // fail.
  const std::vector<Fields> rows = {{"A", "B"}, {"[FileType]", "X", kEquals}, {"[Long Variable]", "n", "-4"}};
  UnitTest_WriteResultsFile((dir_ + "/").c_str(), "rt.txt", DumpOf(rows));
  KnDump back;
  ASSERT_TRUE(UnitTest_ReadResultsFile(back, PathOf("rt.txt").c_str()));
  EXPECT_EQ(RowsOf(back), rows);
}

TEST_F(knResultsDumpFile, ReaderTrimsPiecesAndSkipsBlankLines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Fields> rows;
  };
  // Each line is split at tabs and the pieces are trimmed, with empty ones dropped. "A\t\tB\t"
  // therefore gives two fields, not three, and later fields move up one place. A line holding just
  // blanks and tabs yields no row at all, while an unended last line still counts.
  const std::vector<Case> cases = {
      {"empty last field disappears", "[String]\ts\t\t\r\n", {{"[String]", "s"}}},
      {"blanks around fields", "  A \t B  \t\r\n", {{"A", "B"}}},
      {"empty field in the middle is lost in the trimming", "A\t\tB\t\r\n", {{"A", "B"}}},
      {"blank lines skipped", "\r\nA\t\r\n \t \r\nB\t\r\n", {{"A"}, {"B"}}},
      {"line feeds only, last line unended", "A\tB\nC", {{"A", "B"}, {"C"}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tktest::WriteFileBytes(PathOf("in.txt"), c.bytes);
    KnDump dump;
    ASSERT_TRUE(UnitTest_ReadResultsFile(dump, PathOf("in.txt").c_str()));
    EXPECT_EQ(RowsOf(dump), c.rows);
  }
}

// Reading adds rows behind those already present, so a caller who wants only the file's rows must
// start with an empty dump. A missing file is reported by the false result and not by an
// exception, unlike a failed write.
TEST_F(knResultsDumpFile, ReadingAppendsAndAMissingFileLeavesTheDump) {
  KnDump dump = DumpOf({{"first"}});
  EXPECT_FALSE(UnitTest_ReadResultsFile(dump, PathOf("missing.txt").c_str()));
  EXPECT_EQ(RowsOf(dump), (std::vector<Fields>{{"first"}}));
  tktest::WriteFileBytes(PathOf("more.txt"), "second\t\r\n");
  EXPECT_TRUE(UnitTest_ReadResultsFile(dump, PathOf("more.txt").c_str()));
  EXPECT_EQ(RowsOf(dump), (std::vector<Fields>{{"first"}, {"second"}}));
}

TEST_F(knResultsDumpFile, AFileThatCannotBeCreatedRaisesNamingIt) {
  // The folder does not exist, so creating the file fails. The message must contain the full path,
  // folder and file name joined.
  const std::string folder = dir_ + "/no such folder/";
  try {
    UnitTest_WriteResultsFile(folder.c_str(), "dump.txt", DumpOf({{"A"}}));
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find(folder + "dump.txt"), std::string::npos)
        << e.GetErrorMessage();
    EXPECT_NE(std::string(e.GetCallpath()).find("UnitTest_WriteResultsFile of knTools"), std::string::npos);
  }
}

}  // namespace
