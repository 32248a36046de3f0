#include "forms/knSessionCommands.h"

#include "forms/knShellContext.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

bool SessionPreferencesClick(knSession& session, knPrompter& prompter,
                             const std::function<bool(dlgSessionPreferences&)>& show) {
  KnString abbreviation;
  session.GetIntervalAbbrev(abbreviation, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
  dlgSessionPreferences dialog(prompter, session, abbreviation.GetCString());
  if (!show(dialog)) return false;
  dialog.Apply(session);
  return true;
}

void knSessionPrinterStandIn::PrintSession(knSession&, const std::string&) {
  // Without a prompter the request ends silently.
  if (prompter_ != nullptr) prompter_->Message(kMessage, "Trendknot", knButtons::Ok, knIcon::Information);
}

namespace {

knSessionPrinter* gPrinter = nullptr;

}  // namespace

void knSetSessionPrinter(knSessionPrinter* printer) { gPrinter = printer; }

knSessionPrinter& knGetSessionPrinter() {
  if (gPrinter != nullptr) return *gPrinter;
  // The stand-in follows the context's prompter (tests and batch set their own).
  static knSessionPrinterStandIn standIn(nullptr);
  // Refreshes the one shared object, so a reference handed out earlier also switches to the
  // current prompter.
  standIn = knSessionPrinterStandIn(knGetShellContext().prompter);
  return standIn;
}
