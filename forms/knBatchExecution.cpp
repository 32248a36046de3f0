/*
 * Runs a batch of files one after another, taken from a single path or from a list with one path
 * per line. LoadAndExecuteMultipleSessions fills entries_ and marks the batch active; repeated
 * calls of MultipleSessionsUpdate then let Step work on the first entry that is not done. An entry
 * is opened, run, saved and closed across several such calls, with its state number remembering
 * the place. A failed entry still passes through the closing states, so its frames do not get
 * mixed up with those of the next one.
 */
#include "forms/knBatchExecution.h"

#include <fstream>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "core/KnText.h"
#include "forms/knDebugLog.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"

namespace {

// Shared by the whole program through the two functions below; it is raised when a batch is
// accepted.
bool gbMultiSessionExecuteInProgress = false;

knBatchExecution::Entry MakeEntry(const std::string& path) {
  knBatchExecution::Entry entry;
  entry.path = path;
  return entry;
}

bool IsKind(const knMainController::OpenFile& r, knStartType kind) { return r.eWindowType == kind; }

}  // namespace

void SetMultiSessionExecuteInProgress(bool inProgress) { gbMultiSessionExecuteInProgress = inProgress; }
bool IsMultiSessionExecuteInProgress() { return gbMultiSessionExecuteInProgress; }

// Puts the output beside the input: "data/run.kns" gives "data/run.kno", and a name without an
// extension just gets ".kno" added.
std::string knBatchExecution::OutputName(const std::string& path) {
  const size_t dot = KnFileName::ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".kno";
}

// "data/run.dic" gives "data/run.kns". The empty result for other files tells Step that there is
// no session to save.
std::string knBatchExecution::SessionNameOfDictionary(const std::string& path) {
  const size_t dot = KnFileName::ExtensionDot(path);
  // An export dictionary (".dic") or an INI dictionary (".ini").
  if (dot == std::string::npos || (!KnFileName::IsSameExtension(path.substr(dot).c_str(), "dic") &&
                                   !KnFileName::IsSameExtension(path.substr(dot).c_str(), "ini")))
    return "";
  return path.substr(0, dot) + ".kns";
}

bool knBatchExecution::Starts(const std::string& path) { return KnIO_FileExists(path.c_str()); }

bool knBatchExecution::HasFailures() const {
  for (const Entry& e : entries_)
    if (e.failed) return true;
  return false;
}

void knBatchExecution::Debug(const std::string& text) const { GoogleTestDebug(text); }

void knBatchExecution::LoadAndExecuteMultipleSessions(const std::string& path, bool exportToo, bool single,
                                                      bool debugLog) {
  debugLog_ = debugLog;
  GoogleTestDebugLogActivate(debugLog);
  Debug("  frmMain::LoadAndExecuteMultipleSessions - Start");
  // A missing path is only logged: active_ is not set, so this call starts no updates.
  if (Starts(path)) {
    entries_.clear();
    export_ = exportToo;
    if (single) {
      entries_.push_back(MakeEntry(path));
    } else {
      std::ifstream list(path, std::ios::binary);
      std::string line;
      bool first = true;
      while (std::getline(list, line)) {
        // A UTF-8 byte-order mark at the start is not part of the first path.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        // Blank lines make no entry. A list with no paths at all still becomes active, and the
        // first working update then goes straight to closing the frames.
        line = KnTrim(line, kKnWhiteSpace);
        if (!line.empty()) entries_.push_back(MakeEntry(line));
      }
    }
    active_ = true;
    SetMultiSessionExecuteInProgress(true);
  } else {
    main_.Log("Trendknot: the batch list " + path + " does not exist; no batch was run.");
  }
  Debug("  frmMain::LoadAndExecuteMultipleSessions - End");
}

// Records the failure without stopping the batch. The failed flag stays set after the entry is
// done, which is what HasFailures looks for.
void knBatchExecution::Fail(Entry& entry, const std::string& reason) {
  entry.failed = true;
  entry.error = reason;
  main_.Log("Trendknot: batch entry " + entry.path + " failed: " + reason);
  // Its frames are closed like those of a finished entry.
  entry.state = 4;
}

void knBatchExecution::MultipleSessionsUpdate() {
  // stepInProgress_ turns away a call that arrives while a step is still running, so no state is
  // worked on twice at once.
  if (!active_ || finished_ || stepInProgress_) return;
  // Lets kTicksPerStep calls pass and works on the next one, which leaves time between steps for
  // runs and closing windows.
  if (++delayTimer_ <= kTicksPerStep) return;
  delayTimer_ = 0;
  stepInProgress_ = true;
  Entry* entry = nullptr;
  for (Entry& e : entries_) {
    if (e.state < kDone) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) {
    // Every entry done: close the frames; the last one ends the program.
    finished_ = true;
    while (!main_.GetOpenFilesVector().empty()) {
      // The front frame is fetched anew each round because closing changes the vector. The size
      // comparison ends the loop when a frame stays open, which would otherwise repeat forever.
      const size_t before = main_.GetOpenFilesVector().size();
      main_.GetOpenFilesVector().front().theStartForm->Close();
      if (main_.GetOpenFilesVector().size() == before) break;  // a frame refused
    }
  } else {
    // An exception fails only the current entry. Catching it here also ensures that
    // stepInProgress_ is reset below; otherwise every later call would return early.
    try {
      Step(*entry);
    } catch (KnException& e) {
      GoogleTestException(std::string("  MultipleSessionsUpdate - Exception: ") + e.GetCallpath());
      Fail(*entry, e.GetErrorMessage());
    } catch (const std::exception& e) {
      GoogleTestException(std::string("  frmMain::MultipleSessionsUpdate - Exception: ") + e.what());
      Fail(*entry, e.what());
    }
  }
  stepInProgress_ = false;
}

void knBatchExecution::Step(Entry& entry) {
  // The lambda returns a copy of the vector, so the loops below can close frames without
  // disturbing their own iteration.
  auto frames = [this] { return main_.GetOpenFilesVector(); };
  switch (entry.state) {
    case 0:
      main_.OpenTrendknotFile(entry.path, knPoint{0, 0});
      if (main_.GetFileOpened()) entry.state = 1;
      else Fail(entry, "the file could not be opened");
      break;
    // Starts the run of every session frame that has a host. The first refusal fails the whole
    // entry.
    case 1: {
      bool any = false;
      for (const auto& r : frames()) {
        if (!IsKind(r, knStartType::SessionFromFile) || r.theStartForm->GetHost() == nullptr) continue;
        any = true;
        if (!r.theStartForm->GetHost()->Execute(true)) {
          Fail(entry, "the run could not be started: " + r.theStartForm->GetHost()->GetRunError());
          return;
        }
      }
      if (any) entry.state = 2;
      else Fail(entry, "no session was opened");
      break;
    }
    case 2: {
      // Entered again on each step until an output frame appears or a run has failed; with
      // neither, the state stays 2.
      main_.PollRuns();
      const std::string sessionName = SessionNameOfDictionary(entry.path);
      bool failedRun = false;
      std::string reason;
      for (const auto& r : frames()) {
        if (!IsKind(r, knStartType::SessionFromFile)) continue;
        knDocumentHost* host = r.theStartForm->GetHost();
        if (host == nullptr) continue;
        // For a dictionary the session is saved on the first pass, without waiting for the run.
        // sessionSaved keeps later passes from saving it again.
        if (!sessionName.empty() && !entry.sessionSaved) {
          if (!host->SaveAsSilent(sessionName, false)) {
            Fail(entry, "the session could not be saved as " + sessionName);
            return;
          }
          entry.sessionSaved = true;
          Debug("  Batch: session saved as " + sessionName);
        }
        if (host->GetRunState() == knRunState::Failed) {
          failedRun = true;
          reason = host->GetRunError();
        }
      }
      bool any = false;
      for (const auto& r : frames()) {
        if (!IsKind(r, knStartType::OutputOfRun) || r.theStartForm->GetHost() == nullptr) continue;
        any = true;
        const std::string output = OutputName(entry.path);
        if (!r.theStartForm->GetHost()->SaveAsSilent(output, export_)) {
          const std::string why = r.theStartForm->GetHost()->GetSilentSaveError();
          Fail(entry, why.empty() ? "the output could not be saved as " + output : why);
          return;
        }
        Debug("  Batch: output saved as " + output);
        if (export_ && !r.theStartForm->GetHost()->CanExport())
          main_.Log("Trendknot: " + output + " was saved without exports (the exports are not available yet).");
        r.theStartForm->Close();
      }
      // Output counts before failure: if an output was saved, the entry goes on even when another
      // run of it failed.
      if (any) entry.state = 3;
      else if (failedRun) Fail(entry, "the run failed: " + reason);
      break;
    }
    // Waits for the output frames closed in state 2 to leave the list.
    case 3: {
      bool outputLeft = false;
      for (const auto& r : frames())
        if (IsKind(r, knStartType::OutputOfRun)) outputLeft = true;
      if (!outputLeft) entry.state = 4;
      break;
    }
    case 4:
      for (const auto& r : frames())
        if (IsKind(r, knStartType::SessionFromFile) || IsKind(r, knStartType::OutputOfRun) ||
            IsKind(r, knStartType::OutputFromFile))
          r.theStartForm->Close();
      // One frame has to remain, since an empty list is left to the end of the batch. Until the
      // count is 1, each step tries the closing again.
      if (main_.GetOpenFilesVector().size() == 1) entry.state = 5;
      break;
    case 5:
      // Checks the count once more a step later, so the next entry opens only after the frame list
      // has stayed at one.
      if (main_.GetOpenFilesVector().size() == 1) entry.state = kDone;
      break;
    default: break;
  }
}
