#pragma once
// knReadExcel: converts the first worksheet of a session's spreadsheet input
// (".xls" or ".xlsx") into a delimited text file, one worksheet row per line,
// fields separated by the session's field delimiter, which then stands in for
// the spreadsheet as the data file. Two ways: CreateTextFile in one call, or
// row by row (CreateTextFileBegin, CreateTextFileProcessLine while it returns
// true, CreateTextFileEnd) for a job with progress and cancel.
//
// Cells are written by their raw values (numbers with round-trip precision,
// see knWorkbookCellText); a text holding the delimiter, CR or LF is enclosed
// in double quotes (its own quotes doubled), so the field rules of the input
// readers keep it one field; other texts are written as they are. The one-call form
// writes as many columns as there are consecutive non-empty header cells
// from A, an empty cell as an empty field, and stops after the last used row;
// the row-by-row form writes every column of the used range, an empty cell
// as a single space, and a row without any text as an empty line.
//
// A line is built from the cells its row stores (knWorkbook::GetRows), so
// the conversions cost the lines they write and the cells of the sheet,
// never the empty cells of the used range.
//
// Failures: the workbook's cells are all read when it is opened; a workbook
// that cannot be opened or read makes CreateTextFile raise a KnException
// naming the file and the reason, and CreateTextFileBegin return false;
// GetLastError then holds the reason (it stays empty at a normal end).
// Reasons also go to the debug sink.
// Ownership: borrows the session; owns the workbook and the text writer.
// One thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "core/KnString.h"

class KnIO_File;
class knSession;
class knWorkbook;

class knReadExcel {
 public:
  explicit knReadExcel(knSession* pSession);
  knReadExcel(const knReadExcel&) = delete;
  knReadExcel& operator=(const knReadExcel&) = delete;
  ~knReadExcel();

  // The workbooks are read by our own readers: always available.
  static bool IsReaderAvailable() { return true; }

  void Init();
  void SetFileName(const KnString& fileName) { fileName_ = fileName; }
  const KnString& GetFileName() const { return fileName_; }
  // Opens the workbook read-only; false (reason in GetLastError) when it
  // cannot. The argument is not used.
  bool OpenWorkBook(bool unused = false);

  // Consecutive non-empty header cells from A1; the second form also joins
  // their texts with the delimiter.
  int32_t GetNumColumns();
  int32_t GetNumColumns(KnString& header);
  int32_t GetTotalRowCount() const;
  int32_t GetTotalColumnCount() const;
  // The cell reference of a 0-based column and 1-based row ("AA1", "ALL1").
  // letters is not used: every column has a name.
  static void GetCellName(int32_t column, int32_t row, const char* letters, KnString& name);

  // One row as a delimited line; false when a cell cannot be read.
  bool ReadLine(KnString& line, const KnString& rowText);
  bool ReadLineZd(KnString& line, int32_t row);

  void CreateTextFile(const char* textFileName);
  bool CreateTextFileBegin(const char* textFileName, int32_t& rows);
  bool CreateTextFileProcessLine();
  bool CreateTextFileEnd();
  void Free();

  const KnString& GetLastError() const { return lastError_; }

 private:
  void Trace(const char* operation, const KnString& reason);
  // The one-call form's line of a row (from 1) into text.
  void BuildLine(std::string& text, int32_t row) const;
  void AppendField(std::string& line, const std::string& text, bool first) const;

  knSession* pSession_ = nullptr;
  int32_t delimiterCode_ = 0;
  int32_t columnCount_ = 0;
  int32_t rowCount_ = 0;
  std::unique_ptr<knWorkbook> workbook_;
  KnString fileName_;
  std::unique_ptr<KnIO_File> writer_;
  int32_t nextRow_ = 1;
  KnString lastError_;
};
