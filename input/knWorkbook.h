#pragma once
// knWorkbook: our small layer over spreadsheet files, standing in for the
// spreadsheet application: it opens a workbook read-only and serves the
// cells of its first worksheet by row (1-based) and column (0-based) with
// their raw values. ".xlsx" files are read with libzip and pugixml
// (knXlsxWorkbook), ".xls" files with freexl in a child process
// (knXlsWorkbook).
//
// Only the cells the sheet stores are kept, row by row, so a sheet whose
// used range is far larger than its cells (one cell at XFD1048576) costs
// memory and time in proportion to its cells; GetRows lets a converter walk
// them without visiting the empty cells of the used range.
//
// Errors: Open raises a KnException naming the file and what is wrong (not
// a workbook, damaged archive, missing worksheet). GetCell returns false for
// a cell that cannot be read.
// Ownership: the caller owns the object returned by Open. One thread; const
// use from several threads is safe.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct knWorkbookCell {
  enum Kind : int32_t { Empty = 0, Number = 1, Text = 2, Boolean = 3, Error = 4 };
  Kind kind = Empty;
  double number = 0.0;  // Number; Boolean as 0 or 1
  std::string text;     // Text and Error
};

// One stored cell of a row.
struct knWorkbookStoredCell {
  int32_t column = 0;  // 0-based
  knWorkbookCell cell;
};

// The stored cells of one row, by increasing column (no two at one column).
struct knWorkbookRow {
  int32_t row = 0;  // 1-based
  std::vector<knWorkbookStoredCell> cells;
};

class knWorkbook {
 public:
  virtual ~knWorkbook();

  // By extension (".xls" or ".xlsx", letter case ignored).
  static std::unique_ptr<knWorkbook> Open(const char* path);

  // The used range of the first worksheet, from row 1 and column A: the
  // last row and the number of columns holding any cell.
  int32_t GetRowCount() const { return rows_.empty() ? 0 : rows_.back().row; }
  int32_t GetColumnCount() const { return columns_; }
  // False for a row below 1 or a column below 0; an empty cell otherwise
  // when the sheet stores none there.
  bool GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const;
  // The rows holding cells, by increasing row number.
  const std::vector<knWorkbookRow>& GetRows() const { return rows_; }
  // The stored cells of one row; null when it has none.
  const knWorkbookRow* GetRow(int32_t row) const;

 protected:
  knWorkbook() = default;
  // Stores a cell (row from 1, column from 0, both checked by the caller);
  // a later cell at the same place replaces the earlier. Cells in sheet
  // order (rows and columns increasing) are appended at once; others are
  // put in place by FinishCells, which the reader calls when it is done.
  void AddCell(int32_t row, int32_t column, knWorkbookCell cell);
  void FinishCells();

 private:
  std::vector<knWorkbookRow> rows_;
  int32_t columns_ = 0;
  bool ordered_ = true;  // rows_ and their cells are sorted without repeats
};

// The raw value of a cell as text: numbers with the fewest digits that read
// back as the same double (fixed notation for 1e-6 <= |x| < 1e17, so 100000
// stays "100000" and never "1e+05"), booleans "TRUE"/"FALSE", texts and error
// values as they are, an empty cell as "".
std::string knWorkbookCellText(const knWorkbookCell& cell);

// The cell reference of a 0-based column and a 1-based row: "A1", "Z1",
// "AA1", "ZZ1", "AAA1", ... (base-26 letters without a zero).
std::string knWorkbookCellName(int32_t column, int32_t row);
// The 0-based column of a reference's letters ("A" 0, "AA" 26); -1 when the
// reference does not begin with a letter.
int32_t knWorkbookColumnIndex(const char* reference);
