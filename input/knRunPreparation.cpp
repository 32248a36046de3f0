#include "input/knRunPreparation.h"

#include <cstdint>
#include <string>

#include "core/KnCallpath.h"
#include "input/knCohortManager.h"
#include "input/knRunInputCopy.h"
#include "input/knReadData.h"
#include "session/knSession.h"
#include "session/knVariable.h"

namespace {

constexpr const char* kClass = "knRunPreparation";

bool ByVarIsNamed(const knSession& session, int32_t i, const char* name) {
  return i >= 0 && i < session.GetNumByVars() &&
         KnString(session.GetByVar(static_cast<int16_t>(i)).GetName()) == name;
}

}  // namespace

bool knRunPreparation::NeedsJumpByVar(const knSession& session) {
  const int32_t t = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  return t >= knSession::JC_JUMP_CR && t <= knSession::JC_JUMP_CR_STANDARD;
}

bool knRunPreparation::NeedsDelayByVar(const knSession& session) {
  return session.GetInt(knSession::NV_DELAY_MODE) == knSession::DELAY_AND_NON_DELAY;
}

// Removes the run's by-variables a session already carries: the delay
// by-variable last, the jump by-variable before it (or last).
void knRunPreparation::RemoveRunByVariables(knSession& session) {
  KnWithCallpath("RemoveRunByVariables()", kClass, [&] {
    if (NeedsDelayByVar(session) && ByVarIsNamed(session, session.GetNumByVars() - 1, DELAY_BYVAR_NAME))
      session.RemoveDelayNonDelayVariable();
    if (NeedsJumpByVar(session) && ByVarIsNamed(session, session.GetNumByVars() - 1, JUMP_BYVAR_NAME))
      session.RemoveJumpVariable();
  });
}

void knRunPreparation::AddRunByVariables(knSession& session) {
  KnWithCallpath("AddRunByVariables()", kClass, [&] {
    RemoveRunByVariables(session);
    if (NeedsJumpByVar(session)) session.AddByVarJump();
    if (NeedsDelayByVar(session)) session.AddByVarDelay();
  });
}

void knRunPreparation::SetResponseColumn(knSession& session) {
  const int32_t dependent = session.GetKNVarPosition(knSession::KV_DEPENDENT);
  if (session.GetBool(knSession::NV_DEPVAR_CALCULATED)) {
    const int32_t count = session.GetKNVarPosition(knSession::KV_COUNT);
    if (dependent < 1 && count >= 1) session.SetKNVarPosition(knSession::KV_DEPENDENT, count);
    return;
  }
  if (!NeedsDelayByVar(session)) return;
  const int32_t rate = session.GetKNVarPosition(knSession::KV_RATE);
  const int32_t delay = session.GetKNVarPosition(knSession::KV_DELAY);
  if (rate < 1 || delay < 1 || dependent != delay) return;
  session.SetKNVarPosition(knSession::KV_DEPENDENT, rate);
}

void knRunPreparation::SetCalculatedRateDefaults(knSession& session) {
  using S = knSession;
  if (!session.GetBool(S::NV_DEPVAR_CALCULATED)) return;
  const int32_t type = session.GetInt(S::NV_DEPVAR_TYPE);
  if (type != S::DV_AGE_ADJUSTED_RATE && type != S::DV_CRUDE_RATE && type != S::DV_PERCENT &&
      type != S::DV_PROPORTION)
    session.SetInt(S::NV_DEPVAR_TYPE, S::DV_AGE_ADJUSTED_RATE);
  if (session.GetInt(S::NV_RATES_PER_N) <= 0) session.SetInt(S::NV_RATES_PER_N, 100000);
}

knRunPreparation::Result knRunPreparation::Prepare(knSession& session) {
  return KnWithCallpath("Prepare()", kClass, [&] {
    Result result;
    // The reader takes the by-variables of the file to be all but the
    // run's own: they are in place before it reads the values.
    AddRunByVariables(session);
    {
      knReadData reader(&session, nullptr);
      if (!reader.CheckForByVarFormats(result.byVarsWithoutFormat)) {
        RemoveRunByVariables(session);
        result.ok = false;
        return result;
      }
    }
    SetResponseColumn(session);
    SetCalculatedRateDefaults(session);
    // The cohort manager groups the lines by every by-variable; the run's
    // own are beyond the file's columns and read as empty, the same for
    // every line.
    // A workbook input is read through the run's text copy.
    const KnString data = knRunInputCopy::GetDataFileName(session);
    const char delimiter = knSession::GetDelimiterChar(session.GetInt(knSession::NV_FIELD_DELIMITER));
    knCohortManager manager(&session, data, KnString(std::string(1, delimiter)),
                            session.GetBool(knSession::NV_HAS_COLUMN_HEADERS));
    manager.ReadAllCohorts();
    return result;
  });
}
