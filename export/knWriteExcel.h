#pragma once
// knWriteExcel: writes export tables into one Open XML workbook with
// libxlsxwriter. StartExcelFile creates the workbook (under a temporary name
// beside the target), NewWorkSheet adds a named sheet and returns to its
// first cell, WriteNextField fills the next cell of the current row,
// EndOfRow starts the next row, FinishExcelFile closes the workbook and
// renames it to the target.
//
// Cells: a whole-number literal ("-12", "2005") is stored as a number; any
// other text as a string, with the text format "@" when a "/" appears after
// its first character (so ranges such as 3/4 are not read as dates).
//
// Errors are KnExceptions with the operation's call path, class
// "knWriteExcel".
// Thread safety: one job uses a writer at a time.

#include <cstdint>
#include <string>

class knSession;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class knWriteExcel {
 public:
  explicit knWriteExcel(const knSession* pSession = nullptr);
  ~knWriteExcel();
  knWriteExcel(const knWriteExcel&) = delete;
  knWriteExcel& operator=(const knWriteExcel&) = delete;

  // The workbook library is part of the program.
  static bool IsExcelInstalled() { return true; }
  static bool IsCorrectExcelInstalled() { return true; }

  void SetFileName(const std::string& sFileName) { m_sFileName = sFileName; }
  const std::string& GetFileName() const { return m_sFileName; }
  // False when the workbook cannot be created.
  bool StartExcelFile(const std::string& sFileName);
  void NewWorkSheet(const std::string& sName);
  void WriteNextField(const std::string& sText);
  void EndOfRow();
  void FinishExcelFile();

  // Column index (0-based) and row (1-based) as a cell reference: A1 .. Z1,
  // AA1 .. ZZ1 (up to column index 701).
  static std::string GetCellName(int iColumn, int iRow);
  // A whole-number literal: an optional "-" and one or more digits.
  static bool IsWholeNumber(const std::string& sText);

 private:
  void Discard();

  std::string m_sFileName;
  std::string m_sTemp;
  lxw_workbook* m_pWorkbook = nullptr;
  lxw_worksheet* m_pSheet = nullptr;
  lxw_format* m_pTextFormat = nullptr;
  int m_iColumn = 0;
  int m_iRow = 1;
};
