#pragma once
// The rules of the Options dialog (dlgPreferences): the splash screen switch,
// the default data folder, the largest number of worker threads and the
// button that turns every notice back on. Save checks the folder and stores
// the three values; Cancel stores nothing.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knRegistry;
struct knShellContext;

class knPreferencesModel {
 public:
  // hardwareThreads: the machine's thread count (at least 1 is used).
  knPreferencesModel(knRegistry& registry, int32_t hardwareThreads);

  std::string Caption() const { return "Options"; }
  bool GetSplashscreen() const { return splash_; }
  void SetSplashscreen(bool on) { splash_ = on; }
  const std::string& GetDataFolder() const { return folder_; }
  void SetDataFolder(const std::string& folder) { folder_ = folder; }
  // "1" .. the hardware thread count.
  std::vector<std::string> ThreadEntries() const;
  int32_t GetThreadIndex() const { return threadIndex_; }
  void SetThreadIndex(int32_t index);
  int32_t GetNumThreads() const { return threadIndex_ + 1; }

  // "&Browse": the folder dialog, starting at the current folder.
  void OnBrowseClick(knPrompter& prompter);
  // All 11 notices on, the "Alert", then the splash switch from its box.
  void OnTurnOnAllWarningsClick(knPrompter& prompter);
  // True when the values were stored (the dialog then ends with OK); a
  // folder that does not exist is refused with "The data directory does not
  // exist.".
  bool OnSaveClick(knPrompter& prompter);
  void OnHelpClick(const knShellContext& context) const;

  // The folder as stored: blanks at both ends and trailing "/" removed.
  static std::string CleanFolder(const std::string& folder);

 private:
  knRegistry& registry_;
  int32_t hardwareThreads_;
  bool splash_;
  std::string folder_;
  int32_t threadIndex_ = 0;
};
