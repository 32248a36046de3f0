#pragma once
// knBatchExecution: running a list of sessions unattended (the switches
// "-f", "-fe", "-fes", "-fesx"). Every entry opens in a frame, runs
// silently, has a dictionary-based session saved as a session file and the
// run's output saved (and exported with the export switches), and has its
// frames closed; each entry walks the states
//   0 open -> 1 execute -> 2 wait for the output, save -> 3 wait until the
//   output frame is gone -> 4 close the entry's frames -> 5 confirm -> 99
// one step on every 11th tick of the batch timer. When every entry is done
// the remaining frames close, which ends the program.
//
// An entry that fails (it does not open, its run does not start, the run
// fails, or a step raises) is logged with its reason, marked failed and its
// frames closed; the batch goes on with the next entry, and the program's
// exit status is 1 when any entry failed.
//
// Ownership: part of the main controller, which it borrows. Thread safety:
// user-interface thread.

#include <string>
#include <vector>

class knMainController;

// The process-wide batch flag: set while a command-line batch runs; windows
// skip their questions while it is set.
void SetMultiSessionExecuteInProgress(bool inProgress);
bool IsMultiSessionExecuteInProgress();

class knBatchExecution {
 public:
  static constexpr int kDone = 99;
  // A step runs when the tick counter passes this.
  static constexpr int kTicksPerStep = 10;

  struct Entry {
    std::string path;
    int state = 0;
    bool failed = false;
    std::string error;
    bool sessionSaved = false;
  };

  explicit knBatchExecution(knMainController& main) : main_(main) {}

  // Whether a batch of path starts: its list (or its one session) exists.
  static bool Starts(const std::string& path);
  // Reads the list file (trimmed lines, blank ones skipped) or takes path as
  // the one session, and sets the batch flag. A missing file starts no batch.
  void LoadAndExecuteMultipleSessions(const std::string& path, bool exportToo, bool single, bool debugLog);
  // One tick of the batch timer (OnTimerButtons).
  void MultipleSessionsUpdate();

  bool IsActive() const { return active_; }
  // Every entry done and the frames asked to close.
  bool IsFinished() const { return finished_; }
  bool HasFailures() const;
  const std::vector<Entry>& GetEntries() const { return entries_; }
  bool GetExport() const { return export_; }

  // The entry's output name: its extension replaced by ".kno".
  static std::string OutputName(const std::string& path);
  // "x.kns" for a dictionary "x.dic" or "x.ini" (extension compared without
  // regard to case); "" for every other path.
  static std::string SessionNameOfDictionary(const std::string& path);

 private:
  void Step(Entry& entry);
  void Fail(Entry& entry, const std::string& reason);
  void Debug(const std::string& text) const;

  knMainController& main_;
  std::vector<Entry> entries_;
  bool active_ = false;
  bool finished_ = false;
  bool export_ = false;
  bool debugLog_ = false;
  bool stepInProgress_ = false;
  int delayTimer_ = 0;
};
