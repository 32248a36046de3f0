/*
 * Reduces the session's model type and delay settings to two flags and a multiplier at
 * construction; the header's index arithmetic then works on those three values alone, without
 * going back to the session.
 */
#include "display/knCohortRecordLayout.h"

#include "session/knSession.h"

knCohortRecordLayout::knCohortRecordLayout(const knSession& session)
    : knCohortRecordLayout(session.GetInt(knSession::NV_JUMP_CR_MODEL),
                           session.GetInt(knSession::NV_DELAY_DATA) == 1 &&
                               session.GetInt(knSession::NV_DELAY_MODE) == knSession::DELAY_AND_NON_DELAY) {}

knCohortRecordLayout::knCohortRecordLayout(int32_t iJumpCRModel, bool bDelayAndNonDelay)
    : m_bJCR(iJumpCRModel != 0), m_bDelay(bDelayAndNonDelay), m_iTypes(GetCohortOffsetForJCR(iJumpCRModel)) {}

int knCohortRecordLayout::GetCohortOffsetForJCR(int32_t iJumpCRModel) {
  if (iJumpCRModel == knSession::JC_JUMP_CR_STANDARD) return 3;
  if (iJumpCRModel == knSession::JC_JUMP_CR || iJumpCRModel == knSession::JC_JUMP_STANDARD ||
      iJumpCRModel == knSession::JC_CR_STANDARD)
    return 2;
  // Zero and unlisted types give 1, so the record count used as a divisor is at least 1.
  return 1;
}
