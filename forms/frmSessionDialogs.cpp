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

void frmSession::EditSessionPreferences(const std::function<bool(dlgSessionPreferences&)>& show) {
  KnWithCallpath("SessionPreferencesClick()", kClass, [&] {
    dlgSessionPreferences dialog(prompter_, *session_, ChangeAbbreviation());
    if (!show(dialog)) return;
    dialog.Apply(*session_);
    SetHasChanged(true);
    if (markFrameTitle) markFrameTitle(true);
  });
}
