#pragma once
// knTextPermTest: the test-related export files: model selection
// (permutation tests, or the information criteria of every model), pairwise
// comparison tests, data-dependent selection results and MADWD results.
// Each file is written to a temporary name beside the target and renamed
// when complete (knExportFile).
//
// Numbers keep the padding of their formats here ("%4d", "%16.<p>f"), except
// the MADWD file, whose numbers carry no blanks. In the MADWD file every
// field, the last one included, is followed by the field delimiter.
//
// Errors are KnExceptions with the writer's call path, class "knTextPermTest".
// Thread safety: one object per export job.

#include <string>

class DataExportOptions;
class knCalcHandler;
class knExportRecords;
class knWriteExcel;

class knTextPermTest {
 public:
  knTextPermTest(knCalcHandler& handler, bool bComparison);

  void WriteExportFile(const std::string& sFileName, const DataExportOptions& options);
  void WriteComparisonExportFile(const std::string& sFileName, const DataExportOptions& options);
  void WriteSelectionResultsExportFile(const std::string& sFileName, const DataExportOptions& options);
  void WriteMADWDResultsExportFile(const std::string& sFileName, const DataExportOptions& options);

 // Workbook mode: the rows go to the current worksheet of the writer (the
  // "WithExcel" variants); null writes files again.
  void SetWorkbook(knWriteExcel* pWorkbook) { m_pWorkbook = pWorkbook; }
  // The records an export run read once; null reads them from the handler.
  void SetRecords(const knExportRecords* pRecords) { m_pRecords = pRecords; }

 private:
  knWriteExcel* m_pWorkbook = nullptr;
  const knExportRecords* m_pRecords = nullptr;
  knCalcHandler& m_rHandler;
  bool m_bPermTest;    // NV_MODEL_SELECTION is 0
  bool m_bComparison;  // kept; the writers do not use it
};
