#pragma once
// KnBackgroundProgressTracker: the complete progress tracker of the core
// library for work on background threads. It keeps the range, position,
// subrange and step, validates every bound it is given, clamps the position
// into the range, and tells its parent of every position change. Its
// sub-progress interfaces are trackers of its own type.
//
// Invariants kept by the setters: minimum < maximum and
// minimum <= subrange minimum < subrange maximum <= maximum. A bound that
// would break them is ignored, not reported; changing a bound does not move
// the position. It keeps no text.
//
// Ownership: owns the sub-progress trackers it hands out (see
// KnProgressTracker). Thread safety: one thread at a time sets the values
// (the thread doing the work the tracker describes); the values are atomic
// cells, so a parent averaging its sub-progress interfaces may read them from
// another thread.

#include <atomic>
#include <cstdint>

#include "core/KnProgressTrackerCommon.h"

class KnBackgroundProgressTracker : public KnProgressTracker {
 public:
  // Range [0, 100], position 0, subrange [0, 100], step 1, sub-progress not
  // ignored.
  KnBackgroundProgressTracker();
  ~KnBackgroundProgressTracker() override;

  void Refresh() override {}
  void SetOperationText(const char*) override {}
  void SetProcessText(const char*) override {}

  int32_t GetMinimum() override { return iMinimum_.load(); }
  int32_t GetMaximum() override { return iMaximum_.load(); }
  int32_t GetPosition() override { return iPosition_.load(); }
  int32_t GetSubrangeMinimum() override { return iSubrangeMinimum_.load(); }
  int32_t GetSubrangeMaximum() override { return iSubrangeMaximum_.load(); }
  int32_t GetStep() override { return iStep_.load(); }
  bool GetIgnoreSubProgress() override { return bIgnoreSubProgress_.load(); }

  // Clamps iPosition into [minimum, maximum] and stores it; a changed
  // position is passed on to the parent.
  void SetPosition(int32_t iPosition) override;
  // Ignored unless it leaves minimum < maximum; pulls the subrange in first.
  void SetMaximum(int32_t iMaximum) override;
  void SetMinimum(int32_t iMinimum) override;
  // Stored only when subrange minimum < iMaximum <= maximum.
  void SetSubrangeMaximum(int32_t iMaximum) override;
  // Stored only when minimum <= iMinimum < subrange maximum.
  void SetSubrangeMinimum(int32_t iMinimum) override;
  void SetStep(int32_t iStep) override { iStep_.store(iStep); }
  void SetIgnoreSubProgress(bool bIgnore) override { bIgnoreSubProgress_.store(bIgnore); }

  void ResetPosition() override;
  void StepBy(int32_t iStep) override;
  void StepIt() override;

  // A new tracker in its state at construction.
  KnProgressInterface* GenerateNewSubProgressInterface() override;
  // Raises when pInterface is null, not in the list or not of this type;
  // otherwise releases its own sub-progress interfaces and deletes it.
  void DisposeOfOldSubProgressInterface(KnProgressInterface* pInterface) override;

 protected:
  // Stores the range and position as given, without the checks; for
  // subclasses that copy another tracker's state.
  void StoreRangeUnchecked(int32_t iMinimum, int32_t iMaximum, int32_t iPosition);

 private:
  std::atomic<int32_t> iMinimum_;
  std::atomic<int32_t> iMaximum_;
  std::atomic<int32_t> iPosition_;
  std::atomic<int32_t> iSubrangeMinimum_;
  std::atomic<int32_t> iSubrangeMaximum_;
  std::atomic<int32_t> iStep_;
  std::atomic<bool> bIgnoreSubProgress_;
};
