/*
 * Picks the way a caught exception or an optional notice reaches the user: a message box, one of
 * the context's dialogs, or the prompter when there are no dialogs. The overloads without a
 * context fetch the shell context and forward to those that take one, which choose by exception
 * level and build the model on the stack for the length of the call. With neither dialogs nor a
 * prompter, an exception is dropped without a message.
 */
#include "forms/knNotices.h"

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "forms/knNoticeModels.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"

namespace {

const char kCaption[] = "Trendknot";

// Shows the bare error message; the caller's alarm text and the call path do not appear on this
// route.
void MessageBox(const knShellContext& context, const KnException& e) {
  if (context.prompter != nullptr) {
    context.prompter->Message(e.GetErrorMessage(), kCaption, knButtons::Ok, knIcon::Information);
  }
}

void ExceptionDialog(const knShellContext& context, knExceptionDialogModel& model) {
  if (context.dialogs != nullptr) {
    context.dialogs->ShowException(model);
  } else if (context.prompter != nullptr) {
    // The fallback leaves out the alarm text and the preface. Only level Normal gets the error
    // icon; other levels that arrive here get the warning icon.
    context.prompter->Message(model.ErrorMessage() + "\n\n" + model.ExtendedText(), model.Caption(), knButtons::Ok,
                              model.GetLevel() == KnException::Normal ? knIcon::Error : knIcon::Warning);
  }
}

void Swallowed(const KnException& e) {
  if (KnDebugSinkEnabled()) {
    KnDebugSinkWrite(std::string("An error could not be shown: ") + e.GetErrorMessage() + "\n");
  }
}

}  // namespace

void DisplayBasisException(const KnException& e, const std::string& alarmText) {
  DisplayBasisException(knGetShellContext(), e, alarmText);
}

void DisplayBasisException(const KnException& e, const std::string& sessionName, int32_t jobNumber,
                           const std::string& alarmText) {
  DisplayBasisException(knGetShellContext(), e, sessionName, jobNumber, alarmText);
}

void DisplayBasisException(const knShellContext& context, const KnException& e, const std::string& alarmText) {
  // The try covers building the model as well as showing it. Only KnException is caught, so other
  // exception types still reach the caller.
  try {
    // A Warning goes on to the exception dialog here, while the overload with a session name sends
    // it to the warning dialog or the message box.
    if (e.GetLevel() == KnException::Notify) {
      MessageBox(context, e);
    } else {
      knExceptionDialogModel model(e, alarmText);
      ExceptionDialog(context, model);
    }
  } catch (const KnException& shown) {
    Swallowed(shown);
  }
}

void DisplayBasisException(const knShellContext& context, const KnException& e, const std::string& sessionName,
                           int32_t jobNumber, const std::string& alarmText) {
  try {
    if (e.GetLevel() == KnException::Warning || e.GetLevel() == KnException::Notify) {
      // Help link 0 is a valid link, so only negative values mean none. Without dialogs a warning
      // loses its link and is shown as a plain message.
      if (e.GetHelpLink() >= 0 && context.dialogs != nullptr) {
        knWarningDialogModel model(e.GetErrorMessage(), e.GetHelpLink());
        context.dialogs->ShowWarning(model);
      } else {
        MessageBox(context, e);
      }
    } else {
      knExceptionDialogModel model(e, sessionName, jobNumber, alarmText);
      ExceptionDialog(context, model);
    }
  } catch (const KnException& shown) {
    Swallowed(shown);
  }
}

bool ShowNagWarning(const knShellContext& context, const std::string& caption, const std::string& message,
                    int32_t nagOption, bool allowCancel, bool answer) {
  // With no dialogs the caller's default answer stands and the stored switch is left alone.
  if (context.dialogs == nullptr) return answer;
  knNagWarningModel model(caption, message, nagOption, allowCancel, answer);
  context.dialogs->ShowNagWarning(model);
  // Covers a dialog that returned without OnOk, OnCancel or OnClose having run, so the tick box is
  // not lost. The test avoids storing a second time.
  if (!model.IsStored()) {
    model.OnClose(context.Settings());
  }
  return model.GetAnswer();
}

bool IsDefaultFontNoticeNeeded(const std::string& resolvedFamily, const std::string& programFamily, bool switchOn) {
  // The names are compared exactly, so a difference in letter case alone also calls for the
  // notice.
  return switchOn && resolvedFamily != programFamily;
}

std::string DefaultFontNoticeText(const std::string& resolvedFamily, const std::string& programFamily) {
  return "Your default system font is " + resolvedFamily + ".  Trendknot is designed to be viewed in " +
         programFamily + ".  Some labels and controls may not display properly in other fonts.";
}
