#pragma once
// knMultiProgressTracker: the tracker of a whole analysis run. It holds one
// per-cohort tracker for every cohort of the run, an overall position, the
// process text and the cancel flag. The run driver reports the overall
// position and gives each cohort's fit its own per-cohort tracker; the run
// window polls which cohorts are running and shows a bar for each.
//
// Every per-cohort tracker points at this tracker's cancel flag, and its
// GetIsCancelled forwards here, so one SetIsCancelled(true) reaches every
// cohort. The cancel and exception flags are set only at construction:
// SetNumOfCohorts keeps a cancel pressed before it.
//
// Ownership: the window owns the tracker. The tracker owns every per-cohort
// tracker and sub-progress it has made and keeps each alive until it is
// destroyed, so a pointer once handed out never dangles while it lives.
// Thread safety: the overall values and flags are atomic; the process text is
// copied under a lock. SetNumOfCohorts builds the new per-cohort map aside
// and swaps it in under the lock that GetCohortProgress, FindCohortProgress
// and GetCohortsRunning take, so the interface timer never sees a half-built
// map. The bars themselves are read without a lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KnProgressTrackerCommon.h"
#include "core/KnString.h"

class knBackgroundProgressTrackerWithBar;

class knMultiProgressTracker : public KnProgressTracker {
 public:
  // Empty process text, no sub-progress, then Init with iNumOfCohorts.
  explicit knMultiProgressTracker(int32_t iNumOfCohorts);
  ~knMultiProgressTracker() override;

  // Range [1, 100] at 1, step 1, sub-progress hidden, subrange [0, 100],
  // sub-position 0, sub-progress not ignored, and n new per-cohort trackers
  // (indices 0 to n - 1, bar [0, 100] at 0). The cancel and exception flags
  // are not touched.
  void Init(int32_t n);
  // Init with n; the process text and the current sub-progress stay.
  void SetNumOfCohorts(int32_t n);
  // The per-cohort tracker of cohort iIndex, or null when there is none.
  knBackgroundProgressTrackerWithBar* GetCohortProgress(int32_t iIndex) const;
  // The same, checked against 0 <= iIndex < the number of cohorts.
  knBackgroundProgressTrackerWithBar* FindCohortProgress(int32_t iIndex) const;
  // The cohort indices, ascending, whose bar position is > 0 and < 100.
  std::vector<int32_t> GetCohortsRunning() const;

  // A copy taken under the text lock.
  KnString GetProcessText() const;
  // A null text is ignored.
  void SetProcessText(const char* sText) override;
  void SetIsCancelled(bool bCancel) { bCancelled_.store(bCancel); }
  bool GetIsCancelled() override { return bCancelled_.load(); }
  bool GetExceptionThrown() const { return bExceptionThrown_.load(); }
  void SetExceptionThrown(bool bThrown) { bExceptionThrown_.store(bThrown); }
  bool ShowSubProgress() const { return bShowSubProgress_.load(); }
  void SetShowSubProgress(bool bShow) { bShowSubProgress_.store(bShow); }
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

  // Every call makes a new sub-progress (as GenerateNewSubProgressInterface).
  KnProgressInterface* AcquireSubProgressInterface() override;
  // A new tracker from the current subrange and sub-position, with this
  // tracker as parent and its cancel flag; it becomes the current one.
  KnProgressInterface* GenerateNewSubProgressInterface() override;
  // The current sub-progress; null before the first
  // AcquireSubProgressInterface.
  knBackgroundProgressTrackerWithBar* GetSubProgress() const { return pSubProgress_.load(); }
  // Raises when pOldInterface is null, not in the list or not a
  // KnBackgroundProgressTracker; otherwise releases its sub-progress
  // interfaces, detaches and deletes it.
  void DisposeOfOldSubProgressInterface(KnProgressInterface* pOldInterface) override;

  void Refresh() override {}
  void SetOperationText(const char*) override {}

 private:
  using CohortMap = std::map<int32_t, knBackgroundProgressTrackerWithBar*>;

  std::atomic<int32_t> iMaximum_;
  std::atomic<int32_t> iMinimum_;
  std::atomic<int32_t> iPosition_;
  std::atomic<int32_t> iStep_;
  std::atomic<bool> bCancelled_;
  std::atomic<bool> bExceptionThrown_;
  std::atomic<bool> bShowSubProgress_;
  mutable std::mutex textMutex_;  // guards sProcessText_
  KnString sProcessText_;
  std::atomic<int32_t> iSubrangeMaximum_;
  std::atomic<int32_t> iSubrangeMinimum_;
  std::atomic<int32_t> iSubPosition_;
  std::atomic<bool> bIgnoreSubProgress_;

  // Guards mCohorts_ and vOwned_. The readers hold it only for the lookup.
  mutable std::mutex cohortMutex_;
  CohortMap mCohorts_;  // the current per-cohort trackers, by cohort index
  // Every per-cohort tracker and sub-progress ever made; kept until
  // destruction because the interface timer may still hold an old one.
  std::vector<std::unique_ptr<knBackgroundProgressTrackerWithBar>> vOwned_;
  std::atomic<knBackgroundProgressTrackerWithBar*> pSubProgress_;  // the current one, in vOwned_
};
