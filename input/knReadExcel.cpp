/*
 * Turns worksheet rows into delimited lines, on top of a workbook object that OpenWorkBook loads
 * and the other methods query. Field quoting for both conversions goes through AppendField. The
 * one-call path opens, counts the header columns into columnCount_ and has BuildLine make each
 * line. The stepwise path keeps its position in writer_, nextRow_ and rowCount_ between calls, so
 * Begin must succeed before lines are processed, and End closes the file. Without an open workbook
 * the counts are 0 and the row readers return false.
 */
#include "input/knReadExcel.h"

#include <cstdlib>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "input/knWorkbook.h"
#include "session/knSession.h"

namespace {

const char* const kClass = "knReadExcel";

}  // namespace

knReadExcel::knReadExcel(knSession* pSession) : pSession_(pSession) {
  KnWithCallpath("Default Constructor", kClass, [&] {
    // Checked before Init, which reads the delimiter and the file name through this pointer.
    if (pSession == nullptr) KnException::Generate("Session does not exist - invalid pointer.", kClass);
    Init();
  });
}

knReadExcel::~knReadExcel() {
  try {
    writer_.reset();
    Free();
  } catch (...) {
    // Clean-up failures are ignored.
  }
}

// Takes the file name from the session again, so a name given through SetFileName is lost;
// nextRow_ and lastError_ keep their values.
void knReadExcel::Init() {
  KnWithCallpath("Init", kClass, [&] {
    columnCount_ = 0;
    rowCount_ = 0;
    workbook_.reset();
    delimiterCode_ = pSession_->GetInt(knSession::NV_FIELD_DELIMITER);
    writer_.reset();
    pSession_->GetString(knSession::SV_INPUT_FILE, fileName_);
  });
}

void knReadExcel::Free() { workbook_.reset(); }

void knReadExcel::Trace(const char* operation, const KnString& reason) {
  // Stored before the sink test, so GetLastError has the reason even when the debug sink is off.
  lastError_ = reason;
  if (!KnDebugSinkEnabled()) return;
  KnString text;
  text << "    knReadExcel::" << operation << " - Exception:   " << reason;
  KnDebugSinkWrite(text.GetCString());
}

bool knReadExcel::OpenWorkBook(bool) {
  try {
    lastError_.Clear();
    workbook_ = knWorkbook::Open(fileName_.GetCString());
    return true;
  } catch (KnException& e) {
    // When Open throws, workbook_ still holds the previously opened workbook; dropping it keeps
    // later calls from reading rows of the wrong file. Exceptions other than KnException pass
    // through to the caller.
    workbook_.reset();
    Trace("OpenWorkBook", e.GetErrorMessage());
    return false;
  }
}

int32_t knReadExcel::GetTotalRowCount() const { return workbook_ ? workbook_->GetRowCount() : 0; }

int32_t knReadExcel::GetTotalColumnCount() const { return workbook_ ? workbook_->GetColumnCount() : 0; }

void knReadExcel::GetCellName(int32_t column, int32_t row, const char*, KnString& name) {
  name = knWorkbookCellName(column, row);
}

int32_t knReadExcel::GetNumColumns() {
  KnString unused;
  return KnWithCallpath("GetNumColumns()", kClass, [&] { return GetNumColumns(unused); });
}

int32_t knReadExcel::GetNumColumns(KnString& header) {
  return KnWithCallpath("GetNumColumns(KnString &)", kClass, [&] {
    header.Clear();
    if (!workbook_) return 0;
    int32_t count = 0;
    std::string text;
    const knWorkbookRow* first = workbook_->GetRow(1);
    // The header cells are the row's first stored cells while their columns
    // follow on from A without a gap.
    if (first != nullptr) {
      for (const knWorkbookStoredCell& cell : first->cells) {
        // count is both the number of headers so far and the 0-based column expected next. With
        // cells in A, B and D, D has column 3 while count is 2, so the result is 2.
        if (cell.column != count || cell.cell.kind == knWorkbookCell::Empty) break;
        AppendField(text, knWorkbookCellText(cell.cell), count == 0);
        ++count;
      }
    }
    header = KnString(text);
    return count;
  });
}

// The caller passes first because an empty line does not prove it: the first field may itself have
// been empty text.
void knReadExcel::AppendField(std::string& line, const std::string& text, bool first) const {
  const char delimiter = knSession::GetDelimiterChar(delimiterCode_);
  if (!first) line.push_back(delimiter);
  const char special[] = {delimiter, '\r', '\n', '\0'};
  // The length 3 leaves the array's closing NUL out of the search. With a comma as delimiter,
  // a,"b" becomes "a,""b""".
  if (text.find_first_of(special, 0, 3) == std::string::npos) {
    line += text;
    return;
  }
  // Quoted so that the delimiter stays inside the field.
  line.push_back('"');
  for (char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// Both forms walk the cells the row stores beside the columns they write,
// so a row costs its written fields and its cells, never the empty cells of
// the used range.
bool knReadExcel::ReadLine(KnString& line, const KnString& rowText) {
  return KnWithCallpath("ReadLine()", kClass, [&] {
    line.Clear();
    if (!workbook_) return false;
    // 0 means not counted yet; later calls reuse the count.
    if (columnCount_ == 0) columnCount_ = GetNumColumns();
    // Text that does not start with a number gives 0, which the next test refuses.
    const int32_t row = static_cast<int32_t>(std::strtol(rowText.GetCString(), nullptr, 10));
    if (row < 1) return false;
    std::string text;
    BuildLine(text, row);
    line = KnString(text);
    return true;
  });
}

// Needs an open workbook and columnCount_ set by the caller. Walks columns and stored cells in
// step, which relies on the cells being in ascending column order. With four columns and cells a
// in A and c in C, a comma delimiter gives "a,,c,"; stored cells beyond columnCount_ are left out.
void knReadExcel::BuildLine(std::string& text, int32_t row) const {
  text.clear();
  const knWorkbookRow* stored = workbook_->GetRow(row);
  size_t next = 0;  // the first stored cell not yet written
  for (int32_t c = 0; c < columnCount_; ++c) {
    const knWorkbookStoredCell* cell = nullptr;
    if (stored != nullptr && next < stored->cells.size() && stored->cells[next].column == c)
      cell = &stored->cells[next++];
    if (cell != nullptr) AppendField(text, knWorkbookCellText(cell->cell), c == 0);
    else if (c > 0) text.push_back(knSession::GetDelimiterChar(delimiterCode_));
  }
}

bool knReadExcel::ReadLineZd(KnString& line, int32_t row) {
  return KnWithCallpath("ReadLine()", kClass, [&] {
    line.Clear();
    if (!workbook_ || row < 1) return false;
    const knWorkbookRow* stored = workbook_->GetRow(row);
    if (stored == nullptr) return true;  // no cell: an empty line
    const int32_t columns = workbook_->GetColumnCount();
    bool anyText = false;
    std::string text;
    size_t next = 0;
    for (int32_t c = 0; c < columns; ++c) {
      std::string field;
      if (next < stored->cells.size() && stored->cells[next].column == c)
        field = knWorkbookCellText(stored->cells[next++].cell);
      if (!field.empty()) anyText = true;
      AppendField(text, field.empty() ? std::string(" ") : field, c == 0);
    }
    // Without text, line stays as cleared above, but the result is still true, so the caller
    // writes a blank line and line numbers keep matching row numbers.
    if (anyText) line = KnString(text);
    return true;
  });
}

void knReadExcel::CreateTextFile(const char* textFileName) {
  KnWithCallpath("CreateTextFile", kClass, [&] {
    if (!OpenWorkBook()) KnException::Generate(lastError_.GetCString(), kClass);
    KnIO_File file(textFileName, KnIO_File::ModeWrite | KnIO_File::ModeBinary);
    columnCount_ = GetNumColumns();
    // The lines of ReadLine, without the row number's round trip as text.
    std::string line;
    // With no header cell in A1 the text file is created but gets no lines.
    if (columnCount_ > 0) {
      const int32_t rows = workbook_->GetRowCount();
      for (int32_t row = 1; row <= rows; ++row) {
        BuildLine(line, row);
        file.WriteLine(line.c_str());
      }
    }
    file.Close();
  });
}

bool knReadExcel::CreateTextFileBegin(const char* textFileName, int32_t& rows) {
  return KnWithCallpath("CreateTextFileBegin()", kClass, [&] {
    // Dropped first, so that after a failed start writer_ is null and CreateTextFileProcessLine
    // returns false at once.
    writer_.reset();
    nextRow_ = 1;
    rows = 0;
    if (!OpenWorkBook()) return false;
    rowCount_ = GetTotalRowCount();
    rows = rowCount_;
    try {
      writer_ = std::make_unique<KnIO_File>(textFileName, KnIO_File::ModeWrite | KnIO_File::ModeBinary);
      if (!writer_->GetIsOpen()) {
        KnString reason;
        reason << "The text file '" << textFileName << "' cannot be created.";
        writer_.reset();
        Trace("CreateTextFileBegin", reason);
        return false;
      }
    } catch (KnException& e) {
      writer_.reset();
      Trace("CreateTextFileBegin", e.GetErrorMessage());
      return false;
    }
    return true;
  });
}

// Writes one row and tells whether another remains: for 3 rows the calls return true, true, false,
// and the third row is written by the call that returns false.
bool knReadExcel::CreateTextFileProcessLine() {
  return KnWithCallpath("CreateTextFileProcessLine()", kClass, [&] {
    if (!writer_ || nextRow_ > rowCount_) return false;
    KnString line;
    if (!ReadLineZd(line, nextRow_)) return false;
    try {
      writer_->WriteLine(line.GetCString());
    } catch (KnException&) {
      // Without a writer, further calls return false and CreateTextFileEnd has nothing to close.
      writer_.reset();
      throw;
    }
    ++nextRow_;
    return nextRow_ <= rowCount_;
  });
}

bool knReadExcel::CreateTextFileEnd() {
  return KnWithCallpath("CreateTextFileEnd()", kClass, [&] {
    if (writer_) {
      // Moved to a local so that writer_ is empty even if Close throws, and a second call does
      // nothing. The workbook stays loaded.
      std::unique_ptr<KnIO_File> writer = std::move(writer_);
      writer->Close();
    }
    return true;
  });
}
