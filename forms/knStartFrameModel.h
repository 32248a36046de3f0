#pragma once
// knStartFrameModel: the rules of a document frame (frmStart) that its
// widgets bind to: the title label and its "*", the text of tab 1, the
// state of the backstage File panel's buttons, what the title-bar Save
// does, and the window arrangements of the View page.
//
// Ownership: borrows the hosted document (may be null: a start page).
// Thread safety: user-interface thread.

#include <string>
#include <vector>

#include "forms/knFrameKind.h"

class knDocumentHost;

class knStartFrameModel {
 public:
  // Tabs of SetMenuTabs.
  enum Tab { TabFile = 0, TabMain = 1, TabView = 2, TabHelp = 3, TabSampleSessions = 4 };

  knStartFrameModel(knStartType kind, int index) : kind_(kind), index_(index) {}

  // The title label a new frame shows:
  //   start page        "Trendknot Regression Program"
  //   session (1)       "Trendknot Session - " + file, "*" unless it is ".kns"
  //   output (2)        "Trendknot Output - " + file
  //   run output (3)    "Trendknot - " + session file name + " - Output " + index
  //   retrieved (4)     file + "*"
  static std::string InitialTitleLabel(knStartType kind, const std::string& file, const std::string& sessionFile,
                                       int index);
  // label with a trailing "*" when unsaved (never two), without one when not.
  static std::string TitleWithSaveMark(const std::string& label, bool unsaved);
  // "Start", "Session" or "Output".
  static std::string MainTabText(knStartType kind);

  knStartType GetKind() const { return kind_; }
  int GetIndex() const { return index_; }
  void SetKind(knStartType kind) { kind_ = kind; }

  int GetCurrentTab() const { return currentTab_; }
  // Selects a tab; choosing File remembers the tab to return to.
  void SelectTab(int tab);
  // The back arrow of the File panel.
  void LeaveFilePanel() { currentTab_ = tabBeforeFile_; }

  // Backstage File panel: Save, Save As and Print for every kind but the
  // start page; Options for every kind but an output from a file.
  bool IsFileSaveEnabled() const { return kind_ != knStartType::StartPage; }
  bool IsFileOptionsEnabled() const { return kind_ != knStartType::OutputFromFile; }
  bool IsSessionKind() const;
  bool IsOutputKind() const;

  // The title-bar Save: sessions (kinds 1, 4) and outputs (kinds 2, 3) are
  // saved by their host; the button is disabled only after a save that
  // succeeded. Returns whether it saved.
  bool TitleBarSave(knDocumentHost* host);
  bool IsTitleBarSaveEnabled() const { return titleBarSaveEnabled_; }
  void SetTitleBarSaveEnabled(bool enabled) { titleBarSaveEnabled_ = enabled; }

  // Cascade of the View page's arrangement: the k-th other frame at
  // (34 k, 34 k), this frame last at the next step.
  static std::vector<knPoint> CascadePositions(int numFrames);

 private:
  knStartType kind_;
  int index_;
  int currentTab_ = TabMain;
  int tabBeforeFile_ = TabMain;
  bool titleBarSaveEnabled_ = false;
};
