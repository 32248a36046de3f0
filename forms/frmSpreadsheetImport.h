#pragma once
// frmSpreadsheetImport: the "Import Excel" job of the session window: the
// first worksheet of a workbook (".xls", ".xlsx") converted row by row into
// a private temporary text file that then stands in for the workbook as
// the window's data file. Run works on a job window's worker (or on the
// caller's thread when no window shows it) and reports through its tracker:
// the text "Importing Excel Row r of n...", the position in percent, and
// the cancel flag that the window's Cancel sets.
// Ownership: owns the temporary text file (deleted with the object unless
// the import succeeded and the object is kept) and the tracker.
// Thread safety: Run on one thread; the tracker may be read and cancelled
// from another while it runs.

#include <cstdint>
#include <string>

#include "core/KnTemporaryFile.h"
#include "core/knProgressTracker.h"

class frmSpreadsheetImport {
 public:
  enum class Result { NotRun, Done, Cancelled, Failed };

  // delimiter: the field delimiter code of the text file (0 tab, 1 space,
  // 2 comma, 3 semicolon).
  frmSpreadsheetImport(std::string workbook, int32_t delimiter);
  frmSpreadsheetImport(const frmSpreadsheetImport&) = delete;
  frmSpreadsheetImport& operator=(const frmSpreadsheetImport&) = delete;

  // Converts the workbook; never raises (a failure is Failed with its reason
  // in GetError). A cancelled or failed import deletes its text file.
  Result Run();
  Result GetResult() const { return result_; }
  knProgressTracker& Tracker() { return tracker_; }
  const std::string& GetWorkbook() const { return workbook_; }
  // The text file; empty unless the import is done.
  std::string GetTextFileName() const { return result_ == Result::Done ? copy_.GetFileName() : std::string(); }
  const std::string& GetError() const { return error_; }

 private:
  std::string workbook_;
  int32_t delimiter_;
  KnTemporaryFile copy_;
  knProgressTracker tracker_;
  Result result_ = Result::NotRun;
  std::string error_;
};
