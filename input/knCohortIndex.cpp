/*
 * Resolves a cohort index into analysis type and delay kind once, at construction, from two
 * session settings.
 */
#include "input/knCohortIndex.h"

#include "session/knSession.h"

knCohortIndex::knCohortIndex(const knSession& session, int32_t index) : index_(index) {
  const int32_t t = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  const int32_t mode = session.GetInt(knSession::NV_DELAY_MODE);
  if (t == 6) types_ = 3;
  else if (t >= 3 && t <= 5) types_ = 2;
  kinds_ = mode == 2 ? 2 : 1;
  switch (t) {
    case 1: jump_ = true; break;
    case 2: comparabilityRatio_ = true; break;
    case 3: jump_ = index % 2 == 0; comparabilityRatio_ = !jump_; break;
    case 4: jump_ = index % 2 == 0; break;
    case 5: comparabilityRatio_ = index % 2 == 0; break;
    case 6: jump_ = index % 3 == 0; comparabilityRatio_ = index % 3 == 1; break;
    default: break;
  }
  // GetGroupAndKind divides by types_, so types_ must be set before this line. With 3 types, index
  // 7 gives 2, which is even.
  if (mode == 2) delayKind_ = GetGroupAndKind() % 2 == 0;
  else delayKind_ = mode == 1;
}
