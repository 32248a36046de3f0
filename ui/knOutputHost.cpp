/*
 * Holds one output with its calc handler, its saver and at most one window, and takes it through
 * loading, saving, exporting and closing. For a large opened file PrepareCohorts is called first
 * to read the tree input in a job window; CreateWindow then hands that input to the new window.
 * The saver calls back here to run its work and to report the new name. Saving and exporting also
 * work while there is no window.
 */
#include "ui/knOutputHost.h"

#include <QTabWidget>

#include <exception>

#include "core/KnException.h"
#include "core/knProgressTracker.h"
#include "forms/knBatchExecution.h"
#include "forms/knCohortTreeSource.h"
#include "forms/knDebugLog.h"
#include "results/knCalcHandler.h"
#include "ui/frmDisplayMessage.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputWindow.h"

namespace {

// Windows opened on a run's output so far (they are numbered by it).
int gNumOutputWindows = 0;

}  // namespace

// With fromRun the path also goes to the temporary file object, and the title takes the next
// number: the third run's output is "Trendknot Output - 3". An opened file is titled by its path
// and uses up no number.
knOutputHost::knOutputHost(const std::string& path, bool fromRun, knPrompter& prompter)
    : runFile_(fromRun ? KnTemporaryFile(KnString(path.c_str())) : KnTemporaryFile(KnString(""))),
      handler_(std::make_unique<knCalcHandler>(path.c_str(), nullptr)),
      prompter_(prompter),
      outputTitle_(fromRun ? "Trendknot Output - " + std::to_string(++gNumOutputWindows) : path),
      fromRun_(fromRun) {
  // The close question names the window by its title.
  windowText_ = outputTitle_;
  saver_ = std::make_unique<knOutputSaver>(
      *handler_, prompter,
      [this](const std::function<void(knProgressTracker*)>& work) {
        if (IsMultiSessionExecuteInProgress()) {
          // A batch saves without a window.
          knProgressTracker tracker;
          // Runs directly on the calling thread; the result is false only if the work was
          // cancelled through the tracker.
          work(&tracker);
          return !tracker.GetIsCancelled();
        }
        return frmDisplayMessage::RunModal(frmDisplayMessage::Job::Save, &prompter_, window_.data(), work);
      },
      fromRun);
  // Once saved the window stands for the saved file.
  saver_->SetOnSaved([this](const std::string& name) {
    // Both texts are set: outputTitle_ names windows created later, windowText_ is used in the
    // close question.
    outputTitle_ = name;
    windowText_ = name;
    if (window_) window_->setWindowTitle(QString::fromStdString(name));
  });
}

// The window refers to the handler, so it is deleted here, before the members are destroyed.
knOutputHost::~knOutputHost() { delete window_.data(); }

bool knOutputHost::PrepareCohorts(QWidget* parent) {
  const knCombos& combos = handler_->GetCombos();
  // True without any work: CreateWindow then lets the window build its own tree input.
  if (fromRun_ || !knOutputSaver::UsesJob(combos.GetNumCombinations(), combos.GetNumComparisons())) return true;
  knCohortTreeInput input;
  // A record that cannot be read ends the job; its error goes to the caller,
  // which names the file (the job window would show it without).
  std::exception_ptr failure;
  const bool read = frmDisplayMessage::RunModal(frmDisplayMessage::Job::Load, &prompter_, parent,
                                                [&](knProgressTracker* tracker) {
                                                  try {
                                                    input = knMakeCohortTreeInput(*handler_, false, tracker);
                                                  } catch (const KnException&) {
                                                    failure = std::current_exception();
                                                  }
                                                });
  // Tested before read, so a failed record is reported as an error and not taken for a cancelled
  // job.
  if (failure) std::rethrow_exception(failure);
  if (!read) return false;
  treeInput_ = std::move(input);
  prepared_ = true;
  return true;
}

knOutputWindow* knOutputHost::CreateWindow(const knCohortDisplayFilter& filter, QWidget* parent) {
  // A window returned by an earlier call is gone after this.
  delete window_.data();
  if (prepared_) {
    // The prepared input is moved out and can serve one window only; clearing prepared_ sends a
    // later call down the other branch.
    window_ = new knOutputWindow(*handler_, filter, std::move(treeInput_), parent);
    prepared_ = false;
  } else {
    window_ = new knOutputWindow(*handler_, filter, parent);
  }
  window_->setWindowTitle(QString::fromStdString(outputTitle_));
  window_->SetPrompter(&prompter_);
  return window_;
}

namespace {

int CurrentTab(const knOutputWindow* window) {
  return window != nullptr && window->GetTabs() != nullptr ? window->GetTabs()->currentIndex() : 0;
}

}  // namespace

bool knOutputHost::CloseAttempt() {
  // During a batch the answer is yes without asking, as CheckToSave is then not called.
  return IsMultiSessionExecuteInProgress() || saver_->CheckToSave(windowText_);
}

bool knOutputHost::SaveAsSilent(const std::string& path, bool exportToo) {
  // Cleared first, so false with an empty text means the save itself failed, and false with a text
  // means only the exports did.
  silentSaveError_.clear();
  if (!saver_->SaveAsSilent(path)) return false;
  if (exportToo) {
    std::string error;
    if (!ExportSilent(*handler_, saver_->GetOutputFileName(), CurrentTab(window_), error)) {
      GoogleTestException(error);
      silentSaveError_ = "the output " + saver_->GetOutputFileName() + " was saved, but its exports failed: " + error;
      return false;
    }
  }
  return true;
}

bool knOutputHost::Export() {
  const knOutputGraphView* view = window_ ? window_->GetGraphView() : nullptr;
  // Null unless a graph is drawn. The pointer leads into the view's own chart, so the window must
  // outlive the export dialog.
  const knChart* shown = view && view->HasGraph() ? &view->GetChart() : nullptr;
  return RunExportDialog(window_, *handler_, prompter_, saver_->GetOutputFileName(), saver_->IsTemporaryFile(),
                         CurrentTab(window_), shown);
}

knSession* knOutputHost::GetSession() { return handler_->GetSession(); }
