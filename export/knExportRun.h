#pragma once
// knExportRun: the export dispatch. Runs the chosen text exports of an
// output in their fixed order (options 1 to 11) with the export options and
// file names of the dialog; the same entry point serves the dialog's export
// job, the output window's silent export of a batch and the command-line
// tool.
//
// Outcome: every file written is listed; a writer's failure stops the run,
// keeps the failure status (progress stays where it stopped, never
// "Complete.") and its message names the files already written, so the
// caller skips the graph phase and the user knows what is on disk. The AAPC
// comparison file is never created.
//
// The records of the output are read once per run (knExportRecords) and
// shared by the writers.
//
// Thread safety: one run per handler at a time (the job's worker).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/knExportFile.h"
#include "export/knTextData.h"
#include "export/knTextPermTest.h"
#include "export/knTextReport.h"

class DataExportOptions;
class knCalcHandler;
class knExportRecords;
class knWriteExcel;

struct knExportChoice {
  bool data = false;
  bool modelEstimates = false;
  bool jumpModel = false;
  bool apc = false;
  bool aapc = false;
  bool modelSelection = false;
  bool comparison = false;
  bool selectionResults = false;
  bool finalSelectedModel = false;
  bool madwdResults = false;
  bool runSummary = false;
  // Every text file that applies to the output, as the batch export and
  // "Export All" check them, the run summary and final model included.
  // Whether MADWD results exist is read from the records (the handler's
  // record cache is cleared after).
  static knExportChoice AllFor(knCalcHandler& handler, bool bPairwise);
};

struct knExportOutcome {
  bool ok = true;
  std::vector<std::string> written;  // in the order they were written
  std::string error;                 // the user's message when !ok
  int progress = 0;                  // 9 per option run
  std::string status;                // "Complete." only when ok
  bool cancelled = false;            // stopped by the caller's cancel flag
};

class knExportRun {
 public:
  // Progress: (percent, status text such as "Exporting Data...").
  using Progress = std::function<void(int, const std::string&)>;

  knExportRun(knCalcHandler& handler, const DataExportOptions& options, knExportNames names, bool bPairwise);
  // The options are held by reference: a temporary would not outlive the run.
  knExportRun(knCalcHandler& handler, DataExportOptions&& options, knExportNames names, bool bPairwise) = delete;
  ~knExportRun();
  // The files are written by up to four workers, each to a private name
  // beside its target, and take their names in the fixed order, so the
  // progress, the failure rule and the files on disk are those of one file
  // after the other. pCancel: set from another thread to stop; the files
  // already complete stay (outcome.cancelled, !ok).
  knExportOutcome Execute(const knExportChoice& choice, const Progress& progress = {},
                          const std::atomic<bool>* pCancel = nullptr);
  // The workbook export: options 1 to 9 (data, model estimates, jump model,
  // APCs, AAPCs, model selection, comparison, selection results, MADWD
  // results), one worksheet each, into one workbook that appears under its
  // name only when complete. "Excel file has been created." on success; a
  // failure ends with the call path and "\n\nNo Excel File Created.".
  knExportOutcome ExecuteWorkbook(const knExportChoice& choice, const std::string& sWorkbookFile,
                                  const Progress& progress = {});

  // The message after a writer's failure: its call path and message, then
  // "\n\nNo Export Files Created." when nothing was written, else the names
  // of the files that were written.
  static std::string FailureMessage(const std::string& sError, const std::vector<std::string>& written);

 private:
  // Whether an option writes: its box, and for the jump model a fit with one.
  bool Chosen(int iOption, const knExportChoice& choice) const;
  // The target of an option, "" when it writes nothing.
  std::string OptionTarget(int iOption, const knExportChoice& choice) const;
  // Writes an option to sFile, or with pWorkbook to its current worksheet.
  void WriteOption(int iOption, const std::string& sFile, const knExportChoice& choice,
                   knWriteExcel* pWorkbook = nullptr);
  void RunSummary(const std::string& sFileName, const knExportChoice& choice);
  // The output's records, read once per execution (before the workers
  // start) and shared by its writers; null when the output is too large to
  // hold (the writers read entry by entry).
  const knExportRecords* Records();
  knTextData Data();
  knTextReport Report();
  knTextPermTest PermTest();
  void WriteAAPC(const std::string& sFileName);

  knCalcHandler& m_rHandler;
  const DataExportOptions& m_rOptions;
  knExportNames m_cNames;
  bool m_bPairwise;
  std::unique_ptr<knExportRecords> m_pRecords;
};
