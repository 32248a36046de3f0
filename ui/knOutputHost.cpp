#include "ui/knOutputHost.h"

#include "core/knProgressTracker.h"
#include "results/knCalcHandler.h"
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

bool knOutputHost::SaveAsSilent(const std::string& path, bool) { return saver_->SaveAsSilent(path); }

knSession* knOutputHost::GetSession() { return handler_->GetSession(); }
