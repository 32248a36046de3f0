/*
 * Decides whether a model's AAPCs can be shown as stored or must be computed again, and does the
 * latter on request. Override makes the decision for both entry points; Refresh then changes the
 * record's own model, while Of works on a copy.
 */
#include "results/knDisplayAAPCs.h"

#include "core/KnCallpath.h"
#include "results/knCalcData.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knDisplayAAPCs";

bool IsJumpOrComparabilityRecord(const knCalcData& record) {
  return record.IsCohortJumpRun() || record.IsCohortComparabilityRun();
}

void Rebuild(knTable& model, const knCalcData& record, const knSession& session, int iOverride) {
  // Clearing comes first, so if the calculation throws, the model's former AAPCs are already gone.
  model.Clear_AAPC_CIs();
  model.RunAAPCCalc(&session, iOverride, IsJumpOrComparabilityRecord(record));
}

}  // namespace

int knDisplayAAPCs::Override(const knCalcData& record, int iModel, const knSession& session) {
  if (!record.GetIsThisAGoodCohort()) return kStored;
  const int32_t method = session.GetInt(knSession::NV_CI_METHOD);
  if (method == knSession::CI_PARAMETRIC || method == knSession::CI_FIRST_LAST_T) return -1;
  // With best fit index 2, model 1 gets the parametric method here, while model 2 falls through to
  // its stored AAPCs.
  if (method == knSession::CI_EMPIRICAL_QUANTILE && session.GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY)) {
    if (iModel != record.GetBestFitModelIndex()) return knSession::CI_PARAMETRIC;
  }
  return kStored;
}

bool knDisplayAAPCs::Refresh(knCalcData& record, int iModel, const knSession& session) {
  return KnWithCallpath("Refresh()", kClass, [&]() -> bool {
    const int iOverride = Override(record, iModel, session);
    if (iOverride == kStored) return false;
    Rebuild(record.GetModel(iModel), record, session, iOverride);
    return true;
  });
}

KnVector<knAAPCValue> knDisplayAAPCs::Of(const knCalcData& record, int iModel, const knSession& session) {
  return KnWithCallpath("Of()", kClass, [&]() -> KnVector<knAAPCValue> {
    const knTable& stored = record.GetModel(iModel);
    const int iOverride = Override(record, iModel, session);
    if (iOverride == kStored) return stored.GetAAPCs();
    // The copy is made after the stored case has returned, so a model is duplicated just for a
    // rebuild.
    knTable model(stored);
    Rebuild(model, record, session, iOverride);
    return model.GetAAPCs();
  });
}
