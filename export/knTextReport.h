#pragma once
// knTextReport: the model estimates, APC, jump / comparability-ratio and
// final selected model export files, and the "Output Options" block of the
// run summary. Each file is written to a temporary name beside the target
// and renamed when complete (knExportFile).
//
// Errors are KnExceptions with the writer's call path, class "knTextReport".
// Thread safety: one object per export job.

#include <string>

class DataExportOptions;
class OutputDisplayOptions;
class knCalcHandler;
class knExportRecords;
class knWriteExcel;

class knTextReport {
 public:
  explicit knTextReport(knCalcHandler& handler) : m_rHandler(handler) {}

  // Model estimates; bCombineAPC adds the APC columns (log-linear models).
  void WriteExportFile(const std::string& sFileName, const DataExportOptions& options, bool bCombineAPC);
  // APCs; bAllSegments false writes only the last segment of each model.
  void WriteAPCExportFile(const std::string& sFileName, const DataExportOptions& options, bool bAllSegments);
  void WriteJumpCRExportFile(const std::string& sFileName, const DataExportOptions& options);
  void WriteFinalSelectedModelExportFile(const std::string& sFileName, const DataExportOptions& options);
  // The "Output Options" block (every line starts with the line delimiter).
  static std::string WriteOutputOptions(const OutputDisplayOptions& display, const DataExportOptions& options,
                                        bool bModelEstimates, bool bAPC, bool bAAPC, bool bModelSelection,
                                        bool bData, int iCIMethod, const std::string& sLineDelimiter);

 // Workbook mode: the rows go to the current worksheet of the writer (the
  // "WithExcel" variants); null writes files again.
  void SetWorkbook(knWriteExcel* pWorkbook) { m_pWorkbook = pWorkbook; }
  // The records an export run read once; null reads them from the handler.
  void SetRecords(const knExportRecords* pRecords) { m_pRecords = pRecords; }

 private:
  knWriteExcel* m_pWorkbook = nullptr;
  const knExportRecords* m_pRecords = nullptr;
  knCalcHandler& m_rHandler;
};
