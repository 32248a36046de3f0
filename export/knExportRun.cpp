/*
 * Runs the chosen exports in a fixed option order, as text files through Execute or as worksheets
 * through ExecuteWorkbook. Both walk the kOptions table, ask Chosen whether an option applies and
 * let WriteOption call the matching writer. Execute loads the shared records, lets worker threads
 * write staging files in parallel, and has one part rename them to their targets in option order
 * while it reports progress and watches for a cancel. Files renamed before a failure or cancel
 * stay, and the other staging files are deleted. The shared records are freed when either
 * execution ends.
 */
#include "export/knExportRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "export/knAAPCExport.h"
#include "export/knAAPCWorkbook.h"
#include "export/knExportParts.h"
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

// The export options in their fixed order (option n at n - 1): the
// progress text, the box that chooses it, its file and, for the options the
// workbook holds, its worksheet.
struct OptionRow {
  const char* progress;
  // A pointer to member, so one table row can read its flag from whichever knExportChoice is
  // passed in.
  bool knExportChoice::*chosen;
  int file;
  // Null keeps the option out of the workbook.
  const char* sheet;
};

using N = knExportNames;
// The position is the option number used by the cases of WriteOption and by kJumpModel and kAAPC,
// so a row inserted or moved here must be matched there.
constexpr OptionRow kOptions[] = {
    {"Exporting Data...", &knExportChoice::data, N::EF_DATA, "Data"},
    {"Exporting Model Estimates...", &knExportChoice::modelEstimates, N::EF_MODEL_ESTIMATES, "Model Estimates"},
    {"Exporting Jump Model...", &knExportChoice::jumpModel, N::EF_JUMP_MODEL, "Jump Model"},
    {"Exporting APCs...", &knExportChoice::apc, N::EF_APC, "APCs"},
    {"Exporting AAPCs...", &knExportChoice::aapc, N::EF_AAPC, "AAPCs"},
    {"Exporting Model Selection...", &knExportChoice::modelSelection, N::EF_MODEL_SELECTION, "Model Selection"},
    {"Exporting Comparison...", &knExportChoice::comparison, N::EF_COMPARISON, "Comparison"},
    {"Exporting Selection Results...", &knExportChoice::selectionResults, N::EF_SELECTION_RESULTS,
     "Selection Results"},
    {"Exporting Final Selected Model...", &knExportChoice::finalSelectedModel, N::EF_FINAL_SELECTED_MODEL, nullptr},
    {"Exporting MADWD Results...", &knExportChoice::madwdResults, N::EF_MADWD_RESULTS, "MADWD Results"},
    {"Exporting Run Summary...", &knExportChoice::runSummary, N::EF_RUN_SUMMARY, nullptr},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
constexpr int kJumpModel = 3;
constexpr int kAAPC = 5;

// iOption must lie in 1 to kOptionCount; nothing is checked here.
const OptionRow& Option(int iOption) { return kOptions[iOption - 1]; }

// Threads for n pieces of work: at most four, at least one.
int WorkerCount(size_t tasks) {
  // Eleven tasks on a machine with two hardware threads give 2; no tasks at all still give 1.
  return std::max(1, std::min(static_cast<int>(tasks), knExportThreads(4)));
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

// Turns on every export that applies to this output. Five are on for any output, and the others
// follow the session's settings, bPairwise or the presence of stored MADWD results. That last
// check may read every entry.
knExportChoice knExportChoice::AllFor(knCalcHandler& handler, bool bPairwise) {
  const knSession& s = *handler.GetSession();
  knExportChoice c;
  c.data = c.modelEstimates = c.modelSelection = c.finalSelectedModel = c.runSummary = true;
  c.apc = c.aapc = s.GetBool(knSession::NV_LOG_MODEL);
  c.comparison = bPairwise;
  c.jumpModel = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
  c.selectionResults = s.GetInt(knSession::NV_MODEL_SELECTION) == 4;
  c.madwdResults = AnyMADWDResults(handler);
  return c;
}

knExportRun::knExportRun(knCalcHandler& handler, const DataExportOptions& options, knExportNames names,
                         bool bPairwise)
    : m_rHandler(handler), m_rOptions(options), m_cNames(std::move(names)), m_bPairwise(bPairwise) {}

knExportRun::~knExportRun() = default;

// Loads the records on first use and returns null when the output does not fit in memory. The
// member is set without a lock, so the first call must come before any worker starts.
const knExportRecords* knExportRun::Records() {
  if (!m_pRecords && knExportRecords::Fits(m_rHandler))
    m_pRecords = std::make_unique<knExportRecords>(
        m_rHandler, knExportThreads(8));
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
  // Without shared records the whole export goes to the function that reads through the handler
  // itself.
  if (records == nullptr) return Trendknot_MS_ExcelFuncs::WriteAAPCExport(m_rHandler, sFileName.c_str(), m_rOptions);
  const Trendknot_MS_ExcelFuncs::RecordsOfEntry recordsOf = [&](int i) -> const KnVector<knCalcData*>& {
    // An index outside the shared entries is read from the handler instead.
    return i >= 0 && i < records->GetNumEntries() ? records->GetRecords(i) : m_rHandler.GetCalcDataVector(i);
  };
  // The AAPCs are computed again for the export: ranges of entries on
  // several threads over the shared records, joined in order.
  const int entries = Trendknot_MS_ExcelFuncs::AAPCExportEntries(m_rHandler);
  // Fewer than 200 entries stay in one part. With threads to spare, 250 entries give two parts, 0
  // to 125 and 125 to 250, the end not included.
  const int parts = std::clamp(entries / 100, 1, knExportThreads(8));
  // Each part fills the string at its own index, so no lock is needed and the joined text keeps
  // entry order whichever part ends first.
  std::vector<std::string> texts(static_cast<size_t>(parts));
  knRunParts(parts, [&](int p) {
    texts[static_cast<size_t>(p)] = Trendknot_MS_ExcelFuncs::AAPCExportLines(
        m_rHandler, m_rOptions, recordsOf, static_cast<int>(static_cast<int64_t>(entries) * p / parts),
        static_cast<int>(static_cast<int64_t>(entries) * (p + 1) / parts));
  });
  // The file is opened after all lines are computed, so a failed calculation leaves no temporary
  // file behind.
  knExportFile file(sFileName);
  for (const std::string& text : texts) file.Write(text);
  file.Commit();
}

std::string knExportRun::FailureMessage(const std::string& sError, const std::vector<std::string>& written) {
  if (written.empty()) return sError + "\n\nNo Export Files Created.";
  std::string text = sError + "\n\nThese export files were created before the error:";
  for (const std::string& name : written) text += "\n" + name;
  return text;
}

bool knExportRun::Chosen(int iOption, const knExportChoice& choice) const {
  // The range test has to come first, because Option indexes the table unchecked.
  if (iOption < 1 || iOption > kOptionCount || !(choice.*Option(iOption).chosen)) return false;
  // A jump model file only for a fit with a jump or comparability ratio.
  return iOption != kJumpModel || m_rHandler.GetSession()->GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
}

// An empty string means the option is not to be exported, and Execute makes no task for it.
std::string knExportRun::OptionTarget(int iOption, const knExportChoice& choice) const {
  return Chosen(iOption, choice) ? m_cNames.GetExportFilename(Option(iOption).file) : std::string();
}

// Execute passes a staging file and no workbook; ExecuteWorkbook passes an empty file name and its
// workbook. Several workers may run this at once, each for a different option.
void knExportRun::WriteOption(int iOption, const std::string& file, const knExportChoice& choice,
                              knWriteExcel* pWorkbook) {
  // These helpers build a writer when its case is reached, so one call makes no more than the one
  // it needs.
  auto data = [&] {
    knTextData writer = Data();
    writer.SetWorkbook(pWorkbook);
    return writer;
  };
  auto report = [&] {
    knTextReport writer = Report();
    writer.SetWorkbook(pWorkbook);
    return writer;
  };
  auto permTest = [&] {
    knTextPermTest writer = PermTest();
    writer.SetWorkbook(pWorkbook);
    return writer;
  };
  switch (iOption) {
    case 1: data().Write(file, m_rOptions); break;
    case 2: report().WriteExportFile(file, m_rOptions, false); break;
    case 3: report().WriteJumpCRExportFile(file, m_rOptions); break;
    case 4: report().WriteAPCExportFile(file, m_rOptions, true); break;
    case 5:
      // WriteAAPC can produce just a text file, so the workbook needs its own function here.
      if (pWorkbook != nullptr)
        Trendknot_MS_ExcelFuncs::WriteAAPCExportWithExcel(m_rHandler, file.c_str(), m_rOptions, *pWorkbook);
      else
        WriteAAPC(file);
      break;
    case 6: permTest().WriteExportFile(file, m_rOptions); break;
    case 7: permTest().WriteComparisonExportFile(file, m_rOptions); break;
    case 8: permTest().WriteSelectionResultsExportFile(file, m_rOptions); break;
    case 9: report().WriteFinalSelectedModelExportFile(file, m_rOptions); break;
    case 10: permTest().WriteMADWDResultsExportFile(file, m_rOptions); break;
    // No workbook is passed on; the null sheet in this option's table row keeps ExecuteWorkbook
    // from getting here.
    case 11: RunSummary(file, choice); break;
    default: break;
  }
}

void knExportRun::RunSummary(const std::string& sFileName, const knExportChoice& choice) {
  KnWithCallpath("WriteRunSummary()", kClass, [&] {
    const knSession& s = *m_rHandler.GetSession();
    const KnString lineEnd = m_rOptions.GetLineDelimeter();
    KnString output;
    // The output name stays empty unless the handler is reading from a file.
    if (m_rHandler.GetState() == knCalcHandler::STATE_READ) {
      m_rHandler.GetFileName(output);
      std::string name = output.GetCString();
      // "run1.tmp" is shown as "run1.tmp (unsaved file)". The size test keeps the compare position
      // from wrapping below zero on short names.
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
  // A reference to the run's own pointer, so the destructor frees the records on every way out,
  // exceptions included.
  P& p;
  ~ReleaseOnExit() { p.reset(); }
};

}  // namespace

namespace {

// One export file of a run: written to a staging file beside its target by
// a worker, renamed to the target by the run in the fixed option order.
struct Task {
  int option = 0;
  std::string target, staging;
  // The worker sets this before it marks the task done under the mutex, so part 0 can read it
  // without the lock once it has seen done.
  std::exception_ptr error;
  bool done = false;
};

// A private staging name beside the target (it exists once made).
std::string StagingName(const std::string& target) { return KnIO_CreateFileBeside(target.c_str()).GetCString(); }

}  // namespace

// Success, failure and cancel are told apart through the outcome: ok is cleared for the last two,
// and cancelled is set for a cancel, which leaves no error text.
knExportOutcome knExportRun::Execute(const knExportChoice& choice, const Progress& progress,
                                     const std::atomic<bool>* pCancel) {
  // Declared first and so destroyed last, after the staging files are dropped and all writers have
  // ended.
  ReleaseOnExit<std::unique_ptr<knExportRecords>> release{m_pRecords};
  knExportOutcome outcome;
  // Combines the call path, the message and the list of files already created. It changes outcome
  // without a lock, so workers must not call it.
  auto fail = [&](KnException& e) {
    e.AddCallpath("ExecuteExportOption(int, dlgExport*)", kClass);
    std::string text = e.GetCallpath();
    if (!text.empty()) text += "\r\n";
    text += e.GetErrorMessage();
    outcome.ok = false;
    outcome.error = FailureMessage(text, outcome.written);
    if (progress) progress(outcome.progress, outcome.status);
  };
  auto cancelled = [&] { return pCancel != nullptr && pCancel->load(); };
  // Tasks are in ascending option order, which lets the taking step match them with the single
  // index taken.
  std::vector<Task> tasks;
  for (int option = 1; option <= kOptionCount; ++option) {
    Task t;
    t.option = option;
    t.target = OptionTarget(option, choice);
    if (!t.target.empty()) tasks.push_back(std::move(t));
  }
  // Shown before the records are loaded, which can take a while. This is why the loop below does
  // not report option 1 again.
  outcome.status = Option(1).progress;
  if (progress) progress(outcome.progress, outcome.status);
  try {
    // Loading here means the workers find the records ready and do not race to create them.
    if (!tasks.empty()) Records();
    for (Task& t : tasks) t.staging = StagingName(t.target);
  } catch (KnException& e) {
    // No worker has started yet. Tasks the loop did not reach have an empty staging name and are
    // skipped.
    for (Task& t : tasks)
      if (!t.staging.empty()) ::unlink(t.staging.c_str());
    fail(e);
    return outcome;
  }
  // Writers (parts 1 and up) write the files in any order; part 0 takes
  // them in the fixed order.
  std::mutex mutex;
  std::condition_variable changed;
  // Each increment hands out an index once, so no two workers get the same task.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  // The longest first: the AAPCs are computed again, the data file is the
  // largest.
  std::vector<size_t> order(tasks.size());
  // With options 1, 2 and 5 chosen, the tasks 0, 1 and 2 have ranks 1, 2 and 0 and are started in
  // the order 2, 0, 1. Tasks of equal rank keep their option order.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    auto rank = [&](size_t i) { return tasks[i].option == kAAPC ? 0 : tasks[i].option == 1 ? 1 : 2; };
    return rank(a) < rank(b);
  });
  auto write = [&] {
    for (size_t i = next++; i < tasks.size(); i = next++) {
      Task& t = tasks[order[i]];
      // After a stop or cancel the remaining tasks are still claimed and marked done without being
      // written, so part 0 cannot wait forever for one of them.
      if (!stop && !cancelled()) {
        try {
          WriteOption(t.option, t.staging, choice);
        } catch (...) {
          // The error is kept for part 0, which raises it at the task's turn. Files of earlier
          // options are thus still delivered.
          t.error = std::current_exception();
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex so that part 0 cannot miss the change between testing done and going
      // to sleep.
      t.done = true;
      changed.notify_all();
    }
  };
  // The staging files not taken go once every writer has ended.
  size_t taken = 0;
  struct Unlink {
    const std::vector<Task>& tasks;
    // A reference, so the destructor sees the final count. Tasks below it have been renamed; the
    // one whose rename failed is still in range and is removed.
    const size_t& from;
    ~Unlink() {
      for (size_t i = from; i < tasks.size(); ++i) ::unlink(tasks[i].staging.c_str());
    }
  } drop{tasks, taken};
  // Stays false after a failure or cancel, which suppresses the "Complete." status.
  bool complete = false;
  // Walks all options, chosen or not, so the progress steps are the same for every choice.
  auto take = [&] {
    for (int option = 1; option <= kOptionCount; ++option) {
      outcome.status = Option(option).progress;
      if (progress && option > 1) progress(outcome.progress, outcome.status);
      if (taken < tasks.size() && tasks[taken].option == option) {
        Task& task = tasks[taken];
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return task.done; });
          while (!task.done) {
            if (cancelled()) stop = true;
            // Nobody signals a cancel through the condition variable, so the wait wakes every 50
            // ms to poll it. A file already being written is not interrupted; the loop waits for
            // its writer to finish.
            changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return task.done; });
          }
        }
        // Tested again once the task is done, so a finished file is not put in place after a
        // cancel. Files renamed earlier stay listed in written.
        if (cancelled()) {
          outcome.ok = false;
          outcome.cancelled = true;
          return;
        }
        try {
          // An error that is not a KnException passes the handler below and leaves through part 0,
          // which stops the writers first.
          if (task.error) std::rethrow_exception(task.error);
          // The target's mode, not the staging file's private one.
          KnIO_ReplaceFile(task.target.c_str(), task.staging.c_str(), false);
        } catch (KnException& e) {
          fail(e);
          return;
        }
        outcome.written.push_back(task.target);
        // Counted after the rename, so a task that fails keeps its staging file on the list to
        // delete.
        ++taken;
      }
      // Eleven options of 9 add 99 in all.
      outcome.progress += 9;
    }
    complete = true;
  };
  // One part more than the workers, because part 0 spends most of its time waiting. Six tasks with
  // four threads available give five parts.
  knRunParts(WorkerCount(tasks.size()) + 1, [&](int part) {
    if (part > 0) return write();
    try {
      take();
    } catch (...) {
      stop = true;
      throw;
    }
    // Also needed after a failed take, which returns normally: the writers then start no further
    // files.
    stop = true;
  });
  if (!complete) return outcome;
  outcome.status = "Complete.";
  if (progress) progress(outcome.progress, outcome.status);
  return outcome;
}

// Runs the options one after another, because they all write into the same workbook.
knExportOutcome knExportRun::ExecuteWorkbook(const knExportChoice& choice, const std::string& sWorkbookFile,
                                             const Progress& progress) {
  ReleaseOnExit<std::unique_ptr<knExportRecords>> release{m_pRecords};
  knExportOutcome outcome;
  knWriteExcel workbook(m_rHandler.GetSession());
  if (!workbook.StartExcelFile(sWorkbookFile)) {
    outcome.ok = false;
    outcome.error = "Unable to start Excel.";
    return outcome;
  }
  try {
    const std::string none;  // workbook mode writes no file
    for (int option = 1; option <= kOptionCount; ++option) {
      const OptionRow& row = Option(option);
      // Skipped options add no progress: the nine with a sheet add 11 each, 99 in all.
      if (row.sheet == nullptr) continue;
      outcome.status = row.progress;
      if (progress) progress(outcome.progress, outcome.status);
      if (Chosen(option, choice)) {
        // The sheet must exist before the writer runs, since its rows go into the workbook's
        // cells.
        workbook.NewWorkSheet(row.sheet);
        WriteOption(option, none, choice, &workbook);
      }
      outcome.progress += 11;
    }
    // Inside the try block, so an error while finishing is reported like one from a writer and the
    // workbook is not listed as written.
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
