#pragma once
// knDocumentHost: what a document frame asks of the window it hosts (the
// session window of a session frame, the output window of an output frame:
// ui/knSessionHost, ui/knOutputHost).
//
// Ownership: the frame owns its host. Thread safety: user-interface thread;
// GetRunState may be polled while a run works on its own thread.

#include <functional>
#include <string>
#include <utility>

#include "forms/knFrameKind.h"

class knSession;

// The run a session host started (Execute).
enum class knRunState { None, Running, Finished, Failed };

class knDocumentHost {
 public:
  virtual ~knDocumentHost() = default;

  // Takes what the user is still typing into the hosted window (a box not
  // yet left): the frame runs it before each of its commands.
  virtual void CommitEdits() {}
  // The frame is about to close: true when the hosted window agrees (it may
  // ask about unsaved changes).
  virtual bool CloseAttempt() = 0;
  // Saves under the current name (asks for one where there is none); true
  // when saved.
  virtual bool Save() = 0;
  // Asks for a new name and saves; true when saved.
  virtual bool SaveAs() = 0;
  // Session hosts: starts a run (silent: no warnings, no error windows);
  // true when it started.
  virtual bool Execute(bool silent) = 0;
  // Session hosts: checks the session and its data; true when the user then
  // started a run.
  virtual bool Verify() { return false; }
  // Saves under path without a question; an output host exports as well
  // when exportToo. True when saved (and exported).
  virtual bool SaveAsSilent(const std::string& path, bool exportToo) = 0;
  // Why the last SaveAsSilent was false, where the host knows more than
  // that it was ("" otherwise).
  virtual std::string GetSilentSaveError() const { return {}; }
  // False for a host that saves without the exports SaveAsSilent asks for.
  virtual bool CanExport() const { return true; }
  // The path of the hosted document ("" for none).
  virtual std::string GetTitle() const = 0;
  // Unsaved changes.
  virtual bool NeedsToSave() const = 0;
  // Session hosts: the Open menu's data file import wizard; true when the
  // window opened the file it describes.
  virtual bool ImportDataFile() { return false; }
  // The same for a data file already chosen (the start page's wizard).
  virtual bool ImportDataFileFrom(const std::string& /*file*/) { return false; }
  // The session of the hosted document: the edited one of a session host,
  // the one stored in the output of an output host; null when there is none.
  virtual knSession* GetSession() { return nullptr; }
  // The session was changed from outside the window (the session
  // preferences): it needs saving.
  virtual void SessionChanged() {}

  // The frame's "*" and title-bar Save follow the document: the host calls
  // the listener with true when a change makes the document need saving,
  // with false when it was saved (SaveUnsaveTitle, SetStartTitleSaveEnabled).
  void SetSavedStateListener(std::function<void(bool needsSaving)> listener) { savedState_ = std::move(listener); }

  // The last run Execute started, and what a finished run wrote: its output
  // file (a temporary file the output frame takes over) and the reason a
  // failed run gives.
  virtual knRunState GetRunState() const { return knRunState::None; }
  virtual std::string TakeRunOutput() { return {}; }
  virtual std::string GetRunError() const { return {}; }

 protected:
  void NotifySavedState(bool needsSaving) const {
    if (savedState_) savedState_(needsSaving);
  }

 private:
  std::function<void(bool)> savedState_;
};
