#pragma once
// knXlsxWorkbook: the first worksheet of an ".xlsx" workbook (an Office Open
// XML zip archive), read with libzip and pugixml: the workbook part names
// the first sheet, its relationship gives the sheet's part, the shared
// strings part gives the texts. Every cell is read at construction.
// Errors raise KnExceptions naming the file; see knWorkbook.

#include <cstdint>
#include <string>
#include <vector>

#include "input/knWorkbook.h"

class knXlsxWorkbook : public knWorkbook {
 public:
  explicit knXlsxWorkbook(const char* path);

  int32_t GetRowCount() const override { return static_cast<int32_t>(rows_.size()); }
  int32_t GetColumnCount() const override { return columns_; }
  bool GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const override;

 private:
  std::vector<std::vector<knWorkbookCell>> rows_;  // rows_[r - 1][c]
  int32_t columns_ = 0;
};
