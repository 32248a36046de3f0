#pragma once
// knXlsWorkbook: the first worksheet of an ".xls" workbook (BIFF in a
// compound document), read with freexl. Errors raise KnExceptions naming
// the file; see knWorkbook.

#include <cstdint>

#include "input/knWorkbook.h"

class knXlsWorkbook : public knWorkbook {
 public:
  explicit knXlsWorkbook(const char* path);
  ~knXlsWorkbook() override;
  knXlsWorkbook(const knXlsWorkbook&) = delete;
  knXlsWorkbook& operator=(const knXlsWorkbook&) = delete;

  int32_t GetRowCount() const override { return rows_; }
  int32_t GetColumnCount() const override { return columns_; }
  bool GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const override;

  // The cell of a freexl value (type FREEXL_CELL_*): integers and doubles are
  // numbers; texts, dates and times (which freexl gives as texts) are texts.
  static knWorkbookCell CellFromValue(int32_t type, int32_t intValue, double doubleValue, const char* text);

 private:
  const void* handle_ = nullptr;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
};
