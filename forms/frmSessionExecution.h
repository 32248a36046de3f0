#pragma once
// frmSessionExecution: what the session window does when it runs, verifies,
// saves or closes its session: the checks, the warnings in their order and
// what their answers do, the observation-count rules, the hand-over to the
// run job window, the save questions and the close rules. The dialogs and
// the run window are reached through small interfaces so that tests script
// every answer; frmPrompterRunDialogs answers them through message boxes.
//
// Ownership: borrows the form model, the prompter, the dialogs and the
// preferences (all must outlive it). Interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KnException;
class dlgCohortDataError;
class dlgEmpQFSMNag;
class dlgNumberOfObservations;
class frmCohortErrorList;
class frmSession;
class frmSessionVerifier;
class knPrompter;
class knSession;
struct dlgEmpQJumpWarning;
struct dlgLinearAAPCWarning;

// The dialogs of a run; each shows its dialog modally.
class frmRunDialogs {
 public:
  virtual ~frmRunDialogs() = default;
  // dlgWarning of a kind (1, 7) with a check's text.
  virtual void Warning(const std::string& text, int32_t kind) = 0;
  // True for OK.
  virtual bool LinearAAPCWarning(const dlgLinearAAPCWarning& dialog) = 0;
  virtual bool EmpQJumpWarning(const dlgEmpQJumpWarning& dialog) = 0;
  // Sets the dialog's result and boxes.
  virtual void EmpQFSMNag(dlgEmpQFSMNag& dialog) = 0;
  // dlgNagWarning of a notice switch; true to continue. The switch itself is
  // stored by the implementation from the dialog's box.
  virtual bool NagWarning(int32_t nagSwitch, const std::string& caption, const std::string& text) = 0;
  // True for OK.
  virtual bool NumberOfObservations(dlgNumberOfObservations& dialog) = 0;
  virtual void CohortDataError(const dlgCohortDataError& dialog) = 0;
  virtual bool CohortErrorList(const frmCohortErrorList& list) = 0;
};

// The dialogs as message boxes of a prompter: OK/Cancel questions; the
// final-selected-model question as Yes (FSM only), No (all models) and
// Cancel; the notice switches of nagSwitch are stored by the caller's
// preferences (none are changed here).
class frmPrompterRunDialogs : public frmRunDialogs {
 public:
  explicit frmPrompterRunDialogs(knPrompter& prompter) : prompter_(prompter) {}
  void Warning(const std::string& text, int32_t kind) override;
  bool LinearAAPCWarning(const dlgLinearAAPCWarning& dialog) override;
  bool EmpQJumpWarning(const dlgEmpQJumpWarning& dialog) override;
  void EmpQFSMNag(dlgEmpQFSMNag& dialog) override;
  bool NagWarning(int32_t nagSwitch, const std::string& caption, const std::string& text) override;
  bool NumberOfObservations(dlgNumberOfObservations& dialog) override;
  void CohortDataError(const dlgCohortDataError& dialog) override;
  bool CohortErrorList(const frmCohortErrorList& list) override;

 private:
  knPrompter& prompter_;
};

// The preferences a run reads and writes.
class frmRunPreferences {
 public:
  virtual ~frmRunPreferences() = default;
  virtual bool GetNagOption(int32_t i) = 0;
  virtual void SetNagOption(int32_t i, bool value) = 0;
  virtual void SetFSMDefault(bool value) = 0;
  virtual int32_t GetNumThreads() = 0;
  virtual std::string GetUserDataPath() = 0;
};

// The preferences file (the program's knRegistry, knShellContext::Settings).
class frmRegistryRunPreferences : public frmRunPreferences {
 public:
  bool GetNagOption(int32_t i) override;
  void SetNagOption(int32_t i, bool value) override;
  void SetFSMDefault(bool value) override;
  int32_t GetNumThreads() override;
  std::string GetUserDataPath() override;
};

// A run handed to the run job window.
struct frmRunRequest {
  const knSession* session = nullptr;  // the window copies it
  bool suppressWarnings = false;
  bool verifyFirst = true;
  std::string sessionFileName;
  std::string sessionLabel;
  int32_t runNumber = 0;
};

// The frame the window sits in: its title, the recent files.
struct frmSessionFrameHooks {
  std::function<std::string()> getOpenFileTitle;        // GetOpenFileTitle of the frame
  std::function<void(const std::string&)> updateTitle;  // UpdateFileTitle
  std::function<void(bool)> saveUnsaveTitle;            // true: unsaved ("*")
  std::function<void(const std::string&)> addRecentFile;
};

class frmSessionExecution {
 public:
  static constexpr int32_t kNagLongRun = 0;
  static constexpr int32_t kNagHudson = 1;
  static constexpr int32_t kNagCoincident = 2;
  static constexpr int32_t kNagFinalSelectedModel = 10;

  frmSessionExecution(frmSession& form, knPrompter& prompter, frmRunDialogs& dialogs, frmRunPreferences& prefs);
  ~frmSessionExecution();

  // Opens the run job window; false when it could not start.
  void SetRunStarter(std::function<bool(const frmRunRequest&)> start) { startRun_ = std::move(start); }
  // Shows a caught KnException (DisplayBasisException); by default its
  // message in a message box.
  void SetErrorDisplay(std::function<void(const KnException&)> show) { showError_ = std::move(show); }
  // Notices of a silent run (batch): what was changed without asking.
  void SetNoticeLog(std::function<void(const std::string&)> log) { notice_ = std::move(log); }
  void SetFrameHooks(frmSessionFrameHooks hooks) { frame_ = std::move(hooks); }

  // Execute (suppress: "Execute (Skip Warning Messages)" and batch runs).
  // True when a run window was started.
  bool Execute(bool suppressWarnings);
  void Verify();
  // A run window closed.
  void ProgressCompleted();
  int32_t GetOpenRunWindows() const { return openRuns_; }
  int32_t GetRunNumber() const { return runNumber_; }

  // Saving and closing. Save and SaveAs return whether the file was written.
  bool Save();
  bool SaveAs(int32_t kind = 0);
  bool SaveAsSilent(const std::string& fileName);
  bool CheckToSave();
  bool CloseAttempt();
  // The name and folder the Save As dialog suggests.
  std::string SuggestedSaveName(int32_t kind) const;

  frmSessionVerifier& GetVerifier() { return *verifier_; }

 private:
  bool ExecuteChecked(bool s);
  bool Warnings(bool s);
  bool SwitchEmpQ(bool s, const char* analysis);
  bool ObservationRules(bool s, bool varying);
  void ShowError(const KnException& e);
  // Save's checks and the cohort rule; true when the session may be written.
  bool ReadyToSave();
  bool WriteSession(const std::string& fileName);

  frmSession& form_;
  knPrompter& prompter_;
  frmRunDialogs& dialogs_;
  frmRunPreferences& prefs_;
  std::unique_ptr<frmSessionVerifier> verifier_;
  std::function<bool(const frmRunRequest&)> startRun_;
  std::function<void(const KnException&)> showError_;
  std::function<void(const std::string&)> notice_;
  frmSessionFrameHooks frame_;
  int32_t openRuns_ = 0;
  int32_t runNumber_ = 0;
  bool verifyBeforeRun_ = true;
  bool uneven_ = false;
  bool varying_ = false;
};
