#pragma once
// knOptionsPanelModel: the user's options, shown in two views: the Options
// page of a frame's File panel and the Start page's "Options" dialog
// (dlgPreferences). Both show the splash screen switch, the default data
// folder and the maximum number of threads, and have the button that turns
// every notice back on; Save checks the folder (a folder that does not
// exist is refused with "The data directory does not exist.") and stores
// the values.
//
// The File panel's page also shows the final-selected-model default, which
// its Save stores too; its Save gives the main controller the thread count
// and says "Options Saved", and the page asks before it closes with changes
// not saved. Any edit sets the changed flag, which only a save clears
// (ticking and unticking a box still counts as a change).
//
// The dialog reads the stored values when it is made and has "&Browse" and
// Help; after its Save (which ends it with OK) the frame gives the main
// controller the thread count. Cancel stores nothing.
//
// Ownership: borrows the settings, the prompter and the main controller.
// Thread safety: user-interface thread.

#include <string>
#include <vector>

class knMainController;
class knPrompter;
class knShellSettings;
struct knShellContext;

class knOptionsPanelModel {
 public:
  static constexpr int kNumNagOptions = 11;

  // The File panel's page. hardwareThreads: the entries of the thread list
  // (at least 1).
  knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController& main, int hardwareThreads);
  // The "Options" dialog; reads the stored values (the stored thread count).
  knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, int hardwareThreads);

  std::string Caption() const { return "Options"; }

  // Reads the stored values (OnOptionsClick); clears the changed flag.
  void Load();

  bool GetSplashScreen() const { return splash_; }
  const std::string& GetDataFolder() const { return folder_; }
  // The entries "1" .. hardware threads and the selected one (0-based).
  const std::vector<std::string>& GetThreadEntries() const { return threadEntries_; }
  int GetThreadSelection() const { return threadSelection_; }
  int GetNumThreads() const { return threadSelection_ + 1; }
  bool GetFSMDefault() const { return fsm_; }
  bool HasChanged() const { return changed_; }

  void SetSplashScreen(bool on);
  void SetDataFolder(const std::string& folder);
  void SetThreadSelection(int index);
  void SetFSMDefault(bool on);

  // "&Browse": the folder dialog, starting at the current folder.
  void OnBrowseClick();
  // "Turn on all Trendknot warning messages": all 11 notices on, the
  // "Alert", then the splash switch from its box.
  void TurnOnAllWarnings();
  // Save: false (and the page or dialog stays) when the folder does not
  // exist.
  bool Save();
  // Close: true when the page may close (no changes, or the user agrees to
  // lose them).
  bool Close();
  // The dialog's Help.
  void OnHelpClick(const knShellContext& context) const;

  // The folder as stored: blanks at both ends and trailing "/" removed.
  static std::string CleanFolder(const std::string& folder);

 private:
  knOptionsPanelModel(knShellSettings& settings, knPrompter& prompter, knMainController* main, int hardwareThreads);
  bool StoreValues();

  knShellSettings& settings_;
  knPrompter& prompter_;
  knMainController* main_;  // null in the dialog
  std::vector<std::string> threadEntries_;
  bool splash_ = false;
  std::string folder_;
  int threadSelection_ = 0;
  bool fsm_ = false;
  bool changed_ = false;
};
