/*
 * Keeps a second set of progress numbers, the bar, beside the range and position inherited from
 * KnBackgroundProgressTracker. SetSuper seeds the bar from a parent of a known type; afterwards
 * SetPosition and StepBy move it without telling the parent, while
 * RespondToSubProgressPositionChange maps a child's position through the inherited subrange. The
 * bar numbers and the cancel pointer are separate atomics, so each read is whole but a group of
 * them may mix old and new values.
 */
#include "core/knBackgroundProgressTrackerWithBar.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knProgressTracker.h"

namespace {

constexpr const char* kClassName = "knBackgroundProgressTrackerWithBar";

// decltype(auto) passes on whatever KnWithCallpath returns, so one wrapper serves the void bodies
// and the one that yields a pointer.
template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClassName, std::forward<F>(f));
}

}  // namespace

knBackgroundProgressTrackerWithBar::knBackgroundProgressTrackerWithBar(KnProgressInterface* pSuper,
                                                                       int32_t iMinimum, int32_t iMaximum,
                                                                       int32_t iPosition,
                                                                       const std::atomic<bool>* pbCancel)
    : pbCancel_(pbCancel),
      bStarted_(false),
      iBarPosition_(iPosition),
      iBarMinimum_(iMinimum),
      iBarMaximum_(iMaximum) {
  SetStep(5);
  // Runs after the initialisers, so a parent whose type SetSuper recognises replaces the bar
  // numbers passed in; with another parent, or none, they stay.
  if (pSuper) SetSuper(pSuper);
}

knBackgroundProgressTrackerWithBar::knBackgroundProgressTrackerWithBar(KnProgressInterface* pSuper,
                                                                       int32_t iMinimum, int32_t iMaximum)
    : pbCancel_(nullptr), bStarted_(false), iBarPosition_(0), iBarMinimum_(iMinimum), iBarMaximum_(iMaximum) {
  WithCallpath("KnBackgroundProgressTrackerWithBar()", [&] {
    SetRange(iMinimum, iMaximum);
    SetStep(5);
    // A null parent has no subrange to set.
    if (!pSuper) return;
    // SetSuper must come before SetSubrange: a knProgressTracker parent is then copied with the
    // subrange it had before this tracker narrows it.
    SetSuper(pSuper);
    pSuper->SetSubrange(pSuper->GetPosition(), iMaximum);
  });
}

knBackgroundProgressTrackerWithBar::~knBackgroundProgressTrackerWithBar() = default;

void knBackgroundProgressTrackerWithBar::SetSuper(KnProgressInterface* pSuper) {
  WithCallpath("SetSuper()", [&] {
    KnBackgroundProgressTracker::SetSuper(pSuper);
    // dynamic_cast of a null pointer gives null, so a null parent reaches neither branch and the
    // bar keeps its numbers.
    if (auto* pJob = dynamic_cast<knProgressTracker*>(pSuper)) {
      StoreRangeUnchecked(pJob->GetMinimum(), pJob->GetMaximum(), pJob->GetPosition());
      iBarMinimum_.store(pJob->GetSubrangeMinimum());
      iBarMaximum_.store(pJob->GetSubrangeMaximum());
      iBarPosition_.store(pJob->GetSubPosition());
    } else if (auto* pBar = dynamic_cast<knBackgroundProgressTrackerWithBar*>(pSuper)) {
      iBarMinimum_.store(pBar->GetMinimum());
      iBarMaximum_.store(pBar->GetMaximum());
      iBarPosition_.store(pBar->GetPosition());
    }
  });
}

void knBackgroundProgressTrackerWithBar::SetPosition(int32_t iPosition) { iBarPosition_.store(iPosition); }

void knBackgroundProgressTrackerWithBar::StepBy(int32_t iStep) {
  std::lock_guard<std::mutex> lock(barMutex_);
  // Nothing holds the sum within the bar: at position 98 of 100, a step of 5 gives 103.
  // SetPosition does not take this lock, so its store may fall between two steps.
  iBarPosition_.fetch_add(iStep);
}

void knBackgroundProgressTrackerWithBar::SetProcessText(const char* sText) {
  WithCallpath("SetProcessText()", [&] {
    if (!sText) return;
    std::lock_guard<std::mutex> lock(textMutex_);
    sProcessText_ = sText;
  });
}

KnString knBackgroundProgressTrackerWithBar::GetProcessText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return sProcessText_;
}

bool knBackgroundProgressTrackerWithBar::IsCancelRequested() const {
  // Loaded once into a local, so a Reset that stores null between the test and the read cannot
  // cause a null dereference.
  const std::atomic<bool>* pbCancel = pbCancel_.load();
  return pbCancel ? pbCancel->load() : false;
}

void knBackgroundProgressTrackerWithBar::SetStarted(bool bStarted) {
  std::lock_guard<std::mutex> lock(barMutex_);
  bStarted_ = bStarted;
}

bool knBackgroundProgressTrackerWithBar::GetStarted() const {
  std::lock_guard<std::mutex> lock(barMutex_);
  return bStarted_;
}

void knBackgroundProgressTrackerWithBar::Reset() {
  // The process text is left as it is.
  StoreRangeUnchecked(0, 100, 0);
  SetStep(5);
  iBarPosition_.store(0);
  iBarMinimum_.store(0);
  iBarMaximum_.store(0);
  pbCancel_.store(nullptr);
  std::lock_guard<std::mutex> lock(barMutex_);
  bStarted_ = false;
}

void knBackgroundProgressTrackerWithBar::RespondToSubProgressPositionChange(KnProgressInterface* pProgress,
                                                                            int32_t /*iOldPosition*/,
                                                                            int32_t iNewPosition,
                                                                            bool /*bCheckOwner*/) {
  WithCallpath("RespondToSubProgressPositionChange()", [&] {
    if (!pProgress) return;
    const int32_t subMin = GetSubrangeMinimum();
    const int32_t subMax = GetSubrangeMaximum();
    FollowSubProgressPosition(pProgress, subMin, subMax, iNewPosition);
  });
}

KnProgressInterface* knBackgroundProgressTrackerWithBar::GenerateNewSubProgressInterface() {
  return WithCallpath("GenerateNewSubProgressInterface()", [&]() -> KnProgressInterface* {
    // The new tracker reports to this tracker's parent, not to this tracker, and borrows the same
    // cancel flag, so one request is seen by both.
    return new knBackgroundProgressTrackerWithBar(GetSuper(), iBarMinimum_.load(), iBarMaximum_.load(), 0,
                                                  pbCancel_.load());
  });
}
