/*
 * Turns a caught exception, a warning or an optional notice into the captions, texts and
 * visibility flags a dialog shows, and carries out the clicks made on it. The exception model
 * works out its texts once, in Build, and keeps copies, so it does not refer to the KnException
 * afterwards; the warning model derives its texts and topic from the help link on each call. The
 * nag model holds an answer and a tick box state, and OK and Cancel both set the answer before
 * going through OnClose, which stores the switch. Web pages, help pages and the clipboard are
 * reached through the shell context handed to each click.
 */
#include "forms/knNoticeModels.h"

#include "core/KnException.h"
#include "core/KnText.h"
#include "forms/knHelp.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "platform/knPrompter.h"
#include "session/knNameTables.h"

namespace {

// Call-path entries are separated by CR LF; the dialog shows one a line.
std::string Lines(const std::string& text) {
  // Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" while a lone CR, or one at the
  // very end, is kept. The i + 1 test keeps the look-ahead inside the text.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

const char kPrefaceWithoutSession[] =
    ".........\n"
    "Please contact technical support with the following information. Click the\n"
    "Tech Support button to be taken to the online Tech Support form.\n\n"
    "This error message will be copied to your clipboard and can be pasted directly\n"
    "into the form.\n"
    ".........\n";
const char kPrefaceWithSession[] =
    ".........\n"
    "Please contact technical support with the following information. You can\n"
    "email the information directly to technical support by clicking the email\n"
    "button.\n"
    ".........\n";

}  // namespace

knExceptionDialogModel::knExceptionDialogModel(const KnException& e, const std::string& alarmText) {
  Build(e, false, std::string(), 0, alarmText);
}

knExceptionDialogModel::knExceptionDialogModel(const KnException& e, const std::string& sessionName,
                                               int32_t jobNumber, const std::string& alarmText) {
  Build(e, true, sessionName, jobNumber, alarmText);
}

// Both constructors end here. The session name and job number are read only when withSession is
// true, so the other constructor can pass an empty name and 0.
void knExceptionDialogModel::Build(const KnException& e, bool withSession, const std::string& sessionName,
                                   int32_t jobNumber, const std::string& alarmText) {
  level_ = e.GetLevel();
  // Any level other than Warning and Notify counts as an error, in step with the default case of
  // the switch below. A new mild level would have to be added in both places.
  techSupport_ = level_ != KnException::Warning && level_ != KnException::Notify;
  // Only the message without a session is trimmed; with a session its blanks and line ends stay as
  // they came. ClipboardText later uses this same text.
  message_ = withSession ? std::string(e.GetErrorMessage()) : KnTrim(e.GetErrorMessage());
  userText_.clear();
  if (techSupport_) userText_ = withSession ? kPrefaceWithSession : kPrefaceWithoutSession;
  userText_ += message_;
  extendedText_ = "Callpath:\n" + Lines(e.GetCallpath());
  switch (level_) {
    case KnException::Notify:
      caption_ = "Notification";
      alarmText_ = "For your information :";
      break;
    case KnException::Warning:
      caption_ = "Warning!";
      alarmText_ = "A potential problem has developed : ";
      break;
    default:
      caption_ = "Exception!";
      alarmText_ =
          "An unexpected exception occurred in the program.\n"
          "Please contact technical support with the following information: ";
      break;
  }
  // Comes after the switch so that the caller's text replaces the level's own; an empty one leaves
  // the default standing.
  if (!alarmText.empty()) alarmText_ = alarmText;
  // Appends to the caption chosen above: session "demo" and job 3 at an error level give
  // "Exception!  Session:  demo Job-3".
  if (withSession) caption_ += "  Session:  " + sessionName + " Job-" + std::to_string(jobNumber);
}

std::string knExceptionDialogModel::TechSupportNotice() {
  return "The error information has been copied to your clipboard.  You can paste it into the body of the Tech "
         "Support form.\n\n"
         "Errors that occur prior or during execution will require your data file and Trendknot Session (.kns) in "
         "order to troubleshoot them.\n\n"
         "Please include your Trendknot Session (.kns) and associated data file if your error occurred during the "
         "execution of Trendknot Session!";
}

// Built from message_ and not userText_, so the preface about contacting technical support is not
// copied. The call path brings its own "Callpath:" heading.
std::string knExceptionDialogModel::ClipboardText() const {
  return "--Error Message--\n" + message_ + "\n\n" + "--Extended Info--\n" + extendedText_ + "\n--End Of Error ";
}

bool knExceptionDialogModel::OnTechSupportClick(const knShellContext& context) {
  // Without a prompter nobody can confirm the notice, so neither the clipboard nor the web page is
  // touched. Levels without Tech Support are turned away here too, even if a view calls this by
  // mistake.
  if (context.prompter == nullptr || !techSupport_) return false;
  if (context.prompter->Message(TechSupportNotice(), kTechSupportCaption, knButtons::OkCancel,
                                knIcon::Information) != knAnswer::Ok) {
    return false;
  }
  context.prompter->SetClipboardText(ClipboardText());
  LoadWebPage(context, knSite::kWebTechSupport);
  return true;
}

knWarningDialogModel::knWarningDialogModel(const std::string& message, int32_t helpLink)
    : message_(message), helpLink_(helpLink) {}

std::string knWarningDialogModel::Caption() const { return IsFileRequest() ? "Valid File Needed!" : "Warning!"; }

std::string knWarningDialogModel::LinkText() const {
  // Links 0, 1, 3 and 7 have a help topic but no sentence of their own, so they share the general
  // one with unknown links.
  switch (helpLink_) {
    case 2: return "To learn more about Trendknot Templates click here.";
    case 4: return "To learn more about the requirements variance-covariance matrix file click here";
    case 5: return "To learn more about why WBIC Alternate was removed click here.";
    case 6: return "To learn more about why Method 1 was removed click here.";
    default: return "To learn more, click here.";
  }
}

// Must be kept in step with LinkText when a link is added. Topic 0, given for link 5, is a real
// result and not a "none" mark, so callers have to compare with >= 0.
int32_t knWarningDialogModel::HelpTopic() const {
  switch (helpLink_) {
    case 0: return 38;
    case 1: return 37;
    case 2: return 41;
    case 3: return 30;
    case 4: return 56;
    case 5: return 0;
    case 6: return 40;
    case 7: return 61;
    default: return -1;
  }
}

void knWarningDialogModel::OnHelpLinkClick(const knShellContext& context) const {
  if (HelpTopic() >= 0) LoadHelpPage(context, HelpTopic());
}

// The answer passed in is what GetAnswer returns if the dialog is closed without OK or Cancel.
knNagWarningModel::knNagWarningModel(const std::string& caption, const std::string& message, int32_t nagOption,
                                     bool allowCancel, bool answer)
    : caption_(caption), message_(message), nagOption_(nagOption), allowCancel_(allowCancel), answer_(answer) {}

// Each of these three extras belongs to a single notice; for other options all three are hidden.
bool knNagWarningModel::IsFAQVisible() const { return nagOption_ == NAG_COINCIDENT; }
bool knNagWarningModel::IsDetailsVisible() const { return nagOption_ == NAG_LOWER_PERMUTATIONS; }
bool knNagWarningModel::HasCloseButton() const { return nagOption_ == NAG_DEFAULT_FONT; }

void knNagWarningModel::OnFAQClick(const knShellContext& context) const { LoadWebPage(context, knSite::kWebFAQ); }

void knNagWarningModel::OnDetailsClick(const knShellContext& context) const {
  LoadHelpPage(context, 39);  // permutation test details: the p-values
}

void knNagWarningModel::OnOk(knRegistry& registry) {
  answer_ = true;
  OnClose(registry);
}

void knNagWarningModel::OnCancel(knRegistry& registry) {
  answer_ = false;
  OnClose(registry);
}

void knNagWarningModel::OnClose(knRegistry& registry) {
  // The switch means "show this notice", the opposite of the tick box: a ticked box stores false.
  // This holds after Cancel as well, so a cancelled notice can still be turned off. ShowNagWarning
  // reads stored_ to learn whether it must store the switch itself.
  registry.SetNagOption(nagOption_, !noShow_);
  stored_ = true;
}
