#pragma once
// knXlsCells: the work of the .xls reader's own small program
// (trendknot-xls-reader): it reads the first worksheet of a workbook with
// freexl and writes its cells to a pipe as the records below, which
// knXlsWorkbook reads back. freexl runs only in that program, started fresh
// (posix_spawn) under the limits its parent set, so a fault inside freexl
// never touches the parent, and no lock of the parent's threads is
// inherited.
//
// Records, in native byte order (both ends are this build): one tag byte
// and its fields, ending with kEnd.
//
// Thread safety: Send runs on the reader program's only thread.

#include <cstdint>

namespace knXlsCells {

enum Tag : char {
  kNumber = 'N',   // u32 row (0-based), u16 column, f64 value
  kText = 'S',     // u32 row, u16 column, u32 length, bytes
  kFailure = 'F',  // i32 what, i32 freexl code, u32 row, u16 column
  kEnd = 'Z'       // u64 number of cell records
};
enum What : int32_t { kNotValid = 1, kPassword = 2, kNoSheet = 3, kBadCell = 4 };

// A BIFF8 sheet has at most 65536 rows and 256 columns; larger places are
// refused like those of an .xlsx sheet.
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

// Writes every cell with a value of the first sheet of path to fd; the exit
// code of the reader program (0 when every record was written).
int Send(const char* path, int fd);

}  // namespace knXlsCells
