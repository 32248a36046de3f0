// frmSession: the buttons that open the matrix, standard-population and
// session-preferences dialogs.
#include <optional>

#include "core/KnCallpath.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/dlgStandardPops.h"
#include "forms/dlgVarianceCovarianceMatrix.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace {

namespace T = frmSessionText;
const char kClass[] = "frmSession";
const char kBrowse[] = "Browse...";
const char kPreview[] = "Preview...";

}  // namespace

void frmSession::BrowseMatrixFile(const std::string& lastFolder,
                                  const std::function<bool(dlgVarianceCovarianceMatrix&)>& show) {
  KnWithCallpath("OnMatrixBrowseClick()", kClass, [&] {
    std::string file = c_.matrixFile.text;
    if (!file.empty() && !T::FileExists(file)) {
      prompter_.Message("The selected file: " + file + "\ndoes not exist.  Please browse for a new file.", "Warning!",
                        knButtons::Ok, knIcon::Warning);
    }
    if (file.empty() || !T::FileExists(file)) {
      const std::optional<std::string> chosen = prompter_.OpenFile(MatrixFileQuestion(lastFolder));
      if (!chosen) return;
      file = *chosen;
    }
    if (!T::FileExists(file)) {
      prompter_.Message("The selected file: " + file + " does not exist.", "Warning!", knButtons::Ok, knIcon::Warning);
      return;
    }
    const bool previewing = c_.matrixBrowse.text == kPreview && file == c_.matrixFile.text;
    dlgVarianceCovarianceMatrix dialog(prompter_, *session_, file, inputPage_.GetIndependentValues());
    if (show(dialog)) {
      c_.matrixFile.text = dialog.GetMatrixFilename();
      c_.matrixBrowse.text = kPreview;
      SetHasChanged(true);
      if (markFrameTitle) markFrameTitle(true);
      return;
    }
    // A cancelled preview keeps the matrix already chosen; a newly browsed
    // file that was not accepted is dropped.
    if (!previewing) {
      c_.matrixFile.text.clear();
      c_.matrixBrowse.text = kBrowse;
    }
  });
}

void frmSession::SelectStandardPopulations(const std::string& folder, bool networkAvailable,
                                           const std::function<bool(dlgStandardPops&)>& show) {
  KnWithCallpath("OnStdPopSelectClick()", kClass, [&] {
    dlgStandardPops dialog(prompter_, folder, inputPage_.GetColumns(), networkAvailable);
    show(dialog);
  });
}

void frmSession::EditSessionPreferences(const std::function<bool(dlgSessionPreferences&)>& show) {
  KnWithCallpath("SessionPreferencesClick()", kClass, [&] {
    dlgSessionPreferences dialog(prompter_, *session_, ChangeAbbreviation());
    if (!show(dialog)) return;
    dialog.Apply(*session_);
    SetHasChanged(true);
    if (markFrameTitle) markFrameTitle(true);
  });
}
