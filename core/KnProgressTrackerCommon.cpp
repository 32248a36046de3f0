/*
 * Folds the positions of sub-progress interfaces into the subrange of the tracker that owns them,
 * and answers stop queries by asking upwards. A sub-progress interface is linked to its super and
 * listed before it is used; its position changes arrive in RespondToSubProgressPositionChange,
 * which turns them into a SetPosition here. Cancel, abort and pause queries follow pSuper_, and
 * without a super the answer is false. The recursive mutex_ guards the list, while pSuper_ is
 * atomic and read without it.
 */
#include "core/KnProgressTrackerCommon.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/KnBackgroundProgressTracker.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnLock.h"

namespace {

constexpr const char* kClassName = "KnProgressTracker";

// decltype(auto) passes on whatever KnWithCallpath returns, so void and pointer bodies share one
// wrapper.
template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClassName, std::forward<F>(f));
}

// Keeps at most min(n, 1023) - 1 characters of the formatted text.
void FormatLimited(char (&buffer)[1024], int32_t n, const char* format, va_list args) {
  // The lower bound of 1 leaves vsnprintf room for the terminating zero, so n <= 0 gives an empty
  // text; n = 10 keeps 9 characters and n = 5000 keeps 1022.
  const int32_t limit = std::min<int32_t>(std::max<int32_t>(n, 1), 1023);
  std::vsnprintf(buffer, static_cast<size_t>(limit), format ? format : "", args);
}

}  // namespace

KnProgressTracker::KnProgressTracker() : pSuper_(nullptr) {}

// The subclasses release the list in their own destructors, where
// DisposeOfOldSubProgressInterface can still be called.
KnProgressTracker::~KnProgressTracker() = default;

const KnProgressInterface* KnProgressTracker::GetInterface() const { return this; }

KnProgressInterface* KnProgressTracker::GetInterface() { return this; }

KnProgressInterface* KnProgressTracker::AcquireSubProgressInterface() {
  return WithCallpath("AcquireSubProgressInterface", [&]() -> KnProgressInterface* {
    KnLock lock(mutex_);
    KnProgressInterface* pNew = GenerateNewSubProgressInterface();
    if (!pNew) return nullptr;
    // The super is set and the entry listed before the first SetPosition, so that a position
    // report from pNew finds this tracker and passes its ownership check.
    pNew->SetSuper(this);
    vSubProgress_.push_back(pNew);
    // May call back into this tracker on the same thread: the lock is recursive.
    pNew->SetPosition(pNew->GetMinimum());
    pNew->SetOperationText(nullptr);
    pNew->SetProcessText(nullptr);
    return pNew;
  });
}

void KnProgressTracker::RespondToSubProgressPositionChange(KnProgressInterface* pProgress, int32_t /*iOldPosition*/,
                                                           int32_t iNewPosition, bool bCheckOwner) {
  WithCallpath("RespondToSubProgressPositionChange", [&] {
    // The ownership check comes before the ignore test, so a foreign pProgress raises even while
    // sub-progress is ignored.
    if (bCheckOwner && !OwnsSubProgressInterface(pProgress))
      KnException::Generate("pProgress is not a sub-progress of *this", "RespondToSubProgressPositionChange");
    if (GetIgnoreSubProgress()) return;

    const int32_t subMin = GetSubrangeMinimum();
    const int32_t subMax = GetSubrangeMaximum();
    if (GetNumSubProgressInterfaces() == 1) {
      if (!pProgress) return;
      FollowSubProgressPosition(pProgress, subMin, subMax, iNewPosition);
      return;
    }

    // Several sub-progress interfaces: show their mean completion,
    //   p = (subMax - subMin) * sum_i percent_i / (count * 100) + subMin,
    // truncated toward zero and kept inside the subrange.
    KnLock lock(mutex_);
    int32_t sum = 0;
    // Each percentage is asked for afresh, so iNewPosition plays no part here. With subrange [0,
    // 50] and two entries at 50 and 100 percent, sum is 150, fraction 0.75 and p 37. An empty list
    // gives subMin.
    for (KnProgressInterface* pSub : vSubProgress_) sum += pSub->GetPercentComplete();
    const size_t count = vSubProgress_.size();
    const double fraction = count == 0 ? 0.0 : sum / (static_cast<double>(count) * 100.0);
    int32_t p = static_cast<int32_t>(static_cast<double>(subMax - subMin) * fraction + subMin);
    p = std::min(subMax, std::max(subMin, p));
    SetPosition(p);
  });
}

void KnProgressTracker::StepByPercent(int16_t iPercent) {
  // position += iPercent * 100 / span: with the usual span of 100 the amount
  // is added unchanged. An empty range has no percent to step.
  const int64_t span = static_cast<int64_t>(GetMaximum()) - GetMinimum();
  if (span == 0) return;
  SetPosition(GetPosition() + static_cast<int32_t>(static_cast<int64_t>(iPercent) * 100 / span));
}

void KnProgressTracker::OffsetPosition(int32_t iDelta) { SetPosition(GetPosition() + iDelta); }

void KnProgressTracker::ReleaseAllSubProgressInterfaces() {
  WithCallpath("ReleaseAllSubProgressInterfaces", [&] {
    // Held over the whole loop so that no other thread adds an entry between two releases; each
    // release locks again, which the recursive mutex allows. An exception from a release ends the
    // loop with the remaining entries still listed.
    KnLock lock(mutex_);
    while (!vSubProgress_.empty()) ReleaseSubProgressInterface(vSubProgress_.back());
  });
}

void KnProgressTracker::ReleaseSubProgressInterface(KnProgressInterface* pInterface) {
  WithCallpath("ReleaseSubProgressInterface", [&] {
    if (!pInterface) KnException::Generate("Null pointer: pInterface", kClassName);
    KnLock lock(mutex_);
    if (std::find(vSubProgress_.begin(), vSubProgress_.end(), pInterface) == vSubProgress_.end())
      KnException::Generate("pInterface is not subbed to *this", kClassName);
    // Disposing checks that the entry is still in the list, so it goes first.
    DisposeOfOldSubProgressInterface(pInterface);
    // Searched again because disposal may have changed the list, which would invalidate an
    // iterator taken before it.
    auto it = std::find(vSubProgress_.begin(), vSubProgress_.end(), pInterface);
    if (it != vSubProgress_.end()) vSubProgress_.erase(it);
  });
}

void KnProgressTracker::ResetPosition() {
  WithCallpath("ResetPosition", [&] { SetPosition(GetMinimum()); });
}

void KnProgressTracker::StepBy(int32_t iStep) {
  WithCallpath("StepBy", [&] { SetPosition(GetPosition() + iStep); });
}

void KnProgressTracker::StepIt() {
  WithCallpath("StepIt", [&] { SetPosition(GetPosition() + GetStep()); });
}

bool KnProgressTracker::GetIsCancelled() {
  // Loaded once into a local, so a concurrent SetSuper(nullptr) cannot slip in between the null
  // test and the call.
  KnProgressInterface* pSuper = pSuper_.load();
  return pSuper ? pSuper->GetIsCancelled() : false;
}

bool KnProgressTracker::ShouldContinue() { return !GetIsCancelled() && !GetIsAborted(); }

bool KnProgressTracker::GetIsAborted() {
  KnProgressInterface* pSuper = pSuper_.load();
  return pSuper ? pSuper->GetIsAborted() : false;
}

int16_t KnProgressTracker::GetPercentComplete() {
  // (position - minimum) * 100 / span, truncated toward zero; an empty range
  // counts as 0 percent.
  const int32_t iMinimum = GetMinimum();
  const int64_t span = static_cast<int64_t>(GetMaximum()) - iMinimum;
  if (span == 0) return 0;
  // The product needs 64 bits: a distance above 21474836 times 100 no longer fits in 32. Range
  // [10, 60] at position 35 gives 25 * 100 / 50 = 50.
  return static_cast<int16_t>((static_cast<int64_t>(GetPosition()) - iMinimum) * 100 / span);
}

bool KnProgressTracker::GetIsPaused() {
  KnProgressInterface* pSuper = pSuper_.load();
  return pSuper ? pSuper->GetIsPaused() : false;
}

bool KnProgressTracker::SetPercentComplete(int16_t iPercent) {
  // position = minimum + span * iPercent / 100.
  const int32_t iMinimum = GetMinimum();
  const int64_t span = static_cast<int64_t>(GetMaximum()) - iMinimum;
  // Truncation can make GetPercentComplete read back less than was set: in the range [0, 3], 50
  // percent becomes position 1, which reads as 33.
  SetPosition(static_cast<int32_t>(iMinimum + span * iPercent / 100));
  return ShouldContinue();
}

void KnProgressTracker::SetSubrangeText(const char* sText, int32_t /*iValue*/) { SetProcessText(sText); }

void KnProgressTracker::SetSuper(KnProgressInterface* pSuper) { pSuper_.store(pSuper); }

KnProgressInterface* KnProgressTracker::GetSubProgressInterface(int32_t iIndex) {
  return WithCallpath("GetSubProgressInterface", [&]() -> KnProgressInterface* {
    KnLock lock(mutex_);
    const int32_t count = static_cast<int32_t>(vSubProgress_.size());
    if (count == 0) KnException::Generate("no sub-interfaces available", "GetSubProgressInterface");
    if (iIndex < 0 || iIndex >= count)
      KnException::Generatef("iIndex(==%i) out of range [0, %i]", "GetSubProgressInterface", static_cast<int>(iIndex),
                             static_cast<int>(count - 1));
    // Entries stand in order of acquisition, and releasing one moves the later ones down an index.
    // The caller gets the pointer without ownership.
    return vSubProgress_[static_cast<size_t>(iIndex)];
  });
}

KnProgressInterface* KnProgressTracker::GetSuper() { return pSuper_.load(); }

bool KnProgressTracker::HasSuper() { return pSuper_.load() != nullptr; }

// The pointer is only compared, never dereferenced, so null can be passed.
bool KnProgressTracker::OwnsSubProgressInterface(KnProgressInterface* pInterface) {
  KnLock lock(mutex_);
  return std::find(vSubProgress_.begin(), vSubProgress_.end(), pInterface) != vSubProgress_.end();
}

KnMutex* KnProgressTracker::GetMutex() { return &mutex_; }

int32_t KnProgressTracker::GetNumSubProgressInterfaces() {
  KnLock lock(mutex_);
  return static_cast<int32_t>(vSubProgress_.size());
}

bool KnProgressTracker::SetPositionAndContinue(int32_t iPosition) {
  // The position is set first, so it is recorded even when the answer is to stop.
  SetPosition(iPosition);
  return ShouldContinue();
}

void KnProgressTracker::FormatOperationText(int32_t n, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatLimited(buffer, n, format, args);
  va_end(args);
  // The buffer ends with this call, so the text must be used or copied before SetOperationText
  // returns.
  SetOperationText(buffer);
}

void KnProgressTracker::FormatProcessText(int32_t n, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatLimited(buffer, n, format, args);
  va_end(args);
  SetProcessText(buffer);
}

// Maps a position in the sub-progress range linearly onto [subMin, subMax], truncating the offset.
// With a sub-progress range of [0, 200] and a subrange of [20, 60], position 50 gives 40 * 50 /
// 200 = 10, hence 30. The maximum is tested first, so an empty range whose position equals both
// ends counts as finished.
void KnProgressTracker::FollowSubProgressPosition(KnProgressInterface* pProgress, int32_t subMin, int32_t subMax,
                                                  int32_t iNewPosition) {
  const int32_t pMin = pProgress->GetMinimum();
  const int32_t pMax = pProgress->GetMaximum();
  // The two end tests put this tracker exactly on its subrange ends,
  // whatever the rounding of the mapping.
  if (iNewPosition == pMax) {
    SetPosition(subMax);
  } else if (iNewPosition == pMin) {
    SetPosition(subMin);
  } else {
    // The product is taken in 64 bits so that large ranges do not overflow;
    // an empty range maps nothing.
    const int64_t span = static_cast<int64_t>(pMax) - pMin;
    if (span == 0) return;
    const int64_t offset =
        (static_cast<int64_t>(subMax) - subMin) * (static_cast<int64_t>(iNewPosition) - pMin) / span;
    SetPosition(static_cast<int32_t>(subMin + offset));
  }
}

void KnProgressTracker::StepWithinMaximum(std::atomic<int32_t>& position, const std::atomic<int32_t>& maximum,
                                          int32_t iStep) {
  // A step that would pass the maximum is dropped whole, not shortened: from 95 with maximum 100,
  // a step of 10 leaves 95. When another thread moves the position first, the failed exchange
  // reloads iOld and the limit is tested again with the new value.
  int32_t iOld = position.load();
  while (static_cast<int64_t>(iOld) + iStep <= maximum.load()) {
    if (position.compare_exchange_weak(iOld, iOld + iStep)) return;
  }
}

// Checks that the entry is listed and of the expected type, then releases its own sub-progress
// interfaces and cuts its link to this tracker. The object is neither deleted nor taken off the
// list here; ReleaseSubProgressInterface erases the entry after disposal.
KnBackgroundProgressTracker* KnProgressTracker::DetachOldSubProgress(KnProgressInterface* pOldInterface) {
  constexpr const char* kSource = "DisposeOfOldSubProgressInterface";
  if (!pOldInterface) KnException::Generate("null pointer: pOldInterface", kSource);
  if (!OwnsSubProgressInterface(pOldInterface))
    KnException::Generate("pOldInterface not owned; can't dispose of it", kSource);
  auto* pTracker = dynamic_cast<KnBackgroundProgressTracker*>(pOldInterface);
  if (!pTracker) KnException::Generate("pOldInterface is not of type KnBackgroundProgressTracker", kSource);
  pTracker->ReleaseAllSubProgressInterfaces();
  pTracker->SetSuper(nullptr);
  return pTracker;
}
