// frmSessionExecution: saving and closing the session window.
#include <string>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "forms/dlgRunDialogs.h"
#include "forms/frmSession.h"
#include "forms/frmSessionChecks.h"
#include "forms/frmSessionExecution.h"
#include "forms/frmSessionText.h"
#include "input/knCohortManager.h"
#include "platform/knPrompter.h"

namespace {

namespace T = frmSessionText;

bool IsSessionName(const std::string& path) {
  return KnFileName::IsSameExtension(KnFileName::ExtensionOf(path).c_str(), "kns");
}

// The name with its extension replaced (or added).
std::string WithExtension(const std::string& path, const std::string& extension) {
  return KnFileName::WithoutExtension(path) + extension;
}

}  // namespace

// The order matters. UpdateSession drops the cohort manager and builds a new one, so the manager
// is fetched only after it; a pointer taken earlier would refer to the dropped one. UpdateSession
// also returns before it writes any option when the cohorts fail, so both refusals below keep a
// half-updated session from being written.
bool frmSessionExecution::ReadyToSave() {
  // 1.
  if (!verifier_->VerifyForSave()) return false;
  // 2.
  form_.UpdateSession();
  const knCohortManager* manager = form_.GetCohortManager();
  // A failed creation is split in two: with no cohort errors recorded the setup itself is blamed,
  // and with errors recorded the dialog further down lists them.
  if (manager == nullptr ||
      (!manager->GetCreationSuccessful() && manager->GetCohortsWithErrorsVector().GetNumElements() == 0)) {
    prompter_.Message("There appears to be a problem with how you setup your Trendknot Session.  Double check that "
                      "your Independent Variable and By-Variables are set correctly",
                      "Cannot Save Yet", knButtons::Ok, knIcon::Error);
    return false;
  }
  // 3.
  if (!manager->GetCreationSuccessful()) {
    dialogs_.CohortDataError(dlgCohortDataError(manager->GetCohortsWithErrorsVector(), true, manager->GetNumCohorts()));
    return false;
  }
  return true;
}

// Returns false only after the error has been shown, so callers need no message of their own. The
// titles change only once the write has succeeded; both callbacks are optional.
bool frmSessionExecution::WriteSession(const std::string& fileName) {
  try {
    // Written beside the target and renamed onto it: a failed write leaves
    // the old file as it was.
    form_.SaveSession(fileName);
  } catch (KnException& e) {
    e.AddCallpath("Save()", "frmSession");
    ShowError(e);
    return false;
  }
  if (frame_.updateTitle) frame_.updateTitle(fileName);
  if (frame_.saveUnsaveTitle) frame_.saveUnsaveTitle(false);
  return true;
}

bool frmSessionExecution::Save() {
  if (!ReadyToSave()) return false;
  const std::string& name = form_.GetSessionFilename();
  // Extensions are compared without regard to case: "X.KNS" is a session.
  if (IsSessionName(name)) return WriteSession(name);
  // Taken when the session has no name yet or its name has another extension, such as a template's
  // ".knt". SaveAs runs ReadyToSave again, after the user has chosen a file.
  return SaveAs(0);
}

// The first name known wins: the session's own, then the original output file's, then the data
// file's in the user data folder. With kind 2 and a session named "a/lung.kns" the suggestion is
// "a/lung.knt".
std::string frmSessionExecution::SuggestedSaveName(int32_t kind) const {
  const std::string extension = kind == 2 ? ".knt" : ".kns";
  if (!form_.GetSessionFilename().empty()) return WithExtension(form_.GetSessionFilename(), extension);
  if (!form_.GetOriginalOutputFileName().empty()) return WithExtension(form_.GetOriginalOutputFileName(), extension);
  std::string folder = prefs_.GetUserDataPath();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + WithExtension(T::StoredFileName(form_.GetDataFileName()), extension);
}

bool frmSessionExecution::SaveAs(int32_t kind) {
  // A refused check writes nothing and reports it.
  if (!verifier_->VerifyControls(false)) return false;
  knFileQuestion question;
  const std::string suggested = SuggestedSaveName(kind);
  question.caption = kind == 2 ? "Save Template As" : "Save Session As";
  question.filter = kind == 2 ? "Trendknot Template (*.knt)" : "Trendknot Session (*.kns)";
  question.folder = T::FolderOf(suggested);
  question.fileName = T::StoredFileName(suggested);
  std::optional<std::string> chosen = prompter_.SaveFile(question);
  if (!chosen) return false;
  std::string file = *chosen;
  const std::string extension = kind == 2 ? ".knt" : ".kns";
  // The extension is added only when the name has no full stop at all: "lung" becomes "lung.kns",
  // while "lung.v2" stays as typed. The folder is left out of the test, since it may contain full
  // stops too.
  if (T::StoredFileName(file).find('.') == std::string::npos) file += extension;
  // The cohorts are rebuilt only after a file was chosen, so a cancelled dialog costs no rebuild.
  if (!ReadyToSave() || !WriteSession(file)) return false;
  if (frame_.addRecentFile) frame_.addRecentFile(file);
  return true;
}

// Writes the session as it stands: no checks, no UpdateSession, no message and no change of the
// titles. The caller learns of a failure only from the result.
bool frmSessionExecution::SaveAsSilent(const std::string& fileName) {
  try {
    form_.SaveSession(fileName);
  } catch (KnException&) {
    return false;
  }
  return true;
}

// True means the caller may go on and drop the session. Cancel gives false, and so does a Yes
// whose save was refused, failed or was cancelled in the file dialog.
bool frmSessionExecution::CheckToSave() {
  if (!form_.GetNeedsToBeSaved()) return true;
  const std::string title = frame_.getOpenFileTitle ? frame_.getOpenFileTitle() : form_.GetSessionFilename();
  const knAnswer answer = prompter_.Message(
      "Session \"" + title + "\" has not been saved. Would you like to save the changes?", "Confirm",
      knButtons::YesNoCancel, knIcon::Question);
  if (answer == knAnswer::Yes) return Save();
  return answer == knAnswer::No;
}

bool frmSessionExecution::CloseAttempt() {
  // The question comes before the test for open runs, so the changes may already be saved when the
  // close is then refused.
  if (!CheckToSave()) return false;
  if (openRuns_ > 0) {
    prompter_.Message("The Session Window cannot be closed until all processing has been completed.",
                      "Session Processing", knButtons::Ok, knIcon::Warning);
    return false;
  }
  return true;
}
