#pragma once
// knTextData: the data export file: for every entry of an output the
// observed points, the fitted values of the models, trendknot flags, APCs
// (or slopes) and the final selected model. One model column when "All
// Models in Same Column" is set or only the final selected model is
// exported, else one column per number of trendknots. The file is written
// to a temporary name beside the target and renamed when complete.
//
// Errors are KnExceptions with the call path "Write()" (and the layout's),
// class "knTextData".
// Thread safety: one object per export job.

#include <string>

class DataExportOptions;
class knCalcHandler;
class knExportRecords;
class knWriteExcel;

class knTextData {
 public:
  explicit knTextData(knCalcHandler& handler);
  void Write(const std::string& sFileName, const DataExportOptions& options);

 // Workbook mode: the rows go to the current worksheet of the writer (the
  // "WithExcel" variants); null writes files again.
  void SetWorkbook(knWriteExcel* pWorkbook) { m_pWorkbook = pWorkbook; }
  // The records an export run read once; null reads them from the handler.
  void SetRecords(const knExportRecords* pRecords) { m_pRecords = pRecords; }

 private:
  knWriteExcel* m_pWorkbook = nullptr;
  const knExportRecords* m_pRecords = nullptr;
  knCalcHandler& m_rHandler;
  bool m_bStandardErrors;  // the output stores standard errors
};
