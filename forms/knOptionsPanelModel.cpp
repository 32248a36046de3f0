/*
 * Keeps a working copy of the user's options between the stored settings and a view: Load fills
 * it, the setters change only the copy, and Save checks the folder and writes the values back.
 * Whether main_ is null tells the two views apart, and decides where the thread count comes from
 * and what Save does beyond StoreValues. The model made with a controller does not load itself, so
 * Load has to run before its values reflect the settings.
 */
#include "forms/knOptionsPanelModel.h"

#include <algorithm>

#include "core/KnCallpath.h"
#include "core/KnText.h"
#include "forms/knHelp.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knShellSettings.h"
#include "platform/knPrompter.h"
#include "session/knNameTables.h"

namespace {

constexpr int kHelpPreferences = 22;

}  // namespace

// Trimming comes first, so that blanks after a trailing "/" do not hide it. The loop stops at one
// character to keep the root folder: "/data//" becomes "/data", but "//" becomes "/".
std::string knOptionsPanelModel::CleanFolder(const std::string& folder) {
  // Paths keep their "/" on Linux; a trailing one is dropped.
  std::string text = KnTrim(folder);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

knOptionsPanelModel::knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController* main,
                                         int hardwareThreads)
    : settings_(settings), prompter_(prompter), main_(main) {
  // At least one entry is made even for a count of 0 or less, which keeps the index arithmetic in
  // Load and the clamp in SetThreadSelection valid.
  for (int i = 1; i <= std::max(1, hardwareThreads); ++i) threadEntries_.push_back(std::to_string(i));
}

knOptionsPanelModel::knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController& main,
                                         int hardwareThreads)
    : knOptionsPanelModel(settings, prompter, &main, hardwareThreads) {}

knOptionsPanelModel::knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, int hardwareThreads)
    : knOptionsPanelModel(settings, prompter, nullptr, hardwareThreads) {
  // The delegated constructor has filled the thread list by now; Load needs its size to choose the
  // selection.
  Load();
}

void knOptionsPanelModel::Load() {
  splash_ = settings_.GetNagOption(NAG_SPLASHSCREEN);
  const std::string folder = settings_.GetDefaultDataDirectory();
  folder_ = main_ != nullptr ? KnTrim(folder) : CleanFolder(folder);
  // The stored count, or the largest entry when it is not set (9999), not
  // positive or beyond the list.
  const int stored = main_ != nullptr ? main_->GetNumThreads() : settings_.GetNumberOfThreads();
  const int n = static_cast<int>(threadEntries_.size());
  // Turns a count into a 0-based index: with 8 entries, a stored 4 selects index 3, and a stored 0
  // or 12 selects index 7.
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
  // An index outside the list moves to the nearest end, so -1 selects the first entry.
  threadSelection_ = std::clamp(index, 0, static_cast<int>(threadEntries_.size()) - 1);
  changed_ = true;
}

void knOptionsPanelModel::SetFSMDefault(bool on) {
  fsm_ = on;
  changed_ = true;
}

void knOptionsPanelModel::OnBrowseClick() {
  const auto chosen = prompter_.ChooseFolder("Default data directory", folder_);
  // A cancelled dialog leaves the folder and the changed flag as they were; choosing the same
  // folder again still counts as a change.
  if (chosen) SetDataFolder(CleanFolder(*chosen));
}

void knOptionsPanelModel::TurnOnAllWarnings() {
  // Writes straight to the settings, so closing without saving does not undo it.
  for (int i = 0; i < kNumNagOptions; ++i) settings_.SetNagOption(i, true);
  prompter_.Message("All Trendknot warning messages have been turned on.", "Alert", knButtons::Ok,
                    knIcon::Information);
  // Comes after the loop so that the box has the last word on the splash switch. This also stores
  // an edit of that box which has not been saved yet.
  settings_.SetNagOption(NAG_SPLASHSCREEN, splash_);
}

bool knOptionsPanelModel::StoreValues() {
  const std::string folder = CleanFolder(folder_);
  // The check precedes every setter, so a refused folder leaves the stored values untouched and
  // folder_ as the user entered it.
  if (!knRegistry::PrepareDataFolder(folder, settings_.GetStandardDataDirectory())) {
    prompter_.Message("The data directory does not exist.", "Error", knButtons::Ok, knIcon::Error);
    return false;
  }
  folder_ = folder;
  settings_.SetDefaultDataDirectory(folder);
  settings_.SetNagOption(NAG_SPLASHSCREEN, splash_);
  settings_.SetNumberOfThreads(GetNumThreads());
  return true;
}

bool knOptionsPanelModel::Save() {
  // The dialog's save ends with StoreValues; the final-selected-model default is not written and
  // the changed flag keeps its state.
  if (main_ == nullptr) return KnWithCallpath("OnOkClick()", "frmPreferences", [&] { return StoreValues(); });
  if (!StoreValues()) return false;
  settings_.SetFSMDefault(fsm_);
  main_->SetNumThreads(GetNumThreads());
  prompter_.Message("Options Saved", "", knButtons::Ok, knIcon::Information);
  // Reached only after a successful store, so after a refused save Close still asks.
  changed_ = false;
  return true;
}

bool knOptionsPanelModel::Close() {
  if (!changed_) return true;
  return prompter_.AskYesNo("Options have been changed, do you want to close without saving?", "Warning!", "Yes",
                            "Do Not Close", knIcon::Warning) == knAnswer::Yes;
}

void knOptionsPanelModel::OnHelpClick(const knShellContext& context) const { LoadHelpPage(context, kHelpPreferences); }
