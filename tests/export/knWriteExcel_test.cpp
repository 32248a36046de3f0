/*
 * Checks the workbook writer through its static helpers and through finished files, which a Python
 * script reads back into a text dump that is compared as a whole. A writer is driven in a fixed
 * order: start the file, open a sheet, write fields and row ends, finish. The tests also look at
 * the disk before the finish and after a writer is dropped without one.
 */
#include "export/knWriteExcel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/TkTestSupport.h"

namespace {

// openpyxl from Debian (python3-openpyxl).
std::string ReadBack(const std::string& book, const std::string& out) {
  const std::string command = "/usr/bin/python3 '" + tktest::DataPath("tools/workbook_readback.py") + "' '" + book +
                              "' > '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return tktest::ReadFileBytes(out);
}

TEST(knWriteExcelTest, CellNames) {
  struct {
    int column, row;
    // Columns count from 0 and rows from 1. Column 26 rolls over to AA, and ZZ is 26 * 26 + 25 =
    // 701, the last two-letter name.
    const char* name;
  } cases[] = {{0, 1, "A1"}, {25, 1, "Z1"}, {26, 1, "AA1"}, {51, 1, "AZ1"}, {52, 1, "BA1"}, {701, 12, "ZZ12"}};
  for (const auto& c : cases) EXPECT_EQ(knWriteExcel::GetCellName(c.column, c.row), c.name);
}

TEST(knWriteExcelTest, WholeNumberLiterals) {
  for (const char* t : {"0", "2005", "-12"}) EXPECT_TRUE(knWriteExcel::IsWholeNumber(t)) << t;
  for (const char* t : {"", "-", "1.5", "1e3", " 1", "3/4", "12a"}) EXPECT_FALSE(knWriteExcel::IsWholeNumber(t)) << t;
}

TEST(knWriteExcelTest, AvailabilityAnswersTrue) {
  EXPECT_TRUE(knWriteExcel::IsExcelInstalled());
  EXPECT_TRUE(knWriteExcel::IsCorrectExcelInstalled());
}

class knWriteExcelFileTest : public tktest::TempDir {};

TEST_F(knWriteExcelFileTest, SheetsCellsAndTextFormat) {
  const std::string book = PathOf("b.xlsx");
  knWriteExcel writer;
  ASSERT_TRUE(writer.StartExcelFile(book));
  writer.NewWorkSheet("Data");
  // Only 2005 becomes a number here: -1.25 is no whole number and stays a string, and 3/4 gets the
  // text format @. The empty field gives no line in the dump.
  for (const char* t : {"Year", "2005", "3/4", "/x", "-1.25", ""}) writer.WriteNextField(t);
  writer.EndOfRow();
  writer.WriteNextField("-7");
  // The row holding -7 is not ended, yet the new sheet starts again at A1.
  writer.NewWorkSheet("APCs");
  writer.WriteNextField("1990-2005");
  EXPECT_NE(access(book.c_str(), F_OK), 0);  // not there before it is complete
  writer.FinishExcelFile();
  EXPECT_EQ(ReadBack(book, PathOf("b.txt")),
            "## Data\n"
            "A1\ts\tGeneral\tYear\n"
            "B1\tn\tGeneral\t2005\n"
            "C1\ts\t@\t3/4\n"
            "D1\ts\tGeneral\t/x\n"
            "E1\ts\tGeneral\t-1.25\n"
            "A2\tn\tGeneral\t-7\n"
            "## APCs\n"
            "A1\ts\tGeneral\t1990-2005\n");
}

TEST_F(knWriteExcelFileTest, UnfinishedWorkbookLeavesNothing) {
  {
    // The inner scope destroys the writer without FinishExcelFile, so the check after it sees what
    // an abandoned workbook leaves on disk.
    knWriteExcel writer;
    ASSERT_TRUE(writer.StartExcelFile(PathOf("u.xlsx")));
    writer.NewWorkSheet("Data");
    writer.WriteNextField("1");
  }
  EXPECT_NE(access(PathOf("u.xlsx").c_str(), F_OK), 0);
  knWriteExcel writer;
  EXPECT_FALSE(writer.StartExcelFile(PathOf("no/such/u.xlsx")));
}

}  // namespace
