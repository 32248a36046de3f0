#include "ui/knOutputHost.h"

#include <QTabWidget>

#include "core/knProgressTracker.h"
#include "forms/knDebugLog.h"
#include "results/knCalcHandler.h"
#include "ui/knExportDialog.h"
#include "ui/knOutputWindow.h"

knOutputHost::knOutputHost(const std::string& path, bool fromRun, knPrompter& prompter)
    : runFile_(fromRun ? KnTemporaryFile(KnString(path.c_str())) : KnTemporaryFile(KnString(""))),
      handler_(std::make_unique<knCalcHandler>(path.c_str(), nullptr)), prompter_(prompter), windowText_(path) {
  saver_ = std::make_unique<knOutputSaver>(
      *handler_, prompter,
      [](const std::function<void(knProgressTracker*)>& work) {
        knProgressTracker tracker;
        work(&tracker);
        return !tracker.GetIsCancelled();
      },
      fromRun);
}

knOutputHost::~knOutputHost() { delete window_.data(); }

knOutputWindow* knOutputHost::CreateWindow(const knCohortDisplayFilter& filter, QWidget* parent) {
  delete window_.data();
  window_ = new knOutputWindow(*handler_, filter, parent);
  window_->SetPrompter(&prompter_);
  return window_;
}

namespace {

int CurrentTab(const knOutputWindow* window) {
  return window != nullptr && window->GetTabs() != nullptr ? window->GetTabs()->currentIndex() : 0;
}

}  // namespace

bool knOutputHost::SaveAsSilent(const std::string& path, bool exportToo) {
  if (!saver_->SaveAsSilent(path)) return false;
  if (exportToo) {
    std::string error;
    if (!ExportSilent(*handler_, saver_->GetOutputFileName(), CurrentTab(window_), error)) GoogleTestException(error);
  }
  return true;
}

bool knOutputHost::Export(bool bGraphDisplayed) {
  return RunExportDialog(window_, *handler_, prompter_, saver_->GetOutputFileName(), saver_->IsTemporaryFile(),
                         CurrentTab(window_), bGraphDisplayed);
}

knSession* knOutputHost::GetSession() { return handler_->GetSession(); }
