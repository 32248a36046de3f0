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
    knWorkbookCell cell;
    for (int32_t c = 0; c < workbook_->GetColumnCount(); ++c) {
      if (!workbook_->GetCell(1, c, cell) || cell.kind == knWorkbookCell::Empty) break;
      AppendField(header, knWorkbookCellText(cell), c == 0);
      ++count;
    }
    return count;
  });
}

void knReadExcel::AppendField(KnString& line, const std::string& text, bool first) const {
  const char delimiter = knSession::GetDelimiterChar(delimiterCode_);
  if (!first) line << delimiter;
  if (text.find_first_of(std::string(1, delimiter) + "\r\n") == std::string::npos) {
    line << KnString(text);
    return;
  }
  // Quoted so that the delimiter stays inside the field.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  line << KnString(quoted);
}

bool knReadExcel::ReadLine(KnString& line, const KnString& rowText) {
  return KnWithCallpath("ReadLine()", kClass, [&] {
    line.Clear();
    if (!workbook_) return false;
    if (columnCount_ == 0) columnCount_ = GetNumColumns();
    const int32_t row = static_cast<int32_t>(std::strtol(rowText.GetCString(), nullptr, 10));
    knWorkbookCell cell;
    for (int32_t c = 0; c < columnCount_; ++c) {
      if (!workbook_->GetCell(row, c, cell)) {
        KnString reason;
        reason << "The cell " << knWorkbookCellName(c, row).c_str() << " of '" << fileName_ << "' cannot be read.";
        Trace("ReadLine", reason);
        line.Clear();
        return false;
      }
      AppendField(line, knWorkbookCellText(cell), c == 0);
    }
    return true;
  });
}

bool knReadExcel::ReadLineZd(KnString& line, int32_t row) {
  return KnWithCallpath("ReadLine()", kClass, [&] {
    line.Clear();
    if (!workbook_) return false;
    const int32_t columns = workbook_->GetColumnCount();
    bool anyText = false;
    knWorkbookCell cell;
    for (int32_t c = 0; c < columns; ++c) {
      if (!workbook_->GetCell(row, c, cell)) {
        KnString reason;
        reason << "The cell " << knWorkbookCellName(c, row).c_str() << " of '" << fileName_ << "' cannot be read.";
        Trace("CreateTextFileProcessLine", reason);
        line.Clear();
        return false;
      }
      const std::string text = knWorkbookCellText(cell);
      if (!text.empty()) anyText = true;
      AppendField(line, text.empty() ? std::string(" ") : text, c == 0);
    }
    if (!anyText) line.Clear();
    return true;
  });
}

void knReadExcel::CreateTextFile(const char* textFileName) {
  KnWithCallpath("CreateTextFile", kClass, [&] {
    if (!OpenWorkBook()) KnException::Generate(lastError_.GetCString(), kClass);
    KnIO_File file(textFileName, KnIO_File::ModeWrite | KnIO_File::ModeBinary);
    columnCount_ = GetNumColumns();
    KnString line;
    if (columnCount_ > 0) {
      const int32_t rows = workbook_->GetRowCount();
      for (int32_t row = 1; row <= rows; ++row) {
        KnString rowText;
        rowText << row;
        if (!ReadLine(line, rowText)) KnException::Generate(lastError_.GetCString(), kClass);
        file.WriteLine(line.GetCString());
      }
    }
    file.Close();
  });
}

bool knReadExcel::CreateTextFileBegin(const char* textFileName, int32_t& rows) {
  return KnWithCallpath("CreateTextFileBegin()", kClass, [&] {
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

bool knReadExcel::CreateTextFileProcessLine() {
  return KnWithCallpath("CreateTextFileProcessLine()", kClass, [&] {
    if (!writer_ || nextRow_ > rowCount_) return false;
    KnString line;
    if (!ReadLineZd(line, nextRow_)) return false;
    try {
      writer_->WriteLine(line.GetCString());
    } catch (KnException&) {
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
      std::unique_ptr<KnIO_File> writer = std::move(writer_);
      writer->Close();
    }
    return true;
  });
}
