#pragma once
// knOutputHost: what an output frame hosts: the output window over the
// output's reading handler, with its saving rules (knOutputSaver). An output
// produced by a run lives in a private temporary file that the host owns and
// deletes on every path out; once saved the window shows the saved file.
// Closing asks while there are unsaved changes.
//
// Outputs of more than 50 combinations plus comparisons are saved on the
// job window (frmDisplayMessage) and, when opened from a file, their cohorts
// are read on it too (PrepareCohorts); a cancelled read opens nothing.
// The window of a run's output is titled "Trendknot Output - " and the
// number of such windows opened so far; one opened from a file by its path.
//
// Ownership: owns the temporary file, the handler and the saver; the window
// widget is owned by the frame's widget tree, made by CreateWindow and
// deleted by the host first when the host goes (it borrows the handler).
// Thread safety: user-interface thread.

#include <QPointer>

#include <memory>
#include <string>

#include "core/KnTemporaryFile.h"
#include "forms/knDocumentHost.h"
#include "forms/knOutputSaver.h"
#include "ui/knOutputWindow.h"

class QWidget;
class knCalcHandler;
class knCohortDisplayFilter;
class knPrompter;

class knOutputHost : public knDocumentHost {
 public:
  // fromRun: path is a run's temporary output, taken over. Raises the
  // reader's KnException when the file cannot be read.
  knOutputHost(const std::string& path, bool fromRun, knPrompter& prompter);
  ~knOutputHost() override;

  // Reads the cohorts of a large output from a file on the job window;
  // false when the user cancelled (nothing is to be opened). A record that
  // cannot be read raises its KnException.
  bool PrepareCohorts(QWidget* parent);
  knOutputWindow* CreateWindow(const knCohortDisplayFilter& filter, QWidget* parent);
  // "Trendknot Output - <n>" or the file's path.
  const std::string& GetOutputTitle() const { return outputTitle_; }
  knOutputWindow* GetWindow() const { return window_; }
  knCalcHandler& GetHandler() { return *handler_; }
  knOutputSaver& GetSaver() { return *saver_; }
  // The window text used by the close question.
  void SetWindowText(const std::string& text) { windowText_ = text; }

  // A batch asks nothing: an output it could not save has been logged.
  bool CloseAttempt() override;
  bool Save() override { return saver_->Save(); }
  bool SaveAs() override { return saver_->SaveAs(); }
  bool Execute(bool) override { return false; }
  // Batch: saves, then with exportToo writes the text exports silently
  // (a failure goes to the batch log; the save stands, but the call is
  // false and GetSilentSaveError tells why).
  bool SaveAsSilent(const std::string& path, bool exportToo) override;
  std::string GetSilentSaveError() const override { return silentSaveError_; }
  // The Export command: the export dialog and its job for this output; the
  // "Displayed Graph" choice writes the Graph tab's chart.
  bool Export();
  std::string GetTitle() const override { return saver_->GetOutputFileName(); }
  bool NeedsToSave() const override { return saver_->HasUnsavedChanges(); }
  // The session stored in the output (Retrieve Session).
  knSession* GetSession() override;

 private:
  KnTemporaryFile runFile_;
  std::unique_ptr<knCalcHandler> handler_;
  std::unique_ptr<knOutputSaver> saver_;
  knPrompter& prompter_;
  QPointer<knOutputWindow> window_;
  std::string windowText_;
  std::string outputTitle_;
  bool fromRun_;
  bool prepared_ = false;
  knCohortTreeInput treeInput_;
  std::string silentSaveError_;
};
