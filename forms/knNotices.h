#pragma once
// How every window shows a caught KnException, a warning with a help link,
// and the optional notices with a "Do not show this message in future." box
// bound to a notice switch of the preferences (KnNagOption).
//
// DisplayBasisException (exception, alarm text):
//   level 3 (notification)  -> message box captioned "Trendknot";
//   other levels            -> the exception dialog.
// DisplayBasisException (exception, session name, job number, alarm text):
//   levels 1 and 3          -> the warning dialog when the help link is not
//                              negative, else the message box "Trendknot";
//   level 0                 -> the exception dialog with the session's name.
// Both swallow a KnException raised while showing. Without notice dialogs
// in the context (batch runs) the exception dialog's caption, message and
// call path go to the prompter as one message, which the silent prompter
// keeps for the log.
//
// The dialogs themselves are widgets (ui/knNoticeWidgets.h) bound to the
// models of forms/knNoticeModels.h through knNoticeDialogs.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>

class KnException;
class knExceptionDialogModel;
class knWarningDialogModel;
class knNagWarningModel;
struct knShellContext;

class knNoticeDialogs {
 public:
  virtual ~knNoticeDialogs() = default;
  // Each shows its dialog modally and returns when it closed; the model
  // carries the user's actions.
  virtual void ShowException(knExceptionDialogModel& model) = 0;
  // True when the dialog ended with OK.
  virtual bool ShowWarning(knWarningDialogModel& model) = 0;
  virtual void ShowNagWarning(knNagWarningModel& model) = 0;
};

void DisplayBasisException(const KnException& e, const std::string& alarmText = std::string());
void DisplayBasisException(const KnException& e, const std::string& sessionName, int32_t jobNumber,
                           const std::string& alarmText);
void DisplayBasisException(const knShellContext& context, const KnException& e,
                           const std::string& alarmText = std::string());
void DisplayBasisException(const knShellContext& context, const KnException& e, const std::string& sessionName,
                           int32_t jobNumber, const std::string& alarmText);

// A notice with its do-not-show box (dlgNagWarning): shown through the
// context's dialogs; the switch is stored in the preferences (knRegistry in
// its folder) as on exactly when the box was left unticked. Returns the
// answer: true for OK, false for Cancel, answer unchanged when closed.
bool ShowNagWarning(const knShellContext& context, const std::string& caption, const std::string& message,
                    int32_t nagOption, bool allowCancel, bool answer = true);

// The "Default System Font" notice: the program sets programFamily for its
// windows; the notice is needed when the desktop resolved that font to
// another family (the font is missing) and switch 6 is on.
constexpr const char* kProgramFontFamily = "DejaVu Sans";
bool IsDefaultFontNoticeNeeded(const std::string& resolvedFamily, const std::string& programFamily, bool switchOn);
std::string DefaultFontNoticeText(const std::string& resolvedFamily, const std::string& programFamily);
constexpr const char* kDefaultFontNoticeCaption = "Default System Font";
