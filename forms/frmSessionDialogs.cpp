// frmSession: the button that opens the session-preferences dialog.
#include "core/KnCallpath.h"
#include "forms/dlgSessionPreferences.h"
#include "forms/frmSession.h"
#include "session/knSession.h"

namespace {

const char kClass[] = "frmSession";

}  // namespace

// When show returns false, the session and its changed mark stay untouched. Otherwise Apply writes
// the dialog's values first, and only then are the session and the frame title marked.
void frmSession::EditSessionPreferences(const std::function<bool(dlgSessionPreferences&)>& show) {
  KnWithCallpath("SessionPreferencesClick()", kClass, [&] {
    dlgSessionPreferences dialog(prompter_, *session_, ChangeAbbreviation());
    if (!show(dialog)) return;
    dialog.Apply(*session_);
    SetHasChanged(true);
    if (markFrameTitle) markFrameTitle(true);
  });
}
