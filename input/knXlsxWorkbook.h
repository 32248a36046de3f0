#pragma once
// knXlsxWorkbook: the first worksheet of an ".xlsx" workbook (an Office Open
// XML zip archive), read with libzip and pugixml: the workbook part names
// the first sheet, its relationship gives the sheet's part, the shared
// strings part gives the texts. Every cell is read at construction; a part
// is read only when the size the archive gives it is plausible for the
// archive's size.
// Errors raise KnExceptions naming the file; see knWorkbook.

#include "input/knWorkbook.h"

class knXlsxWorkbook : public knWorkbook {
 public:
  explicit knXlsxWorkbook(const char* path);
};
