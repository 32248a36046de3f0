/*
 * Reads the first worksheet of a workbook with freexl and streams its cells as tagged records to a
 * file descriptor. Send opens the file, checks for a password, selects the sheet and walks its
 * whole used range; CellFromValue decides whether a value becomes a number, a text or nothing.
 * Sender buffers the records and remembers a failed write, so the result of the last Flush covers
 * all of them. Field order and widths must match what knXlsWorkbook reads.
 */
#include "input/knXlsCells.h"

#include <freexl.h>

#include <cstring>
#include <string>

#include "core/KnSharedLibrary.h"
#include "input/knChildProcess.h"
#include "input/knXlsWorkbook.h"

using namespace knXlsCells;

namespace {

// freexl, opened when the reader program reads its workbook.
struct FreeXl {
  decltype(&::freexl_open) freexl_open;
  decltype(&::freexl_get_info) freexl_get_info;
  decltype(&::freexl_select_active_worksheet) freexl_select_active_worksheet;
  decltype(&::freexl_worksheet_dimensions) freexl_worksheet_dimensions;
  decltype(&::freexl_get_cell_value) freexl_get_cell_value;
  decltype(&::freexl_close) freexl_close;
};

const FreeXl& Xls() {
  // Static like the table below, so the library object lives on while the function pointers taken
  // from it are in use.
  static KnSharedLibrary library(TK_FREEXL_SONAME, "the .xls reader");
#define TK_FREEXL_FUNCTION(name) library.Function<decltype(::name)>(#name)
  // Filled by position: the entries must stand in the order of the members of FreeXl.
  static const FreeXl api{
      TK_FREEXL_FUNCTION(freexl_open),
      TK_FREEXL_FUNCTION(freexl_get_info),
      TK_FREEXL_FUNCTION(freexl_select_active_worksheet),
      TK_FREEXL_FUNCTION(freexl_worksheet_dimensions),
      TK_FREEXL_FUNCTION(freexl_get_cell_value),
      TK_FREEXL_FUNCTION(freexl_close)};
#undef TK_FREEXL_FUNCTION
  return api;
}

// Buffered writes to the pipe.
class Sender {
 public:
  explicit Sender(int fd) : fd_(fd) {}
  template <typename T>
  void Put(T value) {
    // The type of the argument sets the width on the pipe, which is why callers cast tags, codes
    // and lengths explicitly. Sending field by field also keeps struct padding out.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    Bytes(bytes, sizeof value);
  }
  void Bytes(const char* data, size_t size) {
    buffer_.append(data, size);
    if (buffer_.size() >= (size_t(1) << 16)) Flush();
  }
  bool Flush() {
    // After one failed write nothing more is written, yet the buffer is still emptied, so it does
    // not keep growing.
    ok_ = ok_ && knChildProcess::WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }

 private:
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace

int knXlsCells::Send(const char* path, int fd) {
  Sender out(fd);
  // Reports a failure as a complete answer. The return value 0 means that the report was
  // delivered, not that the workbook could be read.
  auto failure = [&](What what, int code, uint32_t row, uint16_t column) {
    out.Put(static_cast<char>(kFailure));
    out.Put(static_cast<int32_t>(what));
    out.Put(static_cast<int32_t>(code));
    out.Put(row);
    out.Put(column);
    out.Put(static_cast<char>(kEnd));
    out.Put(uint64_t(0));
    return out.Flush() ? 0 : 1;
  };
  const void* handle = nullptr;
  int code = Xls().freexl_open(path, &handle);
  if (code != FREEXL_OK) return failure(kNotValid, code, 0, 0);
  // FREEXL_BIFF_PLAIN for a plain workbook, FREEXL_BIFF_OBFUSCATED for one
  // protected by a password.
  unsigned int protection = FREEXL_BIFF_PLAIN;
  if (Xls().freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
      protection == FREEXL_BIFF_OBFUSCATED)
    return failure(kPassword, FREEXL_BIFF_PASSWORD, 0, 0);
  unsigned int rows = 0;
  unsigned short columns = 0;
  code = Xls().freexl_select_active_worksheet(handle, 0);
  // The dimensions are asked for only once the sheet is selected; an error of either call is
  // reported as kNoSheet.
  if (code == FREEXL_OK) code = Xls().freexl_worksheet_dimensions(handle, &rows, &columns);
  if (code != FREEXL_OK) return failure(kNoSheet, code, 0, 0);
  // Keeps each row index below kMaxRows, since the parent refuses a cell at or above it.
  if (rows > kMaxRows) rows = kMaxRows;
  uint64_t count = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      code = Xls().freexl_get_cell_value(handle, r, c, &value);
      if (code != FREEXL_OK) return failure(kBadCell, code, r, c);
      // The value is a union, so only the member that its type names may be read; freexl delivers
      // dates and times as text.
      const bool isText = value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT ||
                          value.type == FREEXL_CELL_DATE || value.type == FREEXL_CELL_DATETIME ||
                          value.type == FREEXL_CELL_TIME;
      const knWorkbookCell cell = knXlsWorkbook::CellFromValue(
          value.type, value.type == FREEXL_CELL_INT ? value.value.int_value : 0,
          value.type == FREEXL_CELL_DOUBLE ? value.value.double_value : 0.0, isText ? value.value.text_value : nullptr);
      if (cell.kind == knWorkbookCell::Number) {
        out.Put(static_cast<char>(kNumber));
        out.Put(r);
        out.Put(c);
        out.Put(cell.number);
        // Counts only the cells sent, as the parent compares this number with the records it
        // received. Empty cells produce no record.
        ++count;
      } else if (cell.kind == knWorkbookCell::Text) {
        out.Put(static_cast<char>(kText));
        out.Put(r);
        out.Put(c);
        out.Put(static_cast<uint32_t>(cell.text.size()));
        out.Bytes(cell.text.data(), cell.text.size());
        ++count;
      }
    }
  }
  Xls().freexl_close(handle);
  out.Put(static_cast<char>(kEnd));
  out.Put(count);
  return out.Flush() ? 0 : 1;
}

knWorkbookCell knXlsWorkbook::CellFromValue(int32_t type, int32_t intValue, double doubleValue, const char* text) {
  knWorkbookCell cell;
  switch (type) {
    case FREEXL_CELL_INT:
      cell.kind = knWorkbookCell::Number;
      cell.number = intValue;
      break;
    case FREEXL_CELL_DOUBLE:
      cell.kind = knWorkbookCell::Number;
      cell.number = doubleValue;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      cell.kind = knWorkbookCell::Text;
      // A null text still gives a Text cell, which Send writes with length 0.
      cell.text = text != nullptr ? text : "";
      break;
    // Other types leave the kind Empty, and Send skips the cell.
    default: break;
  }
  return cell;
}
