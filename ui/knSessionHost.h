#pragma once
// knSessionHost: what a session frame hosts: the session window (the
// frmSession form model and its widget) with its run, verify, save and close
// rules (frmSessionExecution). Execute opens a run job window (frmProgress)
// per run; a run that ends well leaves its temporary output for the frame
// (TakeRunOutput), which opens an output frame that takes the file over.
//
// Ownership: owns the form model, the rules and the run windows (each is
// deleted after it closed); the widget is owned by the frame's widget tree,
// made by CreateWindow. Borrows the prompter. Interface thread only.

#include <QPointer>

#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "forms/knDocumentHost.h"

class QWidget;
class frmProgress;
class frmRunDialogs;
class frmRunPreferences;
class frmSession;
class frmSessionExecution;
class frmSessionWidget;
class knPrompter;

class knSessionHost : public knDocumentHost {
 public:
  // Opens the session, template, dictionary or data file; raises a
  // KnException when the window cannot open it. prepare (when set) sees the
  // form model before it opens the file (the program installs its dialogs).
  knSessionHost(const std::string& path, knPrompter& prompter, int threads,
                const std::function<void(frmSession&)>& prepare = {});
  // A session taken from an output (Retrieve Session); fromFile is the
  // output's name, the session's name until it is saved.
  knSessionHost(const knSession& session, const std::string& fromFile, knPrompter& prompter, int threads);
  ~knSessionHost() override;

  frmSessionWidget* CreateWindow(QWidget* parent);
  // The frame's title without its prefix, for the close question and the
  // run windows' captions.
  void SetWindowText(const std::string& text) { windowText_ = text; }
  // The same, read when needed (the frame's record title changes on a save).
  void SetWindowTextSource(std::function<std::string()> source) { windowTextSource_ = std::move(source); }

  void CommitEdits() override;
  bool CloseAttempt() override;
  bool Save() override;
  bool SaveAs() override;
  bool Execute(bool silent) override;
  bool SaveAsSilent(const std::string& path, bool exportToo) override;
  bool CanExport() const override { return false; }
  std::string GetTitle() const override;
  bool NeedsToSave() const override;
  knRunState GetRunState() const override;
  std::string TakeRunOutput() override;
  std::string GetRunError() const override { return runError_; }

  bool Verify() override;
  bool ImportDataFile() override;
  bool ImportDataFileFrom(const std::string& file) override;
  knSession* GetSession() override;
  void SessionChanged() override;
  frmSession& GetForm() { return *form_; }
  frmSessionExecution& GetExecution() { return *execution_; }
  // The run windows still open.
  std::vector<frmProgress*> GetRunWindows() const;

 private:
  bool StartRun(const struct frmRunRequest& request);
  void Opened(bool opened);

  knPrompter& prompter_;
  std::string path_;
  std::string windowText_;
  std::function<std::string()> windowTextSource_;
  std::unique_ptr<frmSession> form_;
  std::unique_ptr<frmRunDialogs> dialogs_;
  std::unique_ptr<frmRunPreferences> prefs_;
  std::unique_ptr<frmSessionExecution> execution_;
  QPointer<frmSessionWidget> widget_;
  std::vector<QPointer<frmProgress>> runs_;
  std::deque<std::string> outputs_;
  bool lastRunFailed_ = false;
  std::string runError_;
};
