#pragma once
// knOptionsPanelModel: the Options page of a frame's File panel: the splash
// screen switch, the default data folder, the maximum number of threads and
// the final-selected-model default, saved to the preferences; the button
// that turns every notice back on; and the question when the page closes
// with changes not saved. Any edit sets the changed flag, which only a save
// clears (ticking and unticking a box still counts as a change).
//
// Ownership: borrows the settings, the prompter and the main controller.
// Thread safety: user-interface thread.

#include <string>
#include <vector>

class knMainController;
class knPrompter;
class knShellSettings;

class knOptionsPanelModel {
 public:
  static constexpr int kNumNagOptions = 11;

  // hardwareThreads: the entries of the thread list (at least 1).
  knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController& main, int hardwareThreads);

  // Reads the stored values (OnOptionsClick); clears the changed flag.
  void Load();

  bool GetSplashScreen() const { return splash_; }
  const std::string& GetDataFolder() const { return folder_; }
  // The entries "1" .. hardware threads and the selected one (0-based).
  const std::vector<std::string>& GetThreadEntries() const { return threadEntries_; }
  int GetThreadSelection() const { return threadSelection_; }
  bool GetFSMDefault() const { return fsm_; }
  bool HasChanged() const { return changed_; }

  void SetSplashScreen(bool on);
  void SetDataFolder(const std::string& folder);
  void SetThreadSelection(int index);
  void SetFSMDefault(bool on);

  // "Turn on all Trendknot warning messages".
  void TurnOnAllWarnings();
  // Save: false (and the page stays) when the folder does not exist.
  bool Save();
  // Close: true when the page may close (no changes, or the user agrees to
  // lose them).
  bool Close();

 private:
  knShellSettings& settings_;
  knPrompter& prompter_;
  knMainController& main_;
  std::vector<std::string> threadEntries_;
  bool splash_ = false;
  std::string folder_;
  int threadSelection_ = 0;
  bool fsm_ = false;
  bool changed_ = false;
};
