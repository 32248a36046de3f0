#include "input/knReadExcel.h"

#include <freexl.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InputFixture.h"
#include "core/KnException.h"
#include "input/knChildProcess.h"
#include "input/knWorkbook.h"
#include "input/knXlsWorkbook.h"
#include "support/KnMessageOf.h"

namespace {

// One cell of a fixture: a number, a text, or empty.
struct Cell {
  enum Kind { Empty, Number, Text } kind = Empty;
  double number = 0.0;
  std::string text;
  std::string csv;  // how the delimited file writes it
};

Cell Num(double x, const char* csv) { return Cell{Cell::Number, x, "", csv}; }
Cell Txt(const std::string& s, const std::string& csv) { return Cell{Cell::Text, 0.0, s, csv}; }

class knReadExcelTest : public tkinput::InputTest {
 protected:
  // 30 columns: a header row, then rows of numbers, texts and empty cells.
  void SetUp() override {
    tkinput::InputTest::SetUp();
    std::vector<Cell> header;
    for (int c = 0; c < 30; ++c) header.push_back(Txt("col" + std::to_string(c + 1), "col" + std::to_string(c + 1)));
    table_.push_back(header);
    const std::vector<Cell> values = {Num(2000, "2000"),
                                      Num(0.1, "0.1"),
                                      Num(100000, "100000"),
                                      Num(1234567.891, "1234567.891"),
                                      Num(1.0 / 3.0, "0.3333333333333333"),
                                      Num(-2.5e-9, "-2.5e-09"),
                                      Txt("a,b", "\"a,b\""),
                                      Txt("say \"hi\"", "say \"hi\""),
                                      Txt("x, \"y\"", "\"x, \"\"y\"\"\""),
                                      Cell{},
                                      Txt("plain", "plain")};
    for (int r = 0; r < 4; ++r) {
      std::vector<Cell> row;
      for (int c = 0; c < 30; ++c) row.push_back(values[static_cast<size_t>((c + r) % values.size())]);
      table_.push_back(row);
    }
  }

  std::string WriteXlsx(const std::string& name, int extraColumn = -1) {
    const std::string path = PathOf(name);
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (size_t r = 0; r < table_.size(); ++r) {
      for (size_t c = 0; c < table_[r].size(); ++c) {
        const Cell& cell = table_[r][c];
        if (cell.kind == Cell::Number) worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, nullptr);
        if (cell.kind == Cell::Text)
          worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.text.c_str(), nullptr);
      }
    }
    if (extraColumn >= 0) worksheet_write_number(sheet, 0, lxw_col_t(extraColumn), 7, nullptr);
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return path;
  }

  // The delimited text of the table; emptyAs stands for an empty cell.
  std::string Expected(const std::string& emptyAs) const {
    std::string text;
    for (const auto& row : table_) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) text += ",";
        text += row[c].kind == Cell::Empty ? emptyAs : row[c].csv;
      }
      text += "\n";
    }
    return text;
  }

  knSession& Session(const std::string& workbook) {
    MakeSession("dummy.csv", "a\n", {}, {});
    session_->SetString(knSession::SV_INPUT_FILE, workbook.c_str());
    return *session_;
  }

  std::vector<std::vector<Cell>> table_;
};

TEST_F(knReadExcelTest, WorkbookConvertsToTheDelimitedFileItWasMadeFrom) {
  const std::string xlsx = WriteXlsx("data.xlsx");
  knReadExcel reader(&Session(xlsx));
  reader.CreateTextFile(PathOf("one.txt").c_str());
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("one.txt")), Expected(""));

  knReadExcel rows(&Session(xlsx));
  int32_t count = 0;
  ASSERT_TRUE(rows.CreateTextFileBegin(PathOf("rows.txt").c_str(), count));
  EXPECT_EQ(count, 5);
  int calls = 1;
  while (rows.CreateTextFileProcessLine()) ++calls;
  EXPECT_EQ(calls, 5);
  EXPECT_TRUE(rows.GetLastError().GetIsEmpty());
  rows.CreateTextFileEnd();
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("rows.txt")), Expected(" "));
}

TEST_F(knReadExcelTest, ColumnNamesPastZ) {
  struct Case {
    int column;
    const char* name;
  };
  for (const Case& c : {Case{0, "A7"}, Case{25, "Z7"}, Case{26, "AA7"}, Case{701, "ZZ7"}, Case{702, "AAA7"},
                        Case{999, "ALL7"}, Case{16383, "XFD7"}}) {
    KnString name;
    knReadExcel::GetCellName(c.column, 7, nullptr, name);
    EXPECT_EQ(std::string(name.GetCString()), c.name);
    EXPECT_EQ(knWorkbookColumnIndex(c.name), c.column);
  }
  table_.resize(1);
  const std::string xlsx = WriteXlsx("wide.xlsx", 999);
  std::unique_ptr<knWorkbook> workbook = knWorkbook::Open(xlsx.c_str());
  EXPECT_EQ(workbook->GetColumnCount(), 1000);
  knWorkbookCell cell;
  ASSERT_TRUE(workbook->GetCell(1, 999, cell));
  EXPECT_EQ(knWorkbookCellText(cell), "7");
  knReadExcel reader(&Session(xlsx));
  ASSERT_TRUE(reader.OpenWorkBook());
  KnString line;
  ASSERT_TRUE(reader.ReadLineZd(line, 1));
  const std::string text = line.GetCString();
  EXPECT_EQ(text.substr(text.size() - 4), ", ,7");
}

TEST_F(knReadExcelTest, DamagedWorkbooksGiveAClearError) {
  const std::string whole = tktest::ReadFileBytes(WriteXlsx("good.xlsx"));
  tktest::WriteFileBytes(PathOf("cut.xlsx"), whole.substr(0, whole.size() / 2));
  tktest::WriteFileBytes(PathOf("noise.xlsx"), std::string("\x50\x4b\x03\x04garbage\x00\xff", 13));
  tktest::WriteFileBytes(PathOf("noise.xls"), std::string(600, '\x7f'));
  tktest::WriteFileBytes(PathOf("empty.xls"), "");
  for (const char* name : {"cut.xlsx", "noise.xlsx", "noise.xls", "empty.xls", "missing.xlsx"}) {
    SCOPED_TRACE(name);
    knReadExcel reader(&Session(PathOf(name)));
    try {
      reader.CreateTextFile(PathOf("out.txt").c_str());
      FAIL() << "a damaged workbook must raise";
    } catch (const KnException& e) {
      EXPECT_NE(std::string(e.GetErrorMessage()).find(name), std::string::npos) << e.GetErrorMessage();
      EXPECT_NE(std::string(e.GetErrorMessage()).find("cannot be read"), std::string::npos);
    }
    int32_t rows = -1;
    EXPECT_FALSE(reader.CreateTextFileBegin(PathOf("out2.txt").c_str(), rows));
    EXPECT_FALSE(reader.GetLastError().GetIsEmpty());
  }
}

// Fixtures of tests/data/input, written by make_workbooks.py with Debian's
// python3-xlwt and python3-openpyxl.
std::string Fixture(const std::string& name) { return tktest::DataPath("input/" + name); }

using tktest::MessageOf;

// An .xls written by another program converts to the text it holds (plain
// workbooks used to be refused as protected by a password); a protected
// one and one that crashes freexl (in its child process) are refused with
// the file's name.
TEST_F(knReadExcelTest, XlsWorkbooksFromAnIndependentWriter) {
  knReadExcel reader(&Session(Fixture("table.xls")));
  reader.CreateTextFile(PathOf("table.txt").c_str());
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("table.txt")), tktest::ReadFileBytes(Fixture("table.txt")));

  struct Case {
    const char* file;
    const char* reason;
  };
  for (const Case& c : {Case{"password.xls", "it is protected by a password"},
                        Case{"crash.xls", "it is not a valid .xls workbook (its reader ended with "}}) {
    SCOPED_TRACE(c.file);
    const std::string message = MessageOf([&] { knWorkbook::Open(Fixture(c.file).c_str()); });
    EXPECT_NE(message.find(std::string("input/") + c.file + "' cannot be read: " + c.reason), std::string::npos)
        << message;
    knReadExcel failing(&Session(Fixture(c.file)));
    int32_t rows = -1;
    EXPECT_FALSE(failing.CreateTextFileBegin(PathOf("out.txt").c_str(), rows));
    EXPECT_NE(std::string(failing.GetLastError().GetCString()).find(c.reason), std::string::npos);
  }
}

// A forked child would hold a lock here that another thread of the parent
// held at the fork (the windows run threads); the stand-in is a fork
// handler that ends every forked child while a thread waits on a held
// mutex. The reader is its own program started afresh, which runs no fork
// handler and inherits no lock: the workbook is read.
std::atomic<bool> gForkedChildrenEnd{false};

TEST_F(knReadExcelTest, TheXlsReaderIsStartedAfreshWhileOtherThreadsHoldLocks) {
  static const bool registered = [] {
    return ::pthread_atfork(nullptr, nullptr, [] {
             if (gForkedChildrenEnd.load()) ::_exit(97);
           }) == 0;
  }();
  ASSERT_TRUE(registered);
  std::mutex held;
  std::unique_lock<std::mutex> lock(held);
  std::thread waiting([&] { std::lock_guard<std::mutex> wait(held); });
  gForkedChildrenEnd.store(true);
  const std::string message = MessageOf([&] {
    knReadExcel reader(&Session(Fixture("table.xls")));
    reader.CreateTextFile(PathOf("table.txt").c_str());
  });
  gForkedChildrenEnd.store(false);
  lock.unlock();
  waiting.join();
  EXPECT_EQ(message, "");
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("table.txt")), tktest::ReadFileBytes(Fixture("table.txt")));
}

// One cell at XFD1048576 beside a header in A1: the reader keeps two cells
// and the conversions cost the lines they write (the used range holds 1.7e10
// cells, which the converter used to visit one by one).
TEST_F(knReadExcelTest, AFarCellCostsItsCellsNotTheUsedRange) {
  const std::string xlsx = Fixture("far_cell.xlsx");
  std::unique_ptr<knWorkbook> workbook = knWorkbook::Open(xlsx.c_str());
  EXPECT_EQ(workbook->GetRowCount(), 1048576);
  EXPECT_EQ(workbook->GetColumnCount(), 16384);
  ASSERT_EQ(workbook->GetRows().size(), 2u);
  knWorkbookCell cell;
  ASSERT_TRUE(workbook->GetCell(1048576, 16383, cell));
  EXPECT_EQ(knWorkbookCellText(cell), "5");
  ASSERT_TRUE(workbook->GetCell(1048576, 16382, cell));
  EXPECT_EQ(cell.kind, knWorkbookCell::Empty);

  knReadExcel one(&Session(xlsx));
  one.CreateTextFile(PathOf("one.txt").c_str());
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("one.txt")), "x\n" + std::string(1048575, '\n'));

  knReadExcel rows(&Session(xlsx));
  int32_t count = 0;
  ASSERT_TRUE(rows.CreateTextFileBegin(PathOf("rows.txt").c_str(), count));
  EXPECT_EQ(count, 1048576);
  while (rows.CreateTextFileProcessLine()) {
  }
  rows.CreateTextFileEnd();
  std::string last;
  for (int c = 0; c < 16383; ++c) last += " ,";
  std::string expected = "x";
  for (int c = 1; c < 16384; ++c) expected += ", ";
  expected += "\n" + std::string(1048574, '\n') + last + "5\n";
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("rows.txt")), expected);
}

// The zip directory of huge_size.xlsx gives its sheet part 2^31 - 1 bytes:
// the part is refused as damaged without its size being allocated (the
// open runs in a child process allowed 256 MiB more address space).
TEST_F(knReadExcelTest, APartSizeTheArchiveCannotHoldIsRefusedWithoutAllocatingIt) {
  knChildLimits limits;
  limits.addressSpaceBytes = int64_t(256) << 20;
  const knChildResult result = knChildProcess::Run(
      [](int fd) {
        const std::string message = MessageOf([] { knWorkbook::Open(Fixture("huge_size.xlsx").c_str()); });
        return knChildProcess::WriteAll(fd, message.data(), message.size()) ? 0 : 1;
      },
      limits);
  ASSERT_EQ(result.status, knChildResult::Finished) << result.Describe(limits);
  EXPECT_NE(result.output.find("huge_size.xlsx' cannot be read: the part xl/worksheets/sheet1.xml is damaged."),
            std::string::npos)
      << result.output;
}

// The freexl cell conversion on the values freexl hands out.
TEST(knXlsWorkbook, CellsFromFreexlValues) {
  EXPECT_EQ(knWorkbookCellText(knXlsWorkbook::CellFromValue(FREEXL_CELL_INT, 2000, 0.0, nullptr)), "2000");
  EXPECT_EQ(knWorkbookCellText(knXlsWorkbook::CellFromValue(FREEXL_CELL_DOUBLE, 0, 0.1, nullptr)), "0.1");
  EXPECT_EQ(knWorkbookCellText(knXlsWorkbook::CellFromValue(FREEXL_CELL_SST_TEXT, 0, 0.0, "a,b")), "a,b");
  EXPECT_EQ(knWorkbookCellText(knXlsWorkbook::CellFromValue(FREEXL_CELL_DATE, 0, 0.0, "2001-02-03")), "2001-02-03");
  EXPECT_EQ(knXlsWorkbook::CellFromValue(FREEXL_CELL_NULL, 0, 0.0, nullptr).kind, knWorkbookCell::Empty);
}

}  // namespace
