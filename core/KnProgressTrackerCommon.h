#pragma once
// KnProgressTracker: the common part of the progress trackers (its file name
// differs from knProgressTracker.h in more than case). It holds the
// parent of a tracker, the list of its sub-progress interfaces and a
// recursive lock, and implements the sub-progress scheme: acquiring,
// releasing and disposing of sub-progress interfaces, and mapping a
// sub-progress position into this tracker's subrange. The range, position and
// texts belong to the subclasses.
//
// Ownership: the parent is borrowed. The sub-progress interfaces in the list
// are owned: each is disposed of when it is released, and a concrete tracker
// releases them all when it is destroyed.
// Thread safety: the lock guards the list and the averaging update of this
// tracker from several sub-progress interfaces; sub-progress interfaces may
// be acquired, released and reported to from different threads. Everything
// else is the subclass's affair.
//
// Calling order: the parent calls AcquireSubProgressInterface, sets its
// subrange to the part of its range the sub-operation covers, and hands the
// sub-progress to the sub-operation, which sets the sub-progress range and
// positions; each position change moves the parent inside its subrange.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/KnMutex.h"
#include "core/KnProgressInterface.h"

class KnBackgroundProgressTracker;

class KnProgressTracker : public KnProgressInterface {
 public:
  KnProgressTracker();
  ~KnProgressTracker() override;

  // The object itself.
  const KnProgressInterface* GetInterface() const override;
  KnProgressInterface* GetInterface() override;

  // Under the lock: a new interface from GenerateNewSubProgressInterface is
  // linked to this tracker, appended to the list and set to its own minimum.
  // Null when none was made.
  KnProgressInterface* AcquireSubProgressInterface() override;
  // With one sub-progress the position is mapped linearly into the subrange
  // (its ends exactly onto the subrange ends); with several, this tracker
  // shows their mean completion spread over the subrange.
  void RespondToSubProgressPositionChange(KnProgressInterface* pProgress, int32_t iOldPosition,
                                          int32_t iNewPosition, bool bCheckOwner) override;
  void StepByPercent(int16_t iPercent) override;
  void OffsetPosition(int32_t iDelta) override;
  void Hide() override {}
  void Show() override {}
  // Releases the entries from the last to the first.
  void ReleaseAllSubProgressInterfaces() override;
  // Raises when pInterface is null or not in the list.
  void ReleaseSubProgressInterface(KnProgressInterface* pInterface) override;
  void ResetPosition() override;
  void StepBy(int32_t iStep) override;
  void StepIt() override;
  // With a parent: the parent's answer; without: false.
  bool GetIsCancelled() override;
  bool ShouldContinue() override;
  bool GetIsAborted() override;
  int16_t GetPercentComplete() override;
  bool GetIsPaused() override;
  bool SetPercentComplete(int16_t iPercent) override;
  // SetProcessText with sText; iValue is not used.
  void SetSubrangeText(const char* sText, int32_t iValue) override;
  void SetSuper(KnProgressInterface* pSuper) override;

  // Destroys a sub-progress interface that is being released.
  virtual void DisposeOfOldSubProgressInterface(KnProgressInterface* pInterface) = 0;
  // Makes a new sub-progress interface, not yet linked.
  virtual KnProgressInterface* GenerateNewSubProgressInterface() = 0;
  // The list entry iIndex; raises when the list is empty or iIndex is
  // outside it.
  virtual KnProgressInterface* GetSubProgressInterface(int32_t iIndex);
  virtual KnProgressInterface* GetSuper();
  virtual bool GetIgnoreSubProgress() = 0;
  virtual bool HasSuper();
  virtual bool OwnsSubProgressInterface(KnProgressInterface* pInterface);
  virtual KnMutex* GetMutex();
  virtual int32_t GetNumSubProgressInterfaces();

  // SetPosition, then ShouldContinue.
  bool SetPositionAndContinue(int32_t iPosition);
  // Format into a 1024-character buffer keeping at most min(n, 1023) - 1
  // characters, then SetOperationText / SetProcessText. n below 1 counts as 1.
  void FormatOperationText(int32_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void FormatProcessText(int32_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));

 protected:
  // Moves this tracker to where iNewPosition of pProgress falls in the
  // subrange [subMin, subMax]: exactly onto an end at pProgress's ends,
  // otherwise p = subMin + (subMax - subMin) * (iNew - pMin) / (pMax - pMin)
  // truncated toward zero; nothing when pProgress's range is empty.
  void FollowSubProgressPosition(KnProgressInterface* pProgress, int32_t subMin, int32_t subMax,
                                 int32_t iNewPosition);
  // Adds iStep to position only when the sum stays <= maximum; a
  // compare-and-swap, so that steps from several threads are not lost.
  static void StepWithinMaximum(std::atomic<int32_t>& position, const std::atomic<int32_t>& maximum,
                                int32_t iStep);
  // The checks of a job tracker's DisposeOfOldSubProgressInterface: raises
  // when pOldInterface is null, not in the list or not a
  // KnBackgroundProgressTracker; otherwise releases its sub-progress
  // interfaces, detaches it and returns it (not yet deleted).
  KnBackgroundProgressTracker* DetachOldSubProgress(KnProgressInterface* pOldInterface);

 private:
  std::atomic<KnProgressInterface*> pSuper_;  // borrowed; null when this is no sub-progress
  KnMutex mutex_;                // guards vSubProgress_
  std::vector<KnProgressInterface*> vSubProgress_;  // owned, in acquisition order
};
