#include "input/knXlsWorkbook.h"

#include <freexl.h>

#include <cstring>
#include <string>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnSharedLibrary.h"
#include "core/KnString.h"
#include "input/knChildProcess.h"

namespace {

const char* const kClass = "knXlsWorkbook";

// A BIFF8 sheet has at most 65536 rows and 256 columns; larger places are
// refused like those of an .xlsx sheet.
constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

// What the child sends, in native byte order (it is this program's own
// image): records of one tag byte and their fields, ending with kEnd.
enum Tag : char {
  kNumber = 'N',   // u32 row (0-based), u16 column, f64 value
  kText = 'S',     // u32 row, u16 column, u32 length, bytes
  kFailure = 'F',  // i32 what, i32 freexl code, u32 row, u16 column
  kEnd = 'Z'       // u64 number of cell records
};
enum What : int32_t { kNotValid = 1, kPassword = 2, kNoSheet = 3, kBadCell = 4 };

// freexl, opened when the first workbook is read (by the parent: the child
// that reads the cells only calls it).
struct FreeXl {
  decltype(&::freexl_open) freexl_open;
  decltype(&::freexl_get_info) freexl_get_info;
  decltype(&::freexl_select_active_worksheet) freexl_select_active_worksheet;
  decltype(&::freexl_worksheet_dimensions) freexl_worksheet_dimensions;
  decltype(&::freexl_get_cell_value) freexl_get_cell_value;
  decltype(&::freexl_close) freexl_close;
};

const FreeXl& Xls() {
  static KnSharedLibrary library(TK_FREEXL_SONAME, "the .xls reader");
#define TK_FREEXL_FUNCTION(name) library.Function<decltype(::name)>(#name)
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

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  KnString message;
  message << "The workbook '" << path.c_str() << "' cannot be read: " << what.c_str();
  KnException::Generate(message.GetCString(), kClass);
}

// Buffered writes to the pipe, in the child.
class Sender {
 public:
  explicit Sender(int fd) : fd_(fd) {}
  template <typename T>
  void Put(T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    Bytes(bytes, sizeof value);
  }
  void Bytes(const char* data, size_t size) {
    buffer_.append(data, size);
    if (buffer_.size() >= (size_t(1) << 16)) Flush();
  }
  bool Flush() {
    ok_ = ok_ && knChildProcess::WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }

 private:
  int fd_;
  std::string buffer_;
  bool ok_ = true;
};

// The child's work: every cell of the first sheet with a value.
int SendCells(const char* path, int fd) {
  Sender out(fd);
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
  if (code == FREEXL_OK) code = Xls().freexl_worksheet_dimensions(handle, &rows, &columns);
  if (code != FREEXL_OK) return failure(kNoSheet, code, 0, 0);
  if (rows > kMaxRows) rows = kMaxRows;
  uint64_t count = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      code = Xls().freexl_get_cell_value(handle, r, c, &value);
      if (code != FREEXL_OK) return failure(kBadCell, code, r, c);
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

// Reads the child's records in order; every length is checked against what
// is left.
class Receiver {
 public:
  explicit Receiver(const std::string& bytes) : bytes_(bytes) {}
  template <typename T>
  bool Get(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool Text(uint32_t length, std::string& text) {
    if (bytes_.size() - at_ < length) return false;
    text.assign(bytes_.data() + at_, length);
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

knXlsWorkbook::knXlsWorkbook(const char* path) {
  const std::string name = path != nullptr ? path : "";
  Xls();  // opened here: the child only calls it
  const knChildLimits limits;
  const knChildResult result =
      knChildProcess::Run([&](int fd) { return SendCells(name.c_str(), fd); }, limits);
  auto notValid = [&](const std::string& why) {
    if (KnDebugSinkEnabled()) KnDebugSinkWrite("knXlsWorkbook: the reader of '" + name + "' ended: " + why);
    Fail(name, "it is not a valid .xls workbook (its reader ended with " + why + ").");
  };
  if (result.status == knChildResult::TooMuchOutput) Fail(name, "it is too large to read.");
  if (result.status != knChildResult::Finished) notValid(result.Describe(limits));

  Receiver in(result.output);
  uint64_t cells = 0;
  for (;;) {
    char tag = 0;
    if (!in.Get(tag)) notValid("an incomplete answer");
    if (tag == kEnd) {
      uint64_t sent = 0;
      if (!in.Get(sent) || sent != cells || !in.AtEnd()) notValid("an incomplete answer");
      break;
    }
    if (tag == kFailure) {
      int32_t what = 0, code = 0;
      uint32_t row = 0;
      uint16_t column = 0;
      if (!in.Get(what) || !in.Get(code) || !in.Get(row) || !in.Get(column)) notValid("an incomplete answer");
      const std::string freexl = " (freexl error " + std::to_string(code) + ").";
      if (what == kPassword) Fail(name, "it is protected by a password" + freexl);
      if (what == kNoSheet) Fail(name, "its first worksheet cannot be read" + freexl);
      if (what == kBadCell) {
        const std::string cell = knWorkbookCellName(column, static_cast<int32_t>(row) + 1);
        Fail(name, "the cell " + cell + " cannot be read" + freexl);
      }
      Fail(name, "it is not a valid .xls workbook" + freexl);
    }
    uint32_t row = 0;
    uint16_t column = 0;
    if (!in.Get(row) || !in.Get(column)) notValid("an incomplete answer");
    if (row >= kMaxRows || column >= kMaxColumns) notValid("a cell outside the sheet");
    knWorkbookCell cell;
    if (tag == kNumber) {
      cell.kind = knWorkbookCell::Number;
      if (!in.Get(cell.number)) notValid("an incomplete answer");
    } else if (tag == kText) {
      uint32_t length = 0;
      cell.kind = knWorkbookCell::Text;
      if (!in.Get(length) || !in.Text(length, cell.text)) notValid("an incomplete answer");
    } else {
      notValid("an answer it could not read");
    }
    AddCell(static_cast<int32_t>(row) + 1, column, std::move(cell));
    ++cells;
  }
  FinishCells();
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
      cell.text = text != nullptr ? text : "";
      break;
    default: break;
  }
  return cell;
}
