#pragma once
// knCohortRecordLayout: where the records of one cohort (a by-group as the
// cohort tree shows it) lie in an output file. A run writes r records per
// by-group, one per sub-model, back to back:
//   jump / comparability-ratio models on delay and non-delay data  2k
//   jump / comparability-ratio models                                k
//   delay and non-delay data                                         2
//   otherwise                                                        1
// with k the sub-models of a jump / comparability-ratio run
// (GetCohortOffsetForJCR: 3 when NV_JUMP_CR_MODEL is 6, 2 when it is 3, 4
// or 5, else 1). Sub-model slot s (0 .. r-1) of cohort c is record c * r + s;
// on delay data the k delay slots come first, then the k non-delay ones, so
// slot s is delay kind s / k and analysis type s % k. The windows pass six
// slots (kNumSubModelSlots), the most a run has (2 x 3).
// Thread safety: a plain value.

#include <cstdint>

class knSession;

class knCohortRecordLayout {
 public:
  static constexpr int kNumSubModelSlots = 6;

  explicit knCohortRecordLayout(const knSession& session);
  knCohortRecordLayout(int32_t iJumpCRModel, bool bDelayAndNonDelay);

  // Sub-models per cohort of a jump / comparability-ratio type (1 for none).
  static int GetCohortOffsetForJCR(int32_t iJumpCRModel);

  bool IsJCR() const { return m_bJCR; }
  bool IsDelay() const { return m_bDelay; }
  int GetSubModelsPerCohort() const { return m_iTypes; }
  int GetRecordsPerCohort() const { return m_iTypes * (m_bDelay ? 2 : 1); }
  // Whether the run added a by-variable that names the sub-model (the last
  // part of a record's label): with more than one record per cohort.
  bool HasSubModelByVariable() const { return GetRecordsPerCohort() > 1; }
  // Record index of slot s of cohort c.
  int GetRecordIndex(int iCohort, int iSlot) const { return iCohort * GetRecordsPerCohort() + iSlot; }
  // The cohort a record belongs to and its slot there.
  int GetCohortOfRecord(int iRecord) const { return iRecord / GetRecordsPerCohort(); }
  int GetSlotOfRecord(int iRecord) const { return iRecord % GetRecordsPerCohort(); }
  // Delay (true) or non-delay data of a slot; false outside delay runs.
  bool IsDelaySlot(int iSlot) const { return m_bDelay && iSlot < m_iTypes; }
  // The analysis type (0 .. k-1) of a slot.
  int GetSubModelOfSlot(int iSlot) const { return iSlot % m_iTypes; }

 private:
  bool m_bJCR = false;
  bool m_bDelay = false;
  int m_iTypes = 1;
};
