/*
 * Holds a job's progress values and cancel flag in atomics, so one thread can poll them while
 * another writes, and keeps the process text under its own mutex. Init and
 * GenerateNewSubProgressInterface build a sub-progress through MakeSubProgress and then publish it
 * in pSubProgress_, which AcquireSubProgressInterface reads without a lock. The subrange and
 * sub-position are read at that moment, so set them before generating a new sub-progress. Replaced
 * ones stay in the ownership list until the destructor clears it.
 */
#include "core/knProgressTracker.h"

#include <algorithm>

#include "core/KnBackgroundProgressTracker.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"

namespace {

constexpr const char* kClassName = "knProgressTracker";

template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClassName, std::forward<F>(f));
}

}  // namespace

knProgressTracker::knProgressTracker()
    : iMaximum_(100),
      iMinimum_(1),
      iPosition_(1),
      iStep_(1),
      bCancelled_(false),
      bExceptionThrown_(false),
      iSubrangeMaximum_(100),
      iSubrangeMinimum_(0),
      iSubPosition_(0),
      bIgnoreSubProgress_(false),
      pSubProgress_(nullptr) {
  WithCallpath("knProgressTracker()", [&] { Init(); });
}

knProgressTracker::~knProgressTracker() {
  try {
    ReleaseAllSubProgressInterfaces();
  } catch (...) {
    // A destructor must not throw; the list holds only trackers we made.
  }
  pSubProgress_.store(nullptr);
  // The trackers were given this object and the address of bCancelled_, so they are destroyed
  // here, while those members still exist.
  vOwnedSubProgress_.clear();
}

void knProgressTracker::Init() {
  WithCallpath("Init()", [&] {
    iMaximum_.store(100);
    iMinimum_.store(1);
    iPosition_.store(1);
    iStep_.store(1);
    iSubrangeMaximum_.store(100);
    iSubrangeMinimum_.store(0);
    iSubPosition_.store(0);
    bIgnoreSubProgress_.store(false);
    std::lock_guard<std::mutex> lock(subMutex_);
    // The subrange was reset above, so this sub-progress is built with 0, 100 and 0 whatever was
    // set before.
    pSubProgress_.store(MakeSubProgress());
  });
}

KnString knProgressTracker::GetProcessText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return sProcessText_;
}

void knProgressTracker::SetProcessText(const char* sText) {
  if (!sText) return;
  std::lock_guard<std::mutex> lock(textMutex_);
  sProcessText_ = sText;
}

void knProgressTracker::SetRange(int32_t iMinimum, int32_t iMaximum) {
  SetMinimum(iMinimum);
  SetMaximum(iMaximum);
}

void knProgressTracker::StepBy(int32_t iStep) {
  StepWithinMaximum(iPosition_, iMaximum_, iStep);
}

// The addition is atomic, so concurrent steps all count; at 100 with step 1 the position goes on
// to 101.
void knProgressTracker::StepIt() { iPosition_.fetch_add(iStep_.load()); }

void knProgressTracker::ResetPosition() { iPosition_.store(iMinimum_.load()); }

KnProgressInterface* knProgressTracker::AcquireSubProgressInterface() { return pSubProgress_.load(); }

KnProgressInterface* knProgressTracker::GenerateNewSubProgressInterface() {
  return WithCallpath("GenerateNewSubProgressInterface()", [&]() -> KnProgressInterface* {
    std::lock_guard<std::mutex> lock(subMutex_);
    knBackgroundProgressTrackerWithBar* pNew = MakeSubProgress();
    pSubProgress_.store(pNew);
    return pNew;
  });
}

void knProgressTracker::DisposeOfOldSubProgressInterface(KnProgressInterface* pOldInterface) {
  WithCallpath("DisposeOfOldSubProgressInterface()", [&] {
    KnBackgroundProgressTracker* pTracker = DetachOldSubProgress(pOldInterface);
    // A sub-progress we made ourselves stays in our ownership list; anything
    // else in the list is deleted here.
    std::lock_guard<std::mutex> lock(subMutex_);
    const bool bOurs = std::any_of(vOwnedSubProgress_.begin(), vOwnedSubProgress_.end(),
                                   [&](const auto& p) { return p.get() == pTracker; });
    // Deleting an owned tracker here would free it twice, because its unique_ptr deletes it again
    // at destruction.
    if (!bOurs) delete pTracker;
  });
}

knBackgroundProgressTrackerWithBar* knProgressTracker::MakeSubProgress() {
  // Growing the vector moves the unique_ptrs, not the trackers, so raw pointers handed out earlier
  // stay valid.
  vOwnedSubProgress_.push_back(std::make_unique<knBackgroundProgressTrackerWithBar>(
      this, iSubrangeMinimum_.load(), iSubrangeMaximum_.load(), iSubPosition_.load(), &bCancelled_));
  return vOwnedSubProgress_.back().get();
}
