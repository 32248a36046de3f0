/*
 * Holds the values of the Options dialog between opening and saving. The constructor loads them
 * from the registry, the setters and Browse change only the copies here, and OnSaveClick checks
 * the folder before it stores anything. The button for the notices is the exception: it writes to
 * the registry at once.
 */
#include "forms/knPreferencesModel.h"

#include <filesystem>
#include <system_error>

#include "core/KnCallpath.h"
#include "core/KnString.h"
#include "forms/knHelp.h"
#include "forms/knRegistry.h"
#include "platform/knPrompter.h"
#include "session/knNameTables.h"

namespace {

constexpr int32_t kHelpPreferences = 22;

}  // namespace

std::string knPreferencesModel::CleanFolder(const std::string& folder) {
  const size_t first = folder.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = folder.find_last_not_of(" \t\r\n");
  std::string text = folder.substr(first, last - first + 1);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

knPreferencesModel::knPreferencesModel(knRegistry& registry, int32_t hardwareThreads)
    : registry_(registry), hardwareThreads_(hardwareThreads < 1 ? 1 : hardwareThreads) {
  splash_ = registry_.GetNagOption(NAG_SPLASHSCREEN);
  KnString folder;
  registry_.GetUserDataPath(folder);
  // The stored folder is cleaned on loading too, so "/data/ " shows as "/data"; a lone "/" is
  // kept.
  folder_ = CleanFolder(folder.GetCString());
  const int32_t stored = registry_.GetNumThreads();
  // 9999 (not set), a count below 1 or above the machine's: the largest entry.
  threadIndex_ = stored >= 1 && stored <= hardwareThreads_ ? stored - 1 : hardwareThreads_ - 1;
}

std::vector<std::string> knPreferencesModel::ThreadEntries() const {
  std::vector<std::string> entries;
  for (int32_t n = 1; n <= hardwareThreads_; ++n) entries.push_back(std::to_string(n));
  return entries;
}

// An index outside the list, such as the -1 of an empty selection, is ignored and the former
// choice stays.
void knPreferencesModel::SetThreadIndex(int32_t index) {
  if (index >= 0 && index < hardwareThreads_) threadIndex_ = index;
}

void knPreferencesModel::OnBrowseClick(knPrompter& prompter) {
  const auto chosen = prompter.ChooseFolder("Default data directory", folder_);
  if (chosen) folder_ = CleanFolder(*chosen);
}

void knPreferencesModel::OnTurnOnAllWarningsClick(knPrompter& prompter) {
  for (int32_t i = 0; i < 11; ++i) registry_.SetNagOption(i, true);
  prompter.Message("All Trendknot warning messages have been turned on.", "Alert", knButtons::Ok,
                   knIcon::Information);
  // The loop has also turned the splash screen on, so its switch is set again from the dialog's
  // value.
  registry_.SetNagOption(NAG_SPLASHSCREEN, splash_);
}

bool knPreferencesModel::OnSaveClick(knPrompter& prompter) {
  return KnWithCallpath("OnOkClick()", "frmPreferences", [&] {
    folder_ = CleanFolder(folder_);
    // The check must come before the three setters: a refused folder then leaves all stored values
    // as they were.
    if (!knRegistry::PrepareDataFolder(folder_, knRegistry::GetUserDataFolder().GetCString())) {
      prompter.Message("The data directory does not exist.", "Error", knButtons::Ok, knIcon::Error);
      return false;
    }
    registry_.SetUserDataPath(KnString(folder_.c_str()));
    registry_.SetNagOption(NAG_SPLASHSCREEN, splash_);
    registry_.SetNumThreads(GetNumThreads());
    return true;
  });
}

void knPreferencesModel::OnHelpClick(const knShellContext& context) const { LoadHelpPage(context, kHelpPreferences); }
