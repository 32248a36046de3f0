#include "tools/TkRun.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "core/KnTemporaryFile.h"
#include "core/knMultiProgressTracker.h"
#include "input/knCalculationHandler.h"
#include "input/knReadData.h"
#include "input/knRunInputCopy.h"
#include "input/knRunPreparation.h"
#include "input/knSessionRun.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

struct Options {
  std::string input;
  std::string output;
  int threads = 0;  // 0: the session's setting
  bool quiet = false;
  bool help = false;
};

constexpr const char kUsage[] = "usage: tk-run INPUT [-o OUTPUT] [--threads N] [--quiet]\n";

constexpr const char kHelp[] =
    "Analyses INPUT (a session or template file, an INI dictionary .ini or an export\n"
    "dictionary .dic) into an output file.\n"
    "  -o OUTPUT     the output file (default: INPUT with the extension .kno)\n"
    "  --threads N   worker threads (default: the session's setting)\n"
    "  --quiet       no progress bar\n"
    "  --help        this text\n"
    "Exit status: 0 success, 1 failure (also when no cohort could be analysed),\n"
    "130 interrupted.\n";

// False with the reason in error for a wrong command line.
bool Parse(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--threads") {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      const std::string& value = args[++i];
      if (a == "-o") {
        options.output = value;
      } else {
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != '\0' || n < 1 || n > 32767) {
          error = "--threads needs a whole number from 1 to 32767, not \"" + value + "\"";
          return false;
        }
        options.threads = static_cast<int>(n);
      }
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--help") {
      options.help = true;
      return true;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (options.input.empty()) {
      options.input = a;
    } else {
      error = "more than one input file: " + options.input + " and " + a;
      return false;
    }
  }
  if (options.input.empty()) {
    error = "no input file";
    return false;
  }
  if (options.output.empty()) options.output = TkRun::DefaultOutputName(options.input);
  return true;
}

void PrintErrorList(const char* heading, const knCalculationHandler::ErrorList& list, std::ostream& err) {
  for (uint32_t i = 0; i < list.GetNumElements(); ++i) {
    const auto& entry = list[i];
    err << heading;
    if (entry.GetNumElements() > 0) err << " " << entry[0].GetCString();
    if (entry.GetNumElements() > 1) err << ": " << entry[1].GetCString();
    err << "\n";
  }
}

// One line: "[#####.....] cohort 3 of 6 done, 2 running, 1.2 s" while the
// cohorts are fitted, then "[#########.] comparison 2 of 15 done, 1.2 s"
// in a pairwise run (the tracker counts the comparisons after the cohorts).
void PrintProgress(knMultiProgressTracker& tracker, int32_t cohorts, double seconds, std::ostream& err) {
  const int32_t total = tracker.GetMaximum() / 1000;
  const int32_t done = tracker.GetPosition() / 1000;
  const int32_t width = 30;
  // No cohorts: an empty bar, not a division by 0.
  const int32_t filled = total > 0 ? static_cast<int32_t>(static_cast<int64_t>(done) * width / total) : 0;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  const int32_t comparisons = total > cohorts ? total - cohorts : 0;
  char text[160];
  if (comparisons > 0 && done > cohorts)
    std::snprintf(text, sizeof text, "\r[%s] comparison %d of %d done, %.1f s", bar.c_str(), done - cohorts,
                  comparisons, seconds);
  else
    std::snprintf(text, sizeof text, "\r[%s] cohort %d of %d done, %d running, %.1f s", bar.c_str(),
                  done < cohorts ? done : cohorts, cohorts, static_cast<int>(tracker.GetCohortsRunning().size()),
                  seconds);
  err << text << std::flush;
}

// Names every cohort not analysed; returns the number of records analysed.
int32_t ReportCohortsNotAnalysed(const std::string& output, std::ostream& err) {
  knCalcHandler results(output.c_str(), nullptr);
  int32_t analysed = 0;
  for (int32_t i = 0; i < results.GetNumCalcData(); ++i) {
    const knCalcData& record = results.GetCalcData(i);
    if (record.GetIsThisAGoodCohort()) {
      ++analysed;
      continue;
    }
    KnString reason = record.GetCohortBadDescriptionRaw();
    reason.TrimLeft();
    reason.TrimRight();
    err << "Cohort " << i << " (" << record.GetCohortLabelFull() << ") was not analysed";
    if (!reason.GetIsEmpty()) err << ": " << reason.GetCString();
    err << "\n";
  }
  return analysed;
}

}  // namespace

std::string TkRun::DefaultOutputName(const std::string& input) {
  return KnFileName::WithoutExtension(input, "/") + ".kno";
}

int TkRun::Main(const std::vector<std::string>& args, std::ostream& err, const std::atomic<bool>* pCancel,
                std::ostream* pOut) {
  Options options;
  std::string usage;
  if (!Parse(args, options, usage)) {
    err << "tk-run: " << usage << "\n" << kUsage;
    return kExitFailed;
  }
  if (options.help) {
    std::ostream& out = pOut != nullptr ? *pOut : err;
    out << kUsage << kHelp << std::flush;
    return kExitOk;
  }
  try {
    // A workbook input is read through the run's own text copy, deleted on
    // every path out.
    knRunInputCopy inputCopy;
    std::unique_ptr<knSession> session = knSessionRun::LoadSession(options.input, inputCopy, "tk-run");
    if (session->IsLoadError()) {
      err << "tk-run: " << options.input << " could not be loaded: " << session->GetLoadErrorText() << "\n";
      return kExitFailed;
    }
    inputCopy.Prepare(*session);
    if (options.threads > 0) session->SetNumCores(static_cast<int16_t>(options.threads));
    const knRunPreparation::Result prepared = knRunPreparation::Prepare(*session);
    if (!prepared.ok) {
      err << "tk-run: " << knReadData::BYVAR_FORMAT_PROBLEM << "\n";
      for (const KnString& name : prepared.byVarsWithoutFormat)
        err << "tk-run: no format could be built for the by-variable " << name.GetCString() << "\n";
      return kExitFailed;
    }

    knCalculationHandler handler(session.get());
    if (!handler.Verify(true)) {
      knCalculationHandler::ErrorList general;
      handler.GetGeneralErrorList(general);
      PrintErrorList("Data file problem:", general, err);
    }
    const KnString warning = handler.GetWarningMessage();
    if (!warning.GetIsEmpty()) err << "Warning: " << warning.GetCString() << "\n";

    const int32_t cohorts = handler.GetNumCohorts();
    knMultiProgressTracker tracker(cohorts);
    // Written beside its target and renamed onto it when finished; the owner
    // deletes it on every other path out.
    KnTemporaryFile written(KnIO_CreateFileBeside(options.output.c_str()));
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // Looks at the cancel flag every 20 ms and redraws the bar every 200 ms;
    // the end of the run wakes it at once (a sleeping watcher would hold the
    // exit back by up to one tick).
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool running = true;
    // A cancel already asked for stops the run before its first cohort.
    if (pCancel != nullptr && pCancel->load()) tracker.SetIsCancelled(true);
    std::thread watcher([&] {
      int ticks = 0;
      std::unique_lock<std::mutex> lock(watchMutex);
      while (!watchWake.wait_for(lock, std::chrono::milliseconds(20), [&] { return !running; })) {
        if (pCancel != nullptr && pCancel->load()) tracker.SetIsCancelled(true);
        if (!options.quiet && ++ticks % 10 == 0) PrintProgress(tracker, cohorts, seconds(), err);
      }
    });
    auto stopWatcher = [&] {
      {
        std::lock_guard<std::mutex> lock(watchMutex);
        running = false;
      }
      watchWake.notify_one();
      watcher.join();
    };
    bool finished = false;
    try {
      finished = handler.ExecuteThreaded(KnString(written.GetFileName()), &tracker);
    } catch (...) {
      stopWatcher();
      if (!options.quiet) err << "\n";
      throw;
    }
    stopWatcher();
    if (!options.quiet) {
      PrintProgress(tracker, cohorts, seconds(), err);
      err << "\n";
    }
    if (!finished) {
      err << "tk-run: the run was cancelled; no output file was written.\n";
      return kExitCancelled;
    }
    // The file is read back only to name the cohorts not analysed.
    const bool someNotAnalysed = handler.GetNumCohortsNotAnalysed() > 0;
    const bool noneAnalysed = someNotAnalysed && ReportCohortsNotAnalysed(written.GetFileName(), err) == 0;
    KnIO_ReplaceFile(options.output.c_str(), written.GetFileName());
    written.Release();
    // A run in which no cohort could be analysed has no results: a failure,
    // though its file keeps the reasons.
    if (noneAnalysed) {
      err << "tk-run: no cohort could be analysed; " << options.output << " holds only the reasons.\n";
      return kExitFailed;
    }
    return kExitOk;
  } catch (const KnException& e) {
    err << "tk-run: " << e.GetErrorMessage() << "\n";
  } catch (const std::exception& e) {
    err << "tk-run: " << e.what() << "\n";
  } catch (...) {
    err << "tk-run: unknown error\n";
  }
  return kExitFailed;
}
