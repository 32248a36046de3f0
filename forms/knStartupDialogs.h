#pragma once
// The dialogs the program shows when it starts, outside a batch: the splash
// screen (switch 3), the "Default System Font" notice (switch 6, when the
// desktop resolved the program's font to another family), the tips (switch
// 9), then, by the times-run counter before this start, the welcome dialog
// (counter 0..3) or what's new (counter 4 and above, switch 7; its
// do-not-show box stores switch 7). The update check answers later: a major
// update newer than "Version to Update" opens the update dialog and sets the
// update-available mark.
//
// ChooseStartupDialogs decides; knStartupDialogs shows through a presenter
// (the widgets in the program, a recorder in tests).
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>

#include "forms/knNotices.h"
#include "forms/knUpdateCheck.h"

class knShellSettings;

enum class knWelcomeKind { None, Welcome, NewFeatures };

struct knStartupChoice {
  bool splash = false;
  bool defaultFontNotice = false;
  bool tips = false;
  knWelcomeKind welcome = knWelcomeKind::None;
  bool operator==(const knStartupChoice&) const = default;
};

struct knStartupState {
  bool batch = false;
  int timesRun = 0;  // "Welcome To Trendknot Shown#" before this start
  bool splashSwitch = true;
  bool defaultFontSwitch = true;
  bool newFeaturesSwitch = true;
  bool tipsSwitch = true;
  // The family the desktop resolved the program's font (kProgramFontFamily) to.
  std::string resolvedFontFamily = kProgramFontFamily;
};

knStartupChoice ChooseStartupDialogs(const knStartupState& state);
// The update dialog at start: not in a batch, a major update newer than
// versionToUpdate.
bool ChooseUpdateDialog(bool batch, const knUpdateInfo& info, int32_t versionToUpdate);

class knStartupPresenter {
 public:
  virtual ~knStartupPresenter() = default;
  // Each shows its dialog modally and returns when it closed.
  virtual void ShowSplash() = 0;
  virtual void ShowDefaultFontNotice(const std::string& caption, const std::string& message) = 0;
  virtual void ShowTips() = 0;
  virtual void ShowWelcome() = 0;
  // True when the do-not-show box was ticked.
  virtual bool ShowNewFeatures() = 0;
  virtual void ShowUpdate(const knUpdateInfo& info) = 0;
};

class knStartupDialogs {
 public:
  knStartupDialogs(knShellSettings& settings, knStartupPresenter& presenter)
      : settings_(settings), presenter_(presenter) {}
  // Splash, font notice and tips by the switches (OnProgramStart).
  void OnProgramStart(bool batch, const std::string& resolvedFontFamily);
  // Welcome or what's new by the counter before this start; what's new
  // stores switch 7 as on exactly when its box was left unticked.
  void Welcome(bool batch, int timesRun);
  // Whether Welcome shows a dialog.
  bool WelcomeDue(bool batch, int timesRun) const;
  // The update check's answer; true when the update dialog was shown.
  bool OnUpdateAnswer(bool batch, const knUpdateInfo& info, int32_t versionToUpdate);

 private:
  knShellSettings& settings_;
  knStartupPresenter& presenter_;
};
