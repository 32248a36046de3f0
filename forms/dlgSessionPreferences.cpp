/*
 * Keeps the preference boxes as text between reading them from the session and writing them back.
 * The constructor formats the session's numbers into strings, the edit methods change those
 * strings, Ok checks them and Apply converts them. Apply does no checking of its own, so it
 * belongs after an Ok that returned true. Typing into the permutation seed and resetting it share
 * one confirmation, whose answer is remembered in asked_ and allowed_.
 */
#include "forms/dlgSessionPreferences.h"

#include <cstdlib>

#include "core/KnText.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace T = frmSessionText;

namespace {

const char kTypeIErrorMessage[] =
    "Repeatedly testing the same data with different random number seeds can inflate the Type I error.\n\nDo you "
    "still want to change the random number seed?";

}  // namespace

dlgSessionPreferences::dlgSessionPreferences(knPrompter& prompter, const knSession& session,
                                             const std::string& changeAbbreviation)
    : prompter_(prompter) {
  using S = knSession;
  seed = std::to_string(session.GetInt(S::NV_PERM_SEED));
  knotLevel = T::WithoutTrailingZeros(session.GetDouble(S::NV_KNOT_SIG_LEVEL));
  apcLevel = T::WithoutTrailingZeros(session.GetDouble(S::NV_APC_SIG_LEVEL));
  aapcLevel = T::WithoutTrailingZeros(session.GetDouble(S::NV_AAPC_SIG_LEVEL));
  jumpLevel = T::WithoutTrailingZeros(session.GetDouble(S::NV_JUMP_CR_SIG_LEVEL));
  empqSeed = std::to_string(session.GetInt(S::NV_EMPQ_SEED));
  // Any nonzero stored type is shown as choice 1, so Apply writes back only 0 or 1 unless the
  // field is changed from outside.
  empqSeedType = session.GetInt(S::NV_EMPQ_SEED_TYPE) == 0 ? 0 : 1;
  apcLabel = changeAbbreviation;
  aapcLabel = "A" + changeAbbreviation;
}

bool dlgSessionPreferences::AskTypeIError() {
  // The question appears once per dialog object. After a No, later keys and resets are refused
  // silently, because allowed_ stays false.
  if (!asked_) {
    asked_ = true;
    allowed_ = prompter_.Message(kTypeIErrorMessage, "Warning", knButtons::YesNo, knIcon::Warning) == knAnswer::Yes;
  }
  return allowed_;
}

bool dlgSessionPreferences::SeedKeyAccepted(char c) {
  // Unusable keys are dropped before the question is asked, so a letter, or a sixth digit after
  // 12345, never brings up the warning. Backspace passes both tests, since it must work on a full
  // box, but it still changes the seed and so needs the confirmation.
  if (c != '\b' && (c < '0' || c > '9')) return false;
  if (c != '\b' && seed.size() >= 5) return false;
  return AskTypeIError();
}

void dlgSessionPreferences::ResetSeed(uint32_t newSeed) {
  if (!AskTypeIError()) return;
  // The remainder keeps the seed within the five digits that typing allows: 1234567 becomes 34567.
  seed = std::to_string(newSeed % 100000u);
  loadDefaultsEnabled = setAsDefaultEnabled = true;
}

void dlgSessionPreferences::LoadDefaults(dlgSessionPreferencesDefaults& defaults) {
  const dlgSessionPreferencesDefaults::Values v = defaults.Load();
  seed = v.seed;
  knotLevel = v.knotLevel;
  apcLevel = v.apcLevel;
  aapcLevel = v.aapcLevel;
  jumpLevel = v.jumpLevel;
  loadDefaultsEnabled = setAsDefaultEnabled = false;
}

void dlgSessionPreferences::SetAsDefault(dlgSessionPreferencesDefaults& defaults) {
  defaults.Save({KnTrim(seed), KnTrim(knotLevel), KnTrim(apcLevel), KnTrim(aapcLevel), KnTrim(jumpLevel)});
  prompter_.Message("Default settings have been saved.", "Notice", knButtons::Ok, knIcon::Information);
  loadDefaultsEnabled = setAsDefaultEnabled = false;
}

bool dlgSessionPreferences::Ok() {
  if (KnTrim(seed).empty()) {
    prompter_.Message("You must enter (or have the computer generate) an initial seed for the random number generator.",
                      "Note", knButtons::Ok, knIcon::Information);
    return false;
  }
  // Both ends are excluded, so 0 and 1 are refused while 0.05 passes. The first bad level ends the
  // check with a single note.
  for (const std::string* level : {&knotLevel, &apcLevel, &aapcLevel, &jumpLevel}) {
    double value = 0.0;
    if (!T::IsValidNumber(*level, ',', '.', &value) || value <= 0.0 || value >= 1.0) {
      prompter_.Message("Alpha levels must be between 0 and 1.", "Note", knButtons::Ok, knIcon::Information);
      return false;
    }
  }
  return true;
}

void dlgSessionPreferences::Apply(knSession& session) const {
  using S = knSession;
  session.SetInt(S::NV_PERM_SEED, std::atoi(KnTrim(seed).c_str()));
  session.SetDouble(S::NV_KNOT_SIG_LEVEL, std::strtod(KnTrim(knotLevel).c_str(), nullptr));
  session.SetDouble(S::NV_APC_SIG_LEVEL, std::strtod(KnTrim(apcLevel).c_str(), nullptr));
  session.SetDouble(S::NV_AAPC_SIG_LEVEL, std::strtod(KnTrim(aapcLevel).c_str(), nullptr));
  session.SetDouble(S::NV_JUMP_CR_SIG_LEVEL, std::strtod(KnTrim(jumpLevel).c_str(), nullptr));
  session.SetInt(S::NV_EMPQ_SEED, std::atoi(KnTrim(empqSeed).c_str()));
  session.SetInt(S::NV_EMPQ_SEED_TYPE, empqSeedType);
}
