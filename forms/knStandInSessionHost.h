#pragma once
// knStandInSessionHost: what a session frame hosts until the session window
// exists. It loads the session, template, dictionary or data file (so a file
// that cannot be read fails the frame as the window would), shows its name,
// runs it (Execute: on a worker thread, through the run path of the
// command-line runner, into a private temporary file that the output frame
// takes over) and saves it as a session file.
//
// A session retrieved from an output (or changed by the session
// preferences) runs from a private temporary copy of itself.
//
// Ownership: owns the session, its input copy, the worker, the run's
// session copy and the run's temporary file until an output frame takes it (TakeRunOutput); a file not
// taken is deleted with the host. Borrows the prompter.
// Thread safety: user-interface thread; the worker touches only the run's
// own session and the atomic run state.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/KnTemporaryFile.h"
#include "forms/knDocumentHost.h"

class knPrompter;
class knRunInputCopy;
class knSession;

class knStandInSessionHost : public knDocumentHost {
 public:
  // Loads path; raises the loader's KnException when it cannot be read.
  knStandInSessionHost(const std::string& path, knPrompter& prompter, int threads);
  // A session retrieved from an output; name is the name the frame shows
  // (not a file: the session needs saving under a name of its own).
  knStandInSessionHost(knSession& session, const std::string& name, knPrompter& prompter, int threads);
  ~knStandInSessionHost() override;

  bool CloseAttempt() override;
  bool Save() override;
  bool SaveAs() override;
  bool Execute(bool silent) override;
  bool SaveAsSilent(const std::string& path, bool exportToo) override;
  std::string GetTitle() const override { return path_; }
  bool NeedsToSave() const override { return needsToSave_; }
  knSession* GetSession() override { return session_.get(); }
  void SessionChanged() override;
  knRunState GetRunState() const override { return state_.load(); }
  std::string TakeRunOutput() override;
  std::string GetRunError() const override;

  // What the frame shows in place of the session window.
  std::string Describe() const;
  // Waits for a run in progress.
  void Join();

 private:
  bool WriteSession(const std::string& path);
  // What a run reads its session from: the file it was loaded from, or for
  // a retrieved or changed session a private copy written now.
  std::string RunInput();

  std::string path_;
  knPrompter& prompter_;
  int threads_;
  std::unique_ptr<knRunInputCopy> inputCopy_;
  std::unique_ptr<knSession> session_;
  bool needsToSave_;
  std::atomic<knRunState> state_{knRunState::None};
  mutable std::mutex errorMutex_;
  std::string runError_;
  // The session was changed or retrieved: the run reads this copy.
  bool runFromCopy_ = false;
  KnTemporaryFile runSession_{KnString("")};
  KnTemporaryFile runOutput_;
  bool outputTaken_ = false;
  std::thread worker_;
};
