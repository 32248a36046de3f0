#pragma once
// KnNullProgress: the progress interface that records nothing and never
// cancels. A caller without a display makes a local KnNullProgress and passes
// it where a progress interface is required.
//
// It reads as the range [0, 1] at position 0, the subrange [0, 1], step 1 and
// 0 percent; every stop query is false, ShouldContinue and SetPercentComplete
// answer true, and it is its own sub-progress interface.
// Thread safety: stateless; any number of threads may use one object at once.

#include "core/KnProgressInterface.h"

class KnNullProgress : public KnProgressInterface {
 public:
  constexpr KnNullProgress() noexcept = default;
  ~KnNullProgress() override;

  void Refresh() override {}
  KnProgressInterface* AcquireSubProgressInterface() override { return this; }
  void RespondToSubProgressPositionChange(KnProgressInterface*, int32_t, int32_t, bool) override {}
  void StepByPercent(int16_t) override {}
  void OffsetPosition(int32_t) override {}
  void Hide() override {}
  void Show() override {}
  void ReleaseAllSubProgressInterfaces() override {}
  void ReleaseSubProgressInterface(KnProgressInterface*) override {}
  void ResetPosition() override {}
  void StepBy(int32_t) override {}
  void StepIt() override {}
  bool GetIsCancelled() override { return false; }
  bool ShouldContinue() override { return true; }
  int32_t GetPosition() override { return GetSubrangeMinimum(); }
  int32_t GetMaximum() override { return GetMinimum() + 1; }
  int32_t GetMinimum() override { return 0; }
  int32_t GetSubrangeMaximum() override { return GetSubrangeMinimum() + 1; }
  int32_t GetSubrangeMinimum() override { return 0; }
  bool GetIsAborted() override { return false; }
  int16_t GetPercentComplete() override { return 0; }
  int32_t GetStep() override { return 1; }
  bool GetIsPaused() override { return false; }
  void SetMaximum(int32_t) override {}
  void SetMinimum(int32_t) override {}
  void SetOperationText(const char*) override {}
  bool SetPercentComplete(int16_t) override { return true; }
  void SetPosition(int32_t) override {}
  void SetProcessText(const char*) override {}
  void SetStep(int32_t) override {}
  void SetIgnoreSubProgress(bool) override {}
  void SetSubrangeMaximum(int32_t) override {}
  void SetSubrangeMinimum(int32_t) override {}
  void SetSubrangeText(const char*, int32_t) override {}
  void SetSuper(KnProgressInterface*) override {}
};

// The process-wide null progress. It is constant-initialised, so it exists
// before main runs and may be used from any static initialiser.
extern KnNullProgress gKnNullProgress;
