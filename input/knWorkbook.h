#pragma once
// knWorkbook: our small layer over spreadsheet files, standing in for the
// spreadsheet application: it opens a workbook read-only and serves the
// cells of its first worksheet by row (1-based) and column (0-based) with
// their raw values. ".xlsx" files are read with libzip and pugixml
// (knXlsxWorkbook), ".xls" files with freexl (knXlsWorkbook).
//
// Errors: Open raises a KnException naming the file and what is wrong (not
// a workbook, damaged archive, missing worksheet). GetCell returns false for
// a cell that cannot be read.
// Ownership: the caller owns the object returned by Open. One thread.

#include <cstdint>
#include <memory>
#include <string>

struct knWorkbookCell {
  enum Kind : int32_t { Empty = 0, Number = 1, Text = 2, Boolean = 3, Error = 4 };
  Kind kind = Empty;
  double number = 0.0;  // Number; Boolean as 0 or 1
  std::string text;     // Text and Error
};

class knWorkbook {
 public:
  virtual ~knWorkbook();

  // By extension (".xls" or ".xlsx", letter case ignored).
  static std::unique_ptr<knWorkbook> Open(const char* path);

  // The used range of the first worksheet, from row 1 and column A: the
  // last row and the number of columns holding any cell.
  virtual int32_t GetRowCount() const = 0;
  virtual int32_t GetColumnCount() const = 0;
  virtual bool GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const = 0;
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
