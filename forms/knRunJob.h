#pragma once
// knRunJob: the work of the run job window without its widgets. It owns a
// copy of the session readied for the run (the run's by-variables, value
// formats, a spreadsheet input's own text copy), runs the verification and
// the threaded run on a worker thread into a private temporary output file,
// and reports through the progress tracker that the window's timer polls.
// The questions a run asks (the verification's warning, the many-cohorts
// notice, the cohort error list) go to hooks that the window answers on the
// interface thread while the worker waits.
//
// Every temporary file it makes is deleted on every path out: the run's
// text copy of a spreadsheet when the job ends, the output when the run is
// cancelled or fails or when nobody takes it (TakeOutput hands it over).
//
// Ownership: owns the session copy, the tracker, the kept exception and the
// temporary files. Thread safety: Start, Cancel, the getters and the
// destructor on the interface thread; the hooks are called on the worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/KnTemporaryFile.h"
#include "core/knTaskRunner.h"

class KnException;
class frmCohortErrorList;
class knMultiProgressTracker;
class knRunInputCopy;
class knSession;

class knRunJob {
 public:
  static constexpr int32_t kNagManyCohorts = 4;
  enum class Outcome { Running, Succeeded, Cancelled, Terminated, Failed };

  struct Hooks {
    // The verification's warning text (message box "Warning").
    std::function<void(const std::string& text)> warning;
    // The many-cohorts notice (switch 4); true to go on. Unset: go on.
    std::function<bool(const std::string& text)> manyCohorts;
    // The cohort error list; true for OK. Unset: OK.
    std::function<bool(const frmCohortErrorList& list)> errorList;
    // The run is about to start on that many cohorts and threads.
    std::function<void(int32_t cohorts, int32_t threads)> setUpRows;
    // The worker has ended (called on the worker, last).
    std::function<void()> finished;
  };

  struct Settings {
    bool suppressErrorWindows = false;
    bool verifyFirst = true;
    std::string sessionLabel;
    int32_t runNumber = 0;
  };

  // StartJob's first steps: the copy, its run by-variables and formats, the
  // spreadsheet's own text copy. Raises the preparation's KnException.
  knRunJob(const knSession& session, const Settings& settings);
  ~knRunJob();
  knRunJob(const knRunJob&) = delete;
  knRunJob& operator=(const knRunJob&) = delete;

  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Starts the worker.
  void Start();
  // The cancel request of the window's button and of a refused close.
  void Cancel();
  // Waits for the worker.
  void Join();

  bool IsDone() const { return done_.load(); }
  Outcome GetOutcome() const;
  knMultiProgressTracker& GetTracker() { return *tracker_; }
  // The exception that ended the worker (null for none); valid once done.
  const KnException* GetException() const { return exception_.get(); }
  // The run's output file; empty unless the run succeeded. The caller owns
  // the file from then on.
  std::string TakeOutput();
  const std::string& GetOutputFileName() const { return outputName_; }
  // The run's own text copy of a spreadsheet ("" for other input).
  std::string GetInputCopyName() const;
  const knSession& GetSession() const { return *session_; }

 private:
  void Work();
  bool ComputeTrendKnots();

  Settings settings_;
  Hooks hooks_;
  std::unique_ptr<knRunInputCopy> inputCopy_;
  std::unique_ptr<knSession> session_;
  std::unique_ptr<knMultiProgressTracker> tracker_;
  std::unique_ptr<KnException> exception_;
  KnTemporaryFile output_;
  std::string outputName_;
  std::atomic<bool> done_{false};
  std::atomic<bool> succeeded_{false};
  std::atomic<bool> otherError_{false};
  // Last: joined before the state the worker uses goes.
  knTaskRunner runner_;
};
