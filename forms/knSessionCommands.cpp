#include "forms/knSessionCommands.h"

#include <cstdlib>

#include "forms/frmSessionText.h"
#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace T = frmSessionText;

dlgSessionPreferencesDefaults::Values knRegistrySessionDefaults::Load() {
  double knot = 0.0, apc = 0.0, aapc = 0.0, jump = 0.0;
  int32_t seed = 0;
  registry_.GetUserDataSessionPref(knot, apc, aapc, jump, seed);
  return {std::to_string(seed), T::WithoutTrailingZeros(knot), T::WithoutTrailingZeros(apc),
          T::WithoutTrailingZeros(aapc), T::WithoutTrailingZeros(jump)};
}

void knRegistrySessionDefaults::Save(const Values& v) {
  registry_.SetUserDataSessionPref(std::strtod(v.knotLevel.c_str(), nullptr), std::strtod(v.apcLevel.c_str(), nullptr),
                                   std::strtod(v.aapcLevel.c_str(), nullptr), std::strtod(v.jumpLevel.c_str(), nullptr),
                                   std::atoi(v.seed.c_str()));
}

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
  standIn = knSessionPrinterStandIn(knGetShellContext().prompter);
  return standIn;
}
