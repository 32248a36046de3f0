#pragma once
// knCohortIndex: what a cohort index of a run stands for. The by-groups of
// the input are expanded by analysis type (3 types when NV_JUMP_CR_MODEL is
// 6, 2 when it is 3 to 5, else 1) and delay kind (2 kinds, the delay kind
// first, when NV_DELAY_MODE is 2, else 1):
//   index = (by-group x kinds + kind) x types + type.
// Every rule that reads meaning from an index (the reader's type flags, the
// record processing's response columns, the run driver's model type and
// observation count) asks this one class.
//
// Model type by t = NV_JUMP_CR_MODEL and the index r: t = 1 jump; 2
// comparability ratio; 3 jump for even r, comparability ratio for odd; 4
// jump for even r (standard for odd); 5 comparability ratio for even r
// (standard for odd); 6 r mod 3: 0 jump, 1 comparability ratio, 2 standard.
// Delay kind: NV_DELAY_MODE 2: the even values of index / types; 1: always;
// otherwise never.
//
// Thread safety: a plain value.

#include <cstdint>

class knSession;

class knCohortIndex {
 public:
  knCohortIndex(const knSession& session, int32_t index);

  int32_t GetIndex() const { return index_; }
  // Analysis types and delay kinds per by-group of the input.
  int32_t GetTypesPerGroup() const { return types_; }
  int32_t GetKindsPerGroup() const { return kinds_; }
  // index / types: the by-group and delay kind together.
  int32_t GetGroupAndKind() const { return index_ / types_; }
  // The by-group of the input (index / types / kinds).
  int32_t GetByGroup() const { return index_ / types_ / kinds_; }
  bool IsJump() const { return jump_; }
  bool IsComparabilityRatio() const { return comparabilityRatio_; }
  bool IsDelayKind() const { return delayKind_; }

 private:
  int32_t index_;
  int32_t types_ = 1;
  int32_t kinds_ = 1;
  bool jump_ = false;
  bool comparabilityRatio_ = false;
  bool delayKind_ = false;
};
