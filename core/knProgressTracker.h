#pragma once
// knProgressTracker: the tracker of one background job of a window (reading
// or saving an output file, reading input data, converting a spreadsheet,
// compressing adjustment groups, exporting). The job's native code reports to
// it; the window's timer reads its process text and its position within its
// range; the window's cancel button sets its cancel flag.
//
// A fresh tracker reads the range [1, 100] at position 1, step 1, subrange
// [0, 100], sub-position 0. Its setters store what they are given, unchecked.
// AcquireSubProgressInterface hands out its current sub-progress, a
// knBackgroundProgressTrackerWithBar that points at this tracker's cancel
// flag.
//
// Ownership: the window owns the tracker. The tracker owns every
// sub-progress it has made; each stays alive until the tracker is destroyed,
// so a pointer once handed out never dangles while the tracker lives.
// Thread safety: the range, position, subrange and flags are atomic; the
// process text is copied under a lock. The user-interface thread may read and
// cancel while the job's threads write.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KnProgressTrackerCommon.h"
#include "core/KnString.h"

class knBackgroundProgressTrackerWithBar;

class knProgressTracker : public KnProgressTracker {
 public:
  // Empty process text, then Init.
  knProgressTracker();
  ~knProgressTracker() override;

  // Range [1, 100] at 1, step 1, subrange [0, 100], sub-position 0, sub-progress
  // not ignored, and a new current sub-progress from that subrange. The cancel
  // and exception flags are set only at construction.
  void Init();

  // A copy taken under the text lock.
  KnString GetProcessText() const;
  // A null text is ignored.
  void SetProcessText(const char* sText) override;
  void SetIsCancelled(bool bCancel) { bCancelled_.store(bCancel); }
  bool GetIsCancelled() override { return bCancelled_.load(); }
  bool GetExceptionThrown() const { return bExceptionThrown_.load(); }
  void SetExceptionThrown(bool bThrown) { bExceptionThrown_.store(bThrown); }
  bool GetIsAborted() override { return false; }
  bool GetIsPaused() override { return false; }

  int32_t GetMinimum() override { return iMinimum_.load(); }
  int32_t GetMaximum() override { return iMaximum_.load(); }
  int32_t GetPosition() override { return iPosition_.load(); }
  int32_t GetStep() override { return iStep_.load(); }
  void SetMinimum(int32_t iMinimum) override { iMinimum_.store(iMinimum); }
  void SetMaximum(int32_t iMaximum) override { iMaximum_.store(iMaximum); }
  // Stores the position: no clamping, no notification.
  void SetPosition(int32_t iPosition) override { iPosition_.store(iPosition); }
  void SetStep(int32_t iStep) override { iStep_.store(iStep); }
  // Minimum first, then maximum.
  void SetRange(int32_t iMinimum, int32_t iMaximum) override;
  // Advances only when the result stays <= the maximum.
  void StepBy(int32_t iStep) override;
  // Unchecked.
  void StepIt() override;
  void ResetPosition() override;

  int32_t GetSubrangeMinimum() override { return iSubrangeMinimum_.load(); }
  int32_t GetSubrangeMaximum() override { return iSubrangeMaximum_.load(); }
  void SetSubrangeMinimum(int32_t iMinimum) override { iSubrangeMinimum_.store(iMinimum); }
  void SetSubrangeMaximum(int32_t iMaximum) override { iSubrangeMaximum_.store(iMaximum); }
  int32_t GetSubPosition() const { return iSubPosition_.load(); }
  void SetSubPosition(int32_t iPosition) { iSubPosition_.store(iPosition); }
  void SetIgnoreSubProgress(bool bIgnore) override { bIgnoreSubProgress_.store(bIgnore); }
  bool GetIgnoreSubProgress() override { return bIgnoreSubProgress_.load(); }

  // The current sub-progress; makes nothing.
  KnProgressInterface* AcquireSubProgressInterface() override;
  // A new sub-progress from the current subrange and sub-position; it
  // becomes the current one and is returned.
  KnProgressInterface* GenerateNewSubProgressInterface() override;
  knBackgroundProgressTrackerWithBar* GetSubProgress() const { return pSubProgress_.load(); }
  // Raises when pOldInterface is null, not in the list or not a
  // KnBackgroundProgressTracker; otherwise releases its sub-progress
  // interfaces, detaches and deletes it.
  void DisposeOfOldSubProgressInterface(KnProgressInterface* pOldInterface) override;

  void Refresh() override {}
  void SetOperationText(const char*) override {}

 private:
  // Makes a sub-progress from the current subrange; caller holds subMutex_.
  knBackgroundProgressTrackerWithBar* MakeSubProgress();

  std::atomic<int32_t> iMaximum_;
  std::atomic<int32_t> iMinimum_;
  std::atomic<int32_t> iPosition_;
  std::atomic<int32_t> iStep_;
  std::atomic<bool> bCancelled_;
  std::atomic<bool> bExceptionThrown_;
  mutable std::mutex textMutex_;  // guards sProcessText_
  KnString sProcessText_;
  std::atomic<int32_t> iSubrangeMaximum_;
  std::atomic<int32_t> iSubrangeMinimum_;
  std::atomic<int32_t> iSubPosition_;
  std::atomic<bool> bIgnoreSubProgress_;
  std::mutex subMutex_;  // guards vOwnedSubProgress_
  // Every sub-progress made, the current one included; kept until destruction.
  std::vector<std::unique_ptr<knBackgroundProgressTrackerWithBar>> vOwnedSubProgress_;
  std::atomic<knBackgroundProgressTrackerWithBar*> pSubProgress_;  // the current one, in the list above
};
