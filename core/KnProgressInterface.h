#pragma once
// KnProgressInterface: the abstract interface through which a long operation
// reports how far it has come, learns whether it should stop, and hands a part
// of its work to a sub-operation.
//
// An interface has a range [minimum, maximum] with a position inside it, a
// step size, a subrange (the part of the range the current sub-operation
// covers), sub-progress interfaces whose position changes are mapped into the
// subrange, a cancellation query and a process text. Positions, bounds and the
// step are 32-bit integers; percentages are 16-bit integers.
//
// Texts are C texts; a null pointer is allowed wherever a text is passed.
// The interface holds no data; ownership and thread safety belong to each
// implementation (KnNullProgress, KnProgressTracker and its subclasses).
// Nothing here raises an exception.

#include <cstdint>

class KnProgressInterface {
 public:
  constexpr KnProgressInterface() noexcept = default;
  virtual ~KnProgressInterface();

  // The object itself.
  virtual const KnProgressInterface* GetInterface() const;
  virtual KnProgressInterface* GetInterface();

  virtual void Refresh() = 0;
  // Makes (or hands out) a sub-progress interface for a sub-operation; the
  // implementation keeps ownership of it.
  virtual KnProgressInterface* AcquireSubProgressInterface() = 0;
  // Called by the sub-progress pProgress after its position changed from
  // iOldPosition to iNewPosition; with bCheckOwner the receiver first checks
  // that pProgress is one of its sub-progress interfaces.
  virtual void RespondToSubProgressPositionChange(KnProgressInterface* pProgress, int32_t iOldPosition,
                                                  int32_t iNewPosition, bool bCheckOwner) = 0;
  // position += iPercent * 100 / (maximum - minimum).
  virtual void StepByPercent(int16_t iPercent) = 0;
  virtual void OffsetPosition(int32_t iDelta) = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  virtual void ReleaseAllSubProgressInterfaces() = 0;
  virtual void ReleaseSubProgressInterface(KnProgressInterface* pInterface) = 0;
  virtual void ResetPosition() = 0;
  virtual void StepBy(int32_t iStep) = 0;
  virtual void StepIt() = 0;
  // True when the work is to stop at the next opportunity.
  virtual bool GetIsCancelled() = 0;
  // Neither GetIsCancelled nor GetIsAborted.
  virtual bool ShouldContinue() = 0;
  virtual int32_t GetPosition() = 0;
  virtual int32_t GetMaximum() = 0;
  virtual int32_t GetMinimum() = 0;
  virtual int32_t GetSubrangeMaximum() = 0;
  virtual int32_t GetSubrangeMinimum() = 0;
  virtual bool GetIsAborted() = 0;
  // (position - minimum) * 100 / (maximum - minimum).
  virtual int16_t GetPercentComplete() = 0;
  virtual int32_t GetStep() = 0;
  virtual bool GetIsPaused() = 0;
  virtual void SetMaximum(int32_t iMaximum) = 0;
  virtual void SetMinimum(int32_t iMinimum) = 0;
  virtual void SetOperationText(const char* sText) = 0;
  // position := minimum + (maximum - minimum) * iPercent / 100; answers
  // ShouldContinue.
  virtual bool SetPercentComplete(int16_t iPercent) = 0;
  virtual void SetPosition(int32_t iPosition) = 0;
  virtual void SetProcessText(const char* sText) = 0;
  // Sets both bounds in an order that keeps every intermediate range valid:
  // when iMinimum >= the current maximum the maximum goes first, otherwise the
  // minimum.
  virtual void SetRange(int32_t iMinimum, int32_t iMaximum);
  virtual void SetStep(int32_t iStep) = 0;
  // The same order rule with the subrange maximum.
  virtual void SetSubrange(int32_t iMinimum, int32_t iMaximum);
  // While true, position changes of sub-progress interfaces do not move this
  // interface.
  virtual void SetIgnoreSubProgress(bool bIgnore) = 0;
  virtual void SetSubrangeMaximum(int32_t iMaximum) = 0;
  virtual void SetSubrangeMinimum(int32_t iMinimum) = 0;
  // Shows sText as the process text; iValue is not used.
  virtual void SetSubrangeText(const char* sText, int32_t iValue) = 0;
  virtual void SetSuper(KnProgressInterface* pSuper) = 0;
};
