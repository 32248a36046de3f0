#pragma once
// knXlsWorkbook: the first worksheet of an ".xls" workbook (BIFF in a
// compound document), read with freexl. freexl does not survive every
// damaged file (a crafted compound file makes it read outside a buffer), so
// it runs in a child process under a time and memory limit
// (knChildProcess) that sends the cells back through a pipe; a child that
// crashes, overruns a limit or answers garbage makes the workbook "not a
// valid .xls workbook". Errors raise KnExceptions naming the file; see
// knWorkbook.

#include <cstdint>

#include "input/knWorkbook.h"

class knXlsWorkbook : public knWorkbook {
 public:
  explicit knXlsWorkbook(const char* path);

  // The cell of a freexl value (type FREEXL_CELL_*): integers and doubles are
  // numbers; texts, dates and times (which freexl gives as texts) are texts.
  static knWorkbookCell CellFromValue(int32_t type, int32_t intValue, double doubleValue, const char* text);
};
