/*
 * Export tables become an .xlsx workbook through libxlsxwriter, whose functions are looked up at
 * run time. Calls follow a fixed order: StartExcelFile, then NewWorkSheet, then WriteNextField and
 * EndOfRow for the cells, then FinishExcelFile. A row and column cursor, shared by these methods,
 * decides where the next cell lands. The data goes to a temporary file that replaces the target
 * only after a successful close, so a failed or abandoned export leaves the old target as it was.
 */
#include "export/knWriteExcel.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/KnException.h"
#include "core/KnSharedLibrary.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knWriteExcel";

[[noreturn]] void Fail(const char* operation, const std::string& message) {
  KnException e(message.c_str(), kClass);
  e.AddCallpath(operation, kClass);
  throw e;
}

// libxlsxwriter, opened when the first workbook is written.
struct XlsxWriter {
  // Taking the pointer types from the library's own header keeps them in step with the real
  // signatures.
  decltype(&::workbook_new) workbook_new;
  decltype(&::workbook_add_format) workbook_add_format;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet;
  decltype(&::workbook_close) workbook_close;
  decltype(&::format_set_num_format) format_set_num_format;
  decltype(&::worksheet_write_number) worksheet_write_number;
  decltype(&::worksheet_write_string) worksheet_write_string;
  decltype(&::lxw_strerror) lxw_strerror;
};

// Both statics are set up on the first call. If that throws, they stay uninitialised and the next
// call tries again. The library object is static too, so it stays loaded while the pointers are in
// use.
const XlsxWriter& Xlsx() {
  static KnSharedLibrary library(TK_XLSXWRITER_SONAME, "the .xlsx export");
// One name gives both the pointer type and the symbol text. The list below fills the struct by
// position, so it must keep the order of the members.
#define TK_XLSX_FUNCTION(name) library.Function<decltype(::name)>(#name)
  static const XlsxWriter api{TK_XLSX_FUNCTION(workbook_new),           TK_XLSX_FUNCTION(workbook_add_format),
                              TK_XLSX_FUNCTION(workbook_add_worksheet), TK_XLSX_FUNCTION(workbook_close),
                              TK_XLSX_FUNCTION(format_set_num_format),  TK_XLSX_FUNCTION(worksheet_write_number),
                              TK_XLSX_FUNCTION(worksheet_write_string), TK_XLSX_FUNCTION(lxw_strerror)};
#undef TK_XLSX_FUNCTION
  return api;
}

}  // namespace

knWriteExcel::knWriteExcel(const knSession* pSession) {
  if (pSession != nullptr) {
    KnString input;
    pSession->GetString(knSession::SV_INPUT_FILE, input);
    m_sFileName = input.GetCString();
  }
}

knWriteExcel::~knWriteExcel() { Discard(); }

// Drops an unfinished workbook and its temporary file; with nothing open it does nothing, so the
// destructor can call it after a normal finish as well.
void knWriteExcel::Discard() {
  if (m_pWorkbook != nullptr) {
    // Closing writes the file; the temporary name goes afterwards.
    Xlsx().workbook_close(m_pWorkbook);
    m_pWorkbook = nullptr;
  }
  if (!m_sTemp.empty()) ::unlink(m_sTemp.c_str());
  m_sTemp.clear();
  m_pSheet = nullptr;
}

// Starting again while a workbook is open discards the earlier one first.
bool knWriteExcel::StartExcelFile(const std::string& sFileName) {
  Discard();
  m_sFileName = sFileName;
  Xlsx();  // a missing library is reported before any file is made
  std::string pattern = sFileName + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated buffer
  // rather than the string's constant text.
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  // Stored before the workbook is made, so that Discard can remove the file if workbook_new fails.
  m_sTemp = name.data();
  m_pWorkbook = Xlsx().workbook_new(m_sTemp.c_str());
  if (m_pWorkbook == nullptr) {
    Discard();
    return false;
  }
  // The format belongs to this workbook and is freed with it, so a new one is made for each
  // workbook.
  m_pTextFormat = Xlsx().workbook_add_format(m_pWorkbook);
  Xlsx().format_set_num_format(m_pTextFormat, "@");
  m_iColumn = 0;
  m_iRow = 1;
  return true;
}

void knWriteExcel::NewWorkSheet(const std::string& sName) {
  if (m_pWorkbook == nullptr) Fail("NewWorkSheet", "The workbook is not open.");
  m_pSheet = Xlsx().workbook_add_worksheet(m_pWorkbook, sName.c_str());
  if (m_pSheet == nullptr) Fail("NewWorkSheet", "Cannot add the worksheet \"" + sName + "\".");
  m_iColumn = 0;
  m_iRow = 1;
}

// At most 15 digits pass, because a double holds any integer of that length exactly; a longer one
// stays text and keeps its digits. "-" alone, "+5" and "3.5" are refused, while "007" passes and
// is stored as 7.
bool knWriteExcel::IsWholeNumber(const std::string& sText) {
  size_t i = !sText.empty() && sText[0] == '-' ? 1 : 0;
  if (i >= sText.size() || sText.size() - i > 15) return false;
  for (; i < sText.size(); ++i)
    if (sText[i] < '0' || sText[i] > '9') return false;
  return true;
}

void knWriteExcel::WriteNextField(const std::string& sText) {
  if (m_pSheet == nullptr) Fail("WriteNextField", "No worksheet is open.");
  // m_iRow counts from 1, as in cell references, but the library counts from 0.
  const lxw_row_t row = static_cast<lxw_row_t>(m_iRow - 1);
  const lxw_col_t col = static_cast<lxw_col_t>(m_iColumn);
  lxw_error error = LXW_NO_ERROR;
  if (IsWholeNumber(sText)) {
    error = Xlsx().worksheet_write_number(m_pSheet, row, col, std::strtod(sText.c_str(), nullptr), nullptr);
  } else if (!sText.empty()) {
    // Searching from index 1 finds the slash in "3/4" but passes over the one that starts "/4".
    const bool slash = sText.find('/', 1) != std::string::npos;
    error = Xlsx().worksheet_write_string(m_pSheet, row, col, sText.c_str(), slash ? m_pTextFormat : nullptr);
  }
  if (error != LXW_NO_ERROR)
    Fail("WriteNextField",
         "Cannot write the cell " + GetCellName(m_iColumn, m_iRow) + ": " + Xlsx().lxw_strerror(error));
  // An empty text writes no cell but still moves on, so later fields stay in their columns.
  ++m_iColumn;
}

void knWriteExcel::EndOfRow() {
  ++m_iRow;
  m_iColumn = 0;
}

void knWriteExcel::FinishExcelFile() {
  if (m_pWorkbook == nullptr) return;
  lxw_workbook* workbook = m_pWorkbook;
  // workbook_close frees the workbook even when it reports an error. Clearing the pointers first
  // keeps Discard from closing it a second time.
  m_pWorkbook = nullptr;
  m_pSheet = nullptr;
  const lxw_error error = Xlsx().workbook_close(workbook);
  if (error != LXW_NO_ERROR) {
    ::unlink(m_sTemp.c_str());
    m_sTemp.clear();
    Fail("FinishExcelFile", "Cannot write the workbook " + m_sFileName + ": " + Xlsx().lxw_strerror(error));
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // private to its owner; this gives it the usual permissions, for example 0644 with a mask of
  // 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(m_sTemp.c_str(), 0666 & ~mask);
  if (::rename(m_sTemp.c_str(), m_sFileName.c_str()) != 0) {
    // Saved first, because unlink may change errno.
    const int e = errno;
    ::unlink(m_sTemp.c_str());
    m_sTemp.clear();
    Fail("FinishExcelFile", "Cannot replace the workbook " + m_sFileName + ": " + std::strerror(e));
  }
  // The file now has its final name, so the destructor has nothing to remove.
  m_sTemp.clear();
}

// Past Z the first letter is iColumn / 26 - 1 and the second iColumn % 26: column 26 gives 0 and
// 0, "AA", and column 701 gives 25 and 25, "ZZ".
std::string knWriteExcel::GetCellName(int iColumn, int iRow) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name;
  if (iColumn < 26) {
    name = kLetters[iColumn];
  } else {
    name += kLetters[iColumn / 26 - 1];
    name += kLetters[iColumn % 26];
  }
  return name + std::to_string(iRow);
}
