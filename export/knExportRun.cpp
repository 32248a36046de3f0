#include "export/knExportRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "display/knAAPCTools.h"
#include "export/knExportRecords.h"
#include "export/knTextData.h"
#include "export/knTextPermTest.h"
#include "export/knTextReport.h"
#include "export/knWriteExcel.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "frmOutput";

const char* const kProgressText[12] = {"",
                                       "Exporting Data...",
                                       "Exporting Model Estimates...",
                                       "Exporting Jump Model...",
                                       "Exporting APCs...",
                                       "Exporting AAPCs...",
                                       "Exporting Model Selection...",
                                       "Exporting Comparison...",
                                       "Exporting Selection Results...",
                                       "Exporting Final Selected Model...",
                                       "Exporting MADWD Results...",
                                       "Exporting Run Summary..."};

// Runs a writer that opens its file by name on a temporary name beside the
// target, then renames it; the temporary file goes on every path out.
template <class F>
void WriteViaTemporary(const std::string& target, F&& write) {
  std::string pattern = target + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) KnException::Generate(("Cannot create the export file " + target + ".").c_str(), "knExportFile");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  const std::string temp = name.data();
  try {
    write(temp);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    KnException::Generate(("Cannot replace the export file " + target + ".").c_str(), "knExportFile");
  }
}

bool AnyMADWDResults(knCalcHandler& handler) {
  // Only a fit with the MADWD test stores MADWD results.
  if (!handler.GetSession()->GetBool(knSession::NV_MADWD)) return false;
  bool any = false;
  for (int i = 0; i < handler.GetNumCalcData() && !any; ++i) {
    const KnVector<knCalcData*>& records = handler.GetCalcDataVector(i);
    for (uint32_t r = 0; r < records.GetNumElements(); ++r)
      if (records.GetElement(r)->GetMADWDResults().GetNumElements() > 0) any = true;
  }
  handler.ClearCalcDataVector();
  return any;
}

}  // namespace

knExportChoice knExportChoice::AllFor(const knCalcHandler& handler, bool bPairwise) {
  const knSession& s = *handler.GetSession();
  knExportChoice c;
  c.data = c.modelEstimates = c.modelSelection = c.finalSelectedModel = c.runSummary = true;
  c.apc = c.aapc = s.GetBool(knSession::NV_LOG_MODEL);
  c.comparison = bPairwise;
  c.jumpModel = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
  c.selectionResults = s.GetInt(knSession::NV_MODEL_SELECTION) == 4;
  c.madwdResults = AnyMADWDResults(const_cast<knCalcHandler&>(handler));
  return c;
}

knExportRun::knExportRun(knCalcHandler& handler, const DataExportOptions& options, knExportNames names,
                         bool bPairwise)
    : m_rHandler(handler), m_rOptions(options), m_cNames(std::move(names)), m_bPairwise(bPairwise) {}

knExportRun::~knExportRun() = default;

const knExportRecords* knExportRun::Records() {
  if (!m_pRecords && knExportRecords::Fits(m_rHandler)) {
    auto t0 = std::chrono::steady_clock::now();
    m_pRecords = std::make_unique<knExportRecords>(
        m_rHandler, static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency()))));
    if (getenv("TKX")) fprintf(stderr, "LOAD %.1f ms\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e3);
  }
  return m_pRecords.get();
}

knTextData knExportRun::Data() {
  knTextData writer(m_rHandler);
  writer.SetRecords(Records());
  return writer;
}

knTextReport knExportRun::Report() {
  knTextReport writer(m_rHandler);
  writer.SetRecords(Records());
  return writer;
}

knTextPermTest knExportRun::PermTest() {
  knTextPermTest writer(m_rHandler, m_bPairwise);
  writer.SetRecords(Records());
  return writer;
}

void knExportRun::WriteAAPC(const std::string& sFileName) {
  const knExportRecords* records = Records();
  if (records == nullptr) return Trendknot_MS_ExcelFuncs::WriteAAPCExport(m_rHandler, sFileName.c_str(), m_rOptions);
  Trendknot_MS_ExcelFuncs::WriteAAPCExport(
      m_rHandler, sFileName.c_str(), m_rOptions, [&](int i) -> const KnVector<knCalcData*>& {
        return i >= 0 && i < records->GetNumEntries() ? records->GetRecords(i) : m_rHandler.GetCalcDataVector(i);
      });
}

std::string knExportRun::FailureMessage(const std::string& sError, const std::vector<std::string>& written) {
  if (written.empty()) return sError + "\n\nNo Export Files Created.";
  std::string text = sError + "\n\nThese export files were created before the error:";
  for (const std::string& name : written) text += "\n" + name;
  return text;
}

void knExportRun::ExecuteExportOption(int iOption, const knExportChoice& choice, std::vector<std::string>& written) {
  using N = knExportNames;
  const knSession& s = *m_rHandler.GetSession();
  auto name = [&](int file) { return m_cNames.GetExportFilename(file); };
  std::string file;
  switch (iOption) {
    case 1:
      if (!choice.data) return;
      file = name(N::EF_DATA);
      Data().Write(file, m_rOptions);
      break;
    case 2:
      if (!choice.modelEstimates) return;
      file = name(N::EF_MODEL_ESTIMATES);
      Report().WriteExportFile(file, m_rOptions, false);
      break;
    case 3:
      if (!choice.jumpModel || s.GetInt(knSession::NV_JUMP_CR_MODEL) == 0) return;
      file = name(N::EF_JUMP_MODEL);
      Report().WriteJumpCRExportFile(file, m_rOptions);
      break;
    case 4:
      if (!choice.apc) return;
      file = name(N::EF_APC);
      Report().WriteAPCExportFile(file, m_rOptions, true);
      break;
    case 5:
      if (!choice.aapc) return;
      file = name(N::EF_AAPC);
      WriteViaTemporary(file, [&](const std::string& temp) {
        WriteAAPC(temp);
      });
      break;
    case 6:
      if (!choice.modelSelection) return;
      file = name(N::EF_MODEL_SELECTION);
      PermTest().WriteExportFile(file, m_rOptions);
      break;
    case 7:
      if (!choice.comparison) return;
      file = name(N::EF_COMPARISON);
      PermTest().WriteComparisonExportFile(file, m_rOptions);
      break;
    case 8:
      if (!choice.selectionResults) return;
      file = name(N::EF_SELECTION_RESULTS);
      PermTest().WriteSelectionResultsExportFile(file, m_rOptions);
      break;
    case 9:
      if (!choice.finalSelectedModel) return;
      file = name(N::EF_FINAL_SELECTED_MODEL);
      Report().WriteFinalSelectedModelExportFile(file, m_rOptions);
      break;
    case 10:
      if (!choice.madwdResults) return;
      file = name(N::EF_MADWD_RESULTS);
      PermTest().WriteMADWDResultsExportFile(file, m_rOptions);
      break;
    case 11:
      if (!choice.runSummary) return;
      file = name(N::EF_RUN_SUMMARY);
      RunSummary(file, choice);
      break;
    default:
      return;
  }
  written.push_back(file);
}

void knExportRun::RunSummary(const std::string& sFileName, const knExportChoice& choice) {
  KnWithCallpath("WriteRunSummary()", kClass, [&] {
    const knSession& s = *m_rHandler.GetSession();
    const KnString lineEnd = m_rOptions.GetLineDelimeter();
    KnString output;
    if (m_rHandler.GetState() == knCalcHandler::STATE_READ) {
      m_rHandler.GetFileName(output);
      std::string name = output.GetCString();
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) name += " (unsaved file)";
      output = KnString(name.c_str());
    }
    const OutputDisplayOptions& display = m_rHandler.GetOutputDisplayOptions();
    const KnString text = s.GetSessionParametersAsText(
        lineEnd, output, static_cast<int64_t>(m_rHandler.GetNumericData(knCalcHandler::ND_START_TIME)),
        m_rHandler.GetNumericData(knCalcHandler::ND_ELAPSED_SECONDS),
        display.GetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC));
    knExportFile file(sFileName);
    file.Write(text.GetCString());
    file.Write(knTextReport::WriteOutputOptions(display, m_rOptions, choice.modelEstimates, choice.apc, choice.aapc,
                                                choice.modelSelection, choice.data,
                                                s.GetInt(knSession::NV_CI_METHOD), lineEnd.GetCString()));
    file.Commit();
  });
}

namespace {

// Releases the run's records when an execution ends.
template <class P>
struct ReleaseOnExit {
  P& p;
  ~ReleaseOnExit() { p.reset(); }
};

}  // namespace

knExportOutcome knExportRun::Execute(const knExportChoice& choice, const Progress& progress) {
  ReleaseOnExit<std::unique_ptr<knExportRecords>> release{m_pRecords};
  knExportOutcome outcome;
  for (int option = 1; option <= 11; ++option) {
    outcome.status = kProgressText[option];
    if (progress) progress(outcome.progress, outcome.status);
    try {
      ExecuteExportOption(option, choice, outcome.written);
    } catch (KnException& e) {
      e.AddCallpath("ExecuteExportOption(int, dlgExport*)", kClass);
      std::string text = e.GetCallpath();
      if (!text.empty()) text += "\r\n";
      text += e.GetErrorMessage();
      outcome.ok = false;
      outcome.error = FailureMessage(text, outcome.written);
      if (progress) progress(outcome.progress, outcome.status);
      return outcome;
    }
    outcome.progress += 9;
  }
  outcome.status = "Complete.";
  if (progress) progress(outcome.progress, outcome.status);
  return outcome;
}

void knExportRun::ExecuteExportExcelOption(int iOption, const knExportChoice& choice, knWriteExcel& workbook) {
  const knSession& s = *m_rHandler.GetSession();
  const std::string none;  // workbook mode writes no file
  switch (iOption) {
    case 1:
      if (!choice.data) return;
      workbook.NewWorkSheet("Data");
      {
        knTextData writer = Data();
        writer.SetWorkbook(&workbook);
        writer.Write(none, m_rOptions);
      }
      return;
    case 2:
    case 3:
    case 4: {
      if ((iOption == 2 && !choice.modelEstimates) || (iOption == 4 && !choice.apc)) return;
      if (iOption == 3 && (!choice.jumpModel || s.GetInt(knSession::NV_JUMP_CR_MODEL) == 0)) return;
      workbook.NewWorkSheet(iOption == 2 ? "Model Estimates" : iOption == 3 ? "Jump Model" : "APCs");
      knTextReport writer = Report();
      writer.SetWorkbook(&workbook);
      if (iOption == 2) writer.WriteExportFile(none, m_rOptions, false);
      else if (iOption == 3) writer.WriteJumpCRExportFile(none, m_rOptions);
      else writer.WriteAPCExportFile(none, m_rOptions, true);
      return;
    }
    case 5: {
      if (!choice.aapc) return;
      workbook.NewWorkSheet("AAPCs");
      // The AAPC tools write a file: read it back into the sheet.
      std::string pattern = "/tmp/tk_aapc_XXXXXX";
      if (const char* tmp = std::getenv("TMPDIR")) pattern = std::string(tmp) + "/tk_aapc_XXXXXX";
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      const int fd = ::mkstemp(name.data());
      if (fd < 0) KnException::Generate("Cannot create a temporary file for the AAPC sheet.", "knExportFile");
      ::close(fd);
      const std::string temp = name.data();
      try {
        WriteAAPC(temp);
        std::string text;
        if (FILE* f = std::fopen(temp.c_str(), "rb")) {
          char buffer[65536];
          size_t n;
          while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
          std::fclose(f);
        }
        knExportFile sheet(none, &workbook, m_rOptions);
        sheet.Write(text);
      } catch (...) {
        ::unlink(temp.c_str());
        throw;
      }
      ::unlink(temp.c_str());
      return;
    }
    case 6:
    case 7:
    case 8:
    case 9: {
      if ((iOption == 6 && !choice.modelSelection) || (iOption == 7 && !choice.comparison) ||
          (iOption == 8 && !choice.selectionResults) || (iOption == 9 && !choice.madwdResults))
        return;
      static const char* const kSheets[] = {"Model Selection", "Comparison", "Selection Results", "MADWD Results"};
      workbook.NewWorkSheet(kSheets[iOption - 6]);
      knTextPermTest writer = PermTest();
      writer.SetWorkbook(&workbook);
      if (iOption == 6) writer.WriteExportFile(none, m_rOptions);
      else if (iOption == 7) writer.WriteComparisonExportFile(none, m_rOptions);
      else if (iOption == 8) writer.WriteSelectionResultsExportFile(none, m_rOptions);
      else writer.WriteMADWDResultsExportFile(none, m_rOptions);
      return;
    }
    default:
      return;
  }
}

knExportOutcome knExportRun::ExecuteWorkbook(const knExportChoice& choice, const std::string& sWorkbookFile,
                                             const Progress& progress) {
  static const char* const kText[10] = {"",
                                        "Exporting Data...",
                                        "Exporting Model Estimates...",
                                        "Exporting Jump Model...",
                                        "Exporting APCs...",
                                        "Exporting AAPCs...",
                                        "Exporting Model Selection...",
                                        "Exporting Comparison...",
                                        "Exporting Selection Results...",
                                        "Exporting MADWD Results..."};
  ReleaseOnExit<std::unique_ptr<knExportRecords>> release{m_pRecords};
  knExportOutcome outcome;
  knWriteExcel workbook(m_rHandler.GetSession());
  if (!workbook.StartExcelFile(sWorkbookFile)) {
    outcome.ok = false;
    outcome.error = "Unable to start Excel.";
    return outcome;
  }
  try {
    for (int option = 1; option <= 9; ++option) {
      outcome.status = kText[option];
      if (progress) progress(outcome.progress, outcome.status);
      ExecuteExportExcelOption(option, choice, workbook);
      outcome.progress += 11;
    }
    workbook.FinishExcelFile();
  } catch (KnException& e) {
    e.AddCallpath("ExecuteExportExcelOption(int, dlgExport*, knWriteExcel*)", kClass);
    std::string text = e.GetCallpath();
    if (!text.empty()) text += "\r\n";
    outcome.ok = false;
    outcome.error = text + e.GetErrorMessage() + "\n\nNo Excel File Created.";
    return outcome;
  }
  outcome.written.push_back(sWorkbookFile);
  outcome.status = "Excel file has been created.";
  if (progress) progress(outcome.progress, outcome.status);
  return outcome;
}
