/*
 * Hosts one session document: a path or a ready session is loaded into the form model, then the
 * execution rules are built on it and call back into StartRun for each run. A run window reports
 * through two handlers: an output name is queued in outputs_ until TakeRunOutput hands it on, and
 * a close without success is kept in lastRunFailed_ and runError_. Both constructors end in
 * Opened, the one place that makes execution_, so the save, run and close methods rely on it
 * having succeeded. While a batch is in progress the run questions go to the prompter instead of
 * widgets.
 */
#include "ui/knSessionHost.h"

#include <QFileInfo>


#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnVersion.h"
#include "core/KnTemporaryFile.h"
#include "forms/frmSession.h"
#include "forms/frmSessionExecution.h"
#include "forms/knBatchExecution.h"
#include "forms/knRegistry.h"
#include "platform/knPrompter.h"
#include "forms/dlgRunDialogs.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"
#include "ui/frmProgress.h"
#include "ui/knRunDialogWidgets.h"
#include "ui/frmSessionWidget.h"

namespace {

// The thread count is set outside the try, and the settings are read one after another inside it.
// A KnException halfway therefore keeps what was read so far and leaves the later fields as
// frmSessionPreferences initialises them.
frmSessionPreferences ReadPreferences(int threads) {
  frmSessionPreferences prefs;
  prefs.numThreads = threads;
  try {
    knRegistry& registry = knGetShellContext().Settings();
    prefs.finalSelectedModelDefault = registry.GetFSMDefault();
    // The AAPC ranges a new session starts with (the defaults of the AAPC
    // ranges dialog).
    prefs.aapcFullRange = registry.GetSingleOutputDisplayOptionBool(OutputDisplayOptions::OO_AAPC_FULL_RANGE);
    // A missing option comes back as a marker value, not as a raise. It must be filtered out here,
    // or the marker itself would be stored as a set of range bits.
    const int32_t bits = registry.GetSingleOutputDisplayOptionInt(OutputDisplayOptions::OO_AAPC_END_RANGES);
    if (bits != static_cast<int32_t>(knRegistry::kOptionMissing)) prefs.aapcEndRangeBits = bits;
    KnString lastObs;
    if (registry.GetOutputDisplayOptionString(OutputDisplayOptions::OS_AAPC_END_RANGES, lastObs))
      prefs.aapcLastObs = lastObs.GetCString();
  } catch (KnException&) {
    // The defaults of a new preferences file.
  }
  return prefs;
}

// The dialogs as widgets; during a batch the prompter's answers (the batch's
// prompter asks nobody).
class BatchAwareDialogs : public frmRunDialogs {
 public:
  explicit BatchAwareDialogs(knPrompter& prompter) : silent_(prompter) {}
  void SetParent(QWidget* parent) { widgets_.SetParent(parent); }
  void Warning(const std::string& text, int32_t kind) override { Pick().Warning(text, kind); }
  bool LinearAAPCWarning(const dlgLinearAAPCWarning& d) override { return Pick().LinearAAPCWarning(d); }
  bool EmpQJumpWarning(const dlgEmpQJumpWarning& d) override { return Pick().EmpQJumpWarning(d); }
  void EmpQFSMNag(dlgEmpQFSMNag& d) override { Pick().EmpQFSMNag(d); }
  bool NagWarning(int32_t s, const std::string& caption, const std::string& text) override {
    return Pick().NagWarning(s, caption, text);
  }
  bool NumberOfObservations(dlgNumberOfObservations& d) override { return Pick().NumberOfObservations(d); }
  void CohortDataError(const dlgCohortDataError& d) override { Pick().CohortDataError(d); }
  bool CohortErrorList(const frmCohortErrorList& l) override { return Pick().CohortErrorList(l); }

 private:
  // Picked anew on every call, because one host can live through the start and the end of a batch.
  frmRunDialogs& Pick() {
    if (IsMultiSessionExecuteInProgress()) return silent_;
    return widgets_;
  }
  frmPrompterRunDialogs silent_;
  knQtRunDialogs widgets_;
};

}  // namespace

knSessionHost::knSessionHost(const std::string& path, knPrompter& prompter, int threads,
                             const std::function<void(frmSession&)>& prepare)
    : prompter_(prompter), path_(path), form_(std::make_unique<frmSession>(prompter)),
      dialogs_(std::make_unique<BatchAwareDialogs>(prompter)),
      prefs_(std::make_unique<frmRegistryRunPreferences>()) {
  if (prepare) prepare(*form_);
  bool opened = false;
  if (KnFileName(path.c_str()).HasExtension("ini")) {
    // An INI dictionary gives its columns' roles itself: read as the runner
    // reads it, then shown as a session of the window.
    knRunInputCopy copy;
    const std::unique_ptr<knSession> session = knSessionRun::LoadSession(path, copy, "frmSession");
    copy.Prepare(*session);  // a workbook stays the input; the window makes its own copy
    // A session made now: the window reads its role slots as a current file's.
    session->SetString(knSession::SV_FILE_VERSION, FILE_VERSION);
    session->SetString(knSession::SV_PROGRAM_VERSION, PROGRAM_VERSION);
    // The SetupSession overload for a ready session takes only a thread count, so the other
    // preferences are written into the session beforehand. The path overload below takes them
    // directly.
    frmSession::ApplyPreferences(ReadPreferences(threads), *session);
    opened = form_->SetupSession(*session, threads, path);
  } else {
    opened = form_->SetupSession(path, ReadPreferences(threads));
  }
  Opened(opened);
}

knSessionHost::knSessionHost(const knSession& session, const std::string& fromFile, knPrompter& prompter,
                             int threads)
    : prompter_(prompter), path_(fromFile), form_(std::make_unique<frmSession>(prompter)),
      dialogs_(std::make_unique<BatchAwareDialogs>(prompter)),
      prefs_(std::make_unique<frmRegistryRunPreferences>()) {
  Opened(form_->SetupSession(session, threads, fromFile));
}

// Raises when the form did not open, before any rules exist. The callbacks set here capture this
// and are kept by the form and the rules, both owned by the host.
void knSessionHost::Opened(bool opened) {
  if (!opened || !form_->GetSessionCanOpen())
    KnException::Generate(("The session window could not open " + path_ + ".").c_str(), "frmSession");
  // The frame's "*" and title-bar Save follow the window's changes.
  form_->markFrameTitle = [this](bool unsaved) { NotifySavedState(unsaved); };
  form_->Shown();
  // execution_ is declared after form_, dialogs_ and prefs_, so it is destroyed before the objects
  // it is given here.
  execution_ = std::make_unique<frmSessionExecution>(*form_, prompter_, *dialogs_, *prefs_);
  execution_->SetRunStarter([this](const frmRunRequest& request) { return StartRun(request); });
  // What a silent run changed without asking is said on standard error.
  execution_->SetNoticeLog([this](const std::string& text) { KnTerminalError("Trendknot: " + path_ + ": " + text + "\n"); });
  // The title is worked out at each call: the source function wins, then the fixed window text,
  // then GetTitle when that text is empty.
  execution_->SetFrameHooks({[this] {
                               if (windowTextSource_) return windowTextSource_();
                               return windowText_.empty() ? GetTitle() : windowText_;
                             },
                             {}, {}, {}});
}

// Run windows go first, since their handlers use execution_ and other members of the host. Entries
// of windows already closed are null, and deleting null does nothing.
knSessionHost::~knSessionHost() {
  for (const QPointer<frmProgress>& run : runs_) delete run.data();
  // The window refers to the form, which goes with the host.
  delete widget_.data();
  // Outputs nobody took are deleted.
  for (const std::string& output : outputs_) KnTemporaryFile owner{KnString(output.c_str())};
}

frmSessionWidget* knSessionHost::CreateWindow(QWidget* parent) {
  widget_ = new frmSessionWidget(*form_, parent);
  // The cast holds because both constructors make dialogs_ a BatchAwareDialogs. Until this call
  // the question dialogs have no parent.
  static_cast<BatchAwareDialogs&>(*dialogs_).SetParent(widget_);
  return widget_;
}

knSession* knSessionHost::GetSession() { return &form_->GetSession(); }

void knSessionHost::SessionChanged() {
  // Options changed from the frame (the session preferences) show in the window.
  form_->UpdateControls(false);
  form_->SomethingChanged();
}

std::string knSessionHost::GetTitle() const {
  return form_->GetSessionFilename().empty() ? form_->GetDataFileName() : form_->GetSessionFilename();
}

bool knSessionHost::NeedsToSave() const { return form_->GetNeedsToBeSaved(); }

void knSessionHost::CommitEdits() {
  if (widget_) widget_->CommitEdit();
}

bool knSessionHost::CloseAttempt() {
  // A batch asks nothing; it closes a session once its runs have ended.
  if (IsMultiSessionExecuteInProgress()) return execution_->GetOpenRunWindows() == 0;
  return execution_->CloseAttempt();
}

// The rules work on the form model and know nothing of the widget, so the window is refreshed
// afterwards whether or not the save went through.
bool knSessionHost::Save() {
  const bool saved = execution_->Save();
  if (widget_) widget_->Refresh();
  return saved;
}

bool knSessionHost::SaveAs() {
  const bool saved = execution_->SaveAs();
  if (widget_) widget_->Refresh();
  return saved;
}

// The second argument is ignored, in line with CanExport, which returns false.
bool knSessionHost::SaveAsSilent(const std::string& path, bool) { return execution_->SaveAsSilent(path); }

bool knSessionHost::Execute(bool silent) {
  const bool started = execution_->Execute(silent);
  if (widget_) widget_->Refresh();
  return started;
}

// Whether a run began is told from the run number: 3 before and 4 after gives true, 3 and 3 gives
// false.
bool knSessionHost::Verify() {
  const int32_t runs = execution_->GetRunNumber();
  execution_->Verify();
  if (widget_) widget_->Refresh();
  return execution_->GetRunNumber() > runs;
}

bool knSessionHost::ImportDataFile() { return ImportDataFileFrom({}); }

bool knSessionHost::ImportDataFileFrom(const std::string& file) {
  // The session's present core count is passed on, so an import keeps it while the other
  // preferences are read afresh.
  const bool opened = form_->ImportDataFileWithWizard(ReadPreferences(form_->GetSession().GetNumCores()), file);
  if (widget_) widget_->Refresh();
  // True means unsaved, as in the markFrameTitle callback.
  if (opened) NotifySavedState(true);
  return opened;
}

// All handlers are set before StartJob, so none is missing when the job begins to report. The
// result is false only when showing the window or starting the job raises a KnException.
bool knSessionHost::StartRun(const frmRunRequest& request) {
  auto* run = new frmProgress(prompter_, request.suppressWarnings, widget_);
  // With this flag the run gets a window of its own although widget_ is its parent; the parent
  // still deletes it if the widget goes first.
  run->setWindowFlag(Qt::Window);
  // The window frees itself on closing, which turns its QPointer in runs_ to null. Code that walks
  // runs_ has to test each entry.
  run->setAttribute(Qt::WA_DeleteOnClose);
  run->SetVerifyData(request.verifyFirst);
  // Read once at the start: the window keeps this setting even if the batch ends before the run
  // does.
  run->SetCloseWhenEnded(IsMultiSessionExecuteInProgress());
  run->SetErrorListDialog([this](const frmCohortErrorList& list) { return dialogs_->CohortErrorList(list); });
  run->SetNagQuestion([this](const std::string& caption, const std::string& text) {
    // Asked only while notice switch 4 (Many Cohorts) is on.
    if (!prefs_->GetNagOption(knRunJob::kNagManyCohorts)) return true;
    if (IsMultiSessionExecuteInProgress()) return true;
    return ShowNagWarning(knGetShellContext(), caption, text, knRunJob::kNagManyCohorts, true);
  });
  run->SetSessionFileName(request.sessionFileName);
  const std::string label = request.sessionLabel.empty() ? GetTitle() : request.sessionLabel;
  // A label such as "/data/a.txt" gives "a.txt" as the short name, while the full label is passed
  // beside it.
  run->SetSessionRunInfo(QFileInfo(QString::fromStdString(label)).fileName().toStdString(), label,
                         request.runNumber);
  // Clearing the flag keeps an earlier run's failure from showing again once this output has been
  // taken.
  run->SetOutputHandler([this](const std::string& output, const std::string&) {
    outputs_.push_back(output);
    lastRunFailed_ = false;
  });
  // The outcome is copied into the host because the window and its job are gone after closing,
  // while GetRunState must still report the failure. A window without a job records nothing.
  run->SetClosedHandler([this, run] {
    execution_->ProgressCompleted();
    knRunJob* job = run->GetJob();
    if (job != nullptr && job->GetOutcome() != knRunJob::Outcome::Succeeded) {
      lastRunFailed_ = true;
      runError_ = job->GetOutcome() == knRunJob::Outcome::Cancelled ? "Job Cancelled by User!" : "Job Terminated!";
      // A cancelled job without an exception gives just "Job Cancelled by User!"; another failure
      // with the message "x" gives "Job Terminated! x".
      if (job->GetException() != nullptr) runError_ += std::string(" ") + job->GetException()->GetErrorMessage();
    }
  });
  if (widget_ != nullptr) {
    // Centred on the session's frame.
    const QRect frame = widget_->window()->frameGeometry();
    run->move(frame.center() - QPoint(frmProgress::kWidth / 2, frmProgress::kMinHeight / 2));
  }
  try {
    run->show();
    run->StartJob(*request.session);
  } catch (KnException& e) {
    // The window has not been entered in runs_ yet, so it is deleted directly and leaves no entry
    // behind.
    delete run;
    prompter_.Message(e.GetErrorMessage(), "Trendknot", knButtons::Ok, knIcon::Error);
    return false;
  }
  runs_.push_back(run);
  return true;
}

std::vector<frmProgress*> knSessionHost::GetRunWindows() const {
  std::vector<frmProgress*> open;
  for (const QPointer<frmProgress>& run : runs_)
    if (run) open.push_back(run.data());
  return open;
}

// The order of the tests sets the priority. With one output waiting and a second run still going
// the state is Running; then Finished until the outputs are taken; only then does a failure show,
// first from windows still open, then from closed ones.
knRunState knSessionHost::GetRunState() const {
  for (const QPointer<frmProgress>& run : runs_)
    if (run && !run->IsCompleted()) return knRunState::Running;
  if (!outputs_.empty()) return knRunState::Finished;
  for (const QPointer<frmProgress>& run : runs_)
    if (run && run->GetJob() != nullptr && run->GetJob()->GetOutcome() != knRunJob::Outcome::Succeeded)
      return knRunState::Failed;
  return lastRunFailed_ ? knRunState::Failed : knRunState::None;
}

// Outputs leave in the order they arrived, and an empty string means none is waiting. Once removed
// from the queue, the file is the caller's, as the destructor deletes only those still listed.
std::string knSessionHost::TakeRunOutput() {
  if (outputs_.empty()) return {};
  std::string output = outputs_.front();
  outputs_.pop_front();
  return output;
}
