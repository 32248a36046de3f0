#include "input/knXlsWorkbook.h"

#include <freexl.h>

#include <string>

#include "core/KnException.h"
#include "core/KnString.h"

namespace {

const char* const kClass = "knXlsWorkbook";

[[noreturn]] void Fail(const char* path, const char* what, int code) {
  KnString message;
  message << "The workbook '" << path << "' cannot be read: " << what << " (freexl error " << code << ").";
  KnException::Generate(message.GetCString(), kClass);
}

}  // namespace

knXlsWorkbook::knXlsWorkbook(const char* path) {
  int code = freexl_open(path, &handle_);
  if (code != FREEXL_OK) {
    if (handle_ != nullptr) freexl_close(handle_);
    handle_ = nullptr;
    Fail(path, "it is not a valid .xls workbook", code);
  }
  unsigned int password = 0;
  if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password != 0) {
    freexl_close(handle_);
    handle_ = nullptr;
    Fail(path, "it is protected by a password", FREEXL_BIFF_PASSWORD);
  }
  code = freexl_select_active_worksheet(handle_, 0);
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (code == FREEXL_OK) code = freexl_worksheet_dimensions(handle_, &rows, &columns);
  if (code != FREEXL_OK) {
    freexl_close(handle_);
    handle_ = nullptr;
    Fail(path, "its first worksheet cannot be read", code);
  }
  rows_ = static_cast<int32_t>(rows > 1048576u ? 1048576u : rows);
  columns_ = columns;
}

knXlsWorkbook::~knXlsWorkbook() {
  if (handle_ != nullptr) freexl_close(handle_);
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

bool knXlsWorkbook::GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const {
  cell = knWorkbookCell();
  if (handle_ == nullptr || row < 1 || column < 0) return false;
  if (row > rows_ || column >= columns_) return true;
  FreeXL_CellValue value;
  if (freexl_get_cell_value(handle_, static_cast<unsigned int>(row - 1), static_cast<unsigned short>(column), &value) !=
      FREEXL_OK)
    return false;
  const bool isText = value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT ||
                      value.type == FREEXL_CELL_DATE || value.type == FREEXL_CELL_DATETIME ||
                      value.type == FREEXL_CELL_TIME;
  cell = CellFromValue(value.type, value.type == FREEXL_CELL_INT ? value.value.int_value : 0,
                       value.type == FREEXL_CELL_DOUBLE ? value.value.double_value : 0.0,
                       isText ? value.value.text_value : nullptr);
  return true;
}
