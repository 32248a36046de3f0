#pragma once
// knBackgroundProgressTrackerWithBar: the tracker of one cohort in a run, and
// the sub-progress that the application trackers hand out. Besides what it
// inherits from KnBackgroundProgressTracker it holds a bar (minimum, maximum,
// position) that a worker writes and the user-interface thread reads at any
// time without a lock, a pointer to its owner's cancel flag, a process text
// and a started flag.
//
// Two sets of numbers: the interface getters (GetMinimum, GetMaximum,
// GetPosition called through KnProgressInterface) answer the inherited
// tracker values, while this class's own GetMinimum, GetMaximum and
// GetPosition, called on the concrete class, answer the bar. SetPosition and
// StepBy move the bar only; they neither clamp nor notify the parent.
//
// Ownership: the parent and the cancel flag are borrowed and must outlive the
// tracker; the sub-progress trackers it hands out are owned.
// Thread safety: the bar and the flags are atomic; StepBy adds under the bar
// lock, so steps from several threads are not lost; the process text is
// copied under its own lock. One worker at a time writes the other values.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/KnBackgroundProgressTracker.h"
#include "core/KnString.h"

class knBackgroundProgressTrackerWithBar : public KnBackgroundProgressTracker {
 public:
  // Inherited range [0, 100], position 0, step 5; the bar [iMinimum,
  // iMaximum] at iPosition; pbCancel may be null. Then SetSuper with pSuper
  // when it is not null.
  knBackgroundProgressTrackerWithBar(KnProgressInterface* pSuper, int32_t iMinimum, int32_t iMaximum,
                                     int32_t iPosition, const std::atomic<bool>* pbCancel);
  // Inherited range and bar [iMinimum, iMaximum] at 0, step 5, no cancel
  // flag; SetSuper with pSuper, then pSuper's subrange := [its position,
  // iMaximum].
  knBackgroundProgressTrackerWithBar(KnProgressInterface* pSuper, int32_t iMinimum, int32_t iMaximum);
  ~knBackgroundProgressTrackerWithBar() override;

  // Parent := pSuper. A knProgressTracker parent also gives its range and
  // position to the inherited values and its subrange and sub-position to
  // the bar; a parent of this class gives its bar. Other parents only become
  // the parent.
  void SetSuper(KnProgressInterface* pSuper) override;
  // Bar position := iPosition (one atomic store).
  void SetPosition(int32_t iPosition) override;
  // Bar position += iStep, atomically.
  void StepBy(int32_t iStep) override;

  // The bar, read atomically; these hide the interface getters on purpose.
  int32_t GetMinimum() const { return iBarMinimum_.load(); }
  int32_t GetMaximum() const { return iBarMaximum_.load(); }
  int32_t GetPosition() const { return iBarPosition_.load(); }

  // A null text is ignored.
  void SetProcessText(const char* sText) override;
  // A copy taken under the text lock.
  KnString GetProcessText() const;

  // The owner's cancel flag; false without one.
  bool IsCancelRequested() const;
  void SetStarted(bool bStarted);
  bool GetStarted() const;
  // Inherited range [0, 100], position 0, step 5; bar 0, 0, 0; no cancel
  // flag; not started.
  void Reset();

  // Maps the sub-progress position into the inherited subrange and puts it
  // on the bar: the one-sub-progress mapping of KnProgressTracker without
  // owner check, ignore flag or averaging.
  void RespondToSubProgressPositionChange(KnProgressInterface* pProgress, int32_t iOldPosition,
                                          int32_t iNewPosition, bool bCheckOwner) override;
  // A new tracker with this tracker's parent, bar range and cancel flag, bar
  // position 0.
  KnProgressInterface* GenerateNewSubProgressInterface() override;

 private:
  std::atomic<const std::atomic<bool>*> pbCancel_;  // borrowed; may be null
  mutable std::mutex textMutex_;                    // guards sProcessText_
  KnString sProcessText_;
  mutable std::mutex barMutex_;  // guards StepBy and bStarted_
  bool bStarted_;
  std::atomic<int32_t> iBarPosition_;
  std::atomic<int32_t> iBarMinimum_;
  std::atomic<int32_t> iBarMaximum_;
};
