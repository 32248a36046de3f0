#include "forms/knOptionsPanelModel.h"

#include <algorithm>
#include <filesystem>

#include "core/KnText.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knShellSettings.h"
#include "platform/knPrompter.h"
#include "session/knNameTables.h"

namespace {

}  // namespace

knOptionsPanelModel::knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController& main,
                                         int hardwareThreads)
    : settings_(settings), prompter_(prompter), main_(main) {
  for (int i = 1; i <= std::max(1, hardwareThreads); ++i) threadEntries_.push_back(std::to_string(i));
}

void knOptionsPanelModel::Load() {
  splash_ = settings_.GetNagOption(NAG_SPLASHSCREEN);
  folder_ = KnTrim(settings_.GetDefaultDataDirectory());
  // The stored count, or the largest entry when it is not set (9999), not
  // positive or beyond the list.
  const int stored = main_.GetNumThreads();
  const int n = static_cast<int>(threadEntries_.size());
  threadSelection_ = stored >= 1 && stored <= n ? stored - 1 : n - 1;
  fsm_ = settings_.GetFSMDefault();
  changed_ = false;
}

void knOptionsPanelModel::SetSplashScreen(bool on) {
  splash_ = on;
  changed_ = true;
}

void knOptionsPanelModel::SetDataFolder(const std::string& folder) {
  folder_ = folder;
  changed_ = true;
}

void knOptionsPanelModel::SetThreadSelection(int index) {
  threadSelection_ = std::clamp(index, 0, static_cast<int>(threadEntries_.size()) - 1);
  changed_ = true;
}

void knOptionsPanelModel::SetFSMDefault(bool on) {
  fsm_ = on;
  changed_ = true;
}

void knOptionsPanelModel::TurnOnAllWarnings() {
  for (int i = 0; i < kNumNagOptions; ++i) settings_.SetNagOption(i, true);
  prompter_.Message("All Trendknot warning messages have been turned on.", "Alert", knButtons::Ok,
                    knIcon::Information);
  settings_.SetNagOption(NAG_SPLASHSCREEN, splash_);
}

bool knOptionsPanelModel::Save() {
  // Paths keep their "/" on Linux; a trailing one is dropped.
  std::string folder = KnTrim(folder_);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!knRegistry::PrepareDataFolder(folder, settings_.GetStandardDataDirectory())) {
    prompter_.Message("The data directory does not exist.", "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  folder_ = folder;
  settings_.SetDefaultDataDirectory(folder);
  settings_.SetNagOption(NAG_SPLASHSCREEN, splash_);
  const int threads = threadSelection_ + 1;
  settings_.SetNumberOfThreads(threads);
  settings_.SetFSMDefault(fsm_);
  main_.SetNumThreads(threads);
  prompter_.Message("Options Saved", "", knButtons::Ok, knIcon::Information);
  changed_ = false;
  return true;
}

bool knOptionsPanelModel::Close() {
  if (!changed_) return true;
  return prompter_.AskYesNo("Options have been changed, do you want to close without saving?", "Warning!", "Yes",
                            "Do Not Close", knIcon::Warning) == knAnswer::Yes;
}
