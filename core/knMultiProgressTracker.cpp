#include "core/knMultiProgressTracker.h"

#include <algorithm>

#include "core/KnBackgroundProgressTracker.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"

namespace {

constexpr const char* kClassName = "knMultiProgressTracker";

template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClassName, std::forward<F>(f));
}

}  // namespace

knMultiProgressTracker::knMultiProgressTracker(int32_t iNumOfCohorts)
    : iMaximum_(100),
      iMinimum_(1),
      iPosition_(1),
      iStep_(1),
      bCancelled_(false),
      bExceptionThrown_(false),
      bShowSubProgress_(false),
      iSubrangeMaximum_(100),
      iSubrangeMinimum_(0),
      iSubPosition_(0),
      bIgnoreSubProgress_(false),
      pSubProgress_(nullptr) {
  WithCallpath("knMultiProgressTracker()", [&] { Init(iNumOfCohorts); });
}

knMultiProgressTracker::~knMultiProgressTracker() {
  try {
    ReleaseAllSubProgressInterfaces();
  } catch (...) {
    // A destructor must not throw; the list holds only trackers we made.
  }
  pSubProgress_.store(nullptr);
  std::lock_guard<std::mutex> lock(cohortMutex_);
  mCohorts_.clear();
  vOwned_.clear();
}

void knMultiProgressTracker::Init(int32_t n) {
  WithCallpath("Init()", [&] {
    iMaximum_.store(100);
    iMinimum_.store(1);
    iPosition_.store(1);
    iStep_.store(1);
    bShowSubProgress_.store(false);
    iSubrangeMaximum_.store(100);
    iSubrangeMinimum_.store(0);
    iSubPosition_.store(0);
    bIgnoreSubProgress_.store(false);
    // The cancel and exception flags are left alone: a cancel pressed before
    // the run learns its number of cohorts must survive.

    // Build the new set aside, then publish it in one swap under the lock the
    // readers take. The old trackers stay owned: a reader may still hold one.
    std::vector<std::unique_ptr<knBackgroundProgressTrackerWithBar>> vNew;
    CohortMap mNew;
    for (int32_t i = 0; i < n; ++i) {
      vNew.push_back(std::make_unique<knBackgroundProgressTrackerWithBar>(this, 0, 100, 0, &bCancelled_));
      mNew.emplace(i, vNew.back().get());
    }
    std::lock_guard<std::mutex> lock(cohortMutex_);
    vOwned_.reserve(vOwned_.size() + vNew.size());
    for (auto& p : vNew) vOwned_.push_back(std::move(p));
    mCohorts_.swap(mNew);
  });
}

void knMultiProgressTracker::SetNumOfCohorts(int32_t n) { Init(n); }

knBackgroundProgressTrackerWithBar* knMultiProgressTracker::GetCohortProgress(int32_t iIndex) const {
  std::lock_guard<std::mutex> lock(cohortMutex_);
  auto it = mCohorts_.find(iIndex);
  return it == mCohorts_.end() ? nullptr : it->second;
}

knBackgroundProgressTrackerWithBar* knMultiProgressTracker::FindCohortProgress(int32_t iIndex) const {
  std::lock_guard<std::mutex> lock(cohortMutex_);
  if (iIndex < 0 || static_cast<size_t>(iIndex) >= mCohorts_.size()) return nullptr;
  auto it = mCohorts_.find(iIndex);
  return it == mCohorts_.end() ? nullptr : it->second;
}

std::vector<int32_t> knMultiProgressTracker::GetCohortsRunning() const {
  // The bounds are the fixed 0 and 100, not the bar's own: a bar that has not
  // started (0) or has finished (100) is not running.
  std::vector<int32_t> vRunning;
  std::lock_guard<std::mutex> lock(cohortMutex_);
  for (const auto& [iIndex, pTracker] : mCohorts_) {
    const int32_t iPosition = pTracker->GetPosition();
    if (iPosition > 0 && iPosition < 100) vRunning.push_back(iIndex);
  }
  return vRunning;
}

KnString knMultiProgressTracker::GetProcessText() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return sProcessText_;
}

void knMultiProgressTracker::SetProcessText(const char* sText) {
  if (!sText) return;
  std::lock_guard<std::mutex> lock(textMutex_);
  sProcessText_ = sText;
}

void knMultiProgressTracker::SetRange(int32_t iMinimum, int32_t iMaximum) {
  SetMinimum(iMinimum);
  SetMaximum(iMaximum);
}

void knMultiProgressTracker::StepBy(int32_t iStep) {
  StepWithinMaximum(iPosition_, iMaximum_, iStep);
}

void knMultiProgressTracker::StepIt() { iPosition_.fetch_add(iStep_.load()); }

void knMultiProgressTracker::ResetPosition() { iPosition_.store(iMinimum_.load()); }

KnProgressInterface* knMultiProgressTracker::AcquireSubProgressInterface() {
  return GenerateNewSubProgressInterface();
}

KnProgressInterface* knMultiProgressTracker::GenerateNewSubProgressInterface() {
  return WithCallpath("GenerateNewSubProgressInterface()", [&]() -> KnProgressInterface* {
    auto pNew = std::make_unique<knBackgroundProgressTrackerWithBar>(
        this, iSubrangeMinimum_.load(), iSubrangeMaximum_.load(), iSubPosition_.load(), &bCancelled_);
    knBackgroundProgressTrackerWithBar* p = pNew.get();
    {
      std::lock_guard<std::mutex> lock(cohortMutex_);
      vOwned_.push_back(std::move(pNew));
    }
    pSubProgress_.store(p);
    return p;
  });
}

void knMultiProgressTracker::DisposeOfOldSubProgressInterface(KnProgressInterface* pOldInterface) {
  WithCallpath("DisposeOfOldSubProgressInterface()", [&] {
    KnBackgroundProgressTracker* pTracker = DetachOldSubProgress(pOldInterface);
    // A tracker we made ourselves stays in our ownership list until we are
    // destroyed; anything else in the list is deleted here.
    std::lock_guard<std::mutex> lock(cohortMutex_);
    const bool bOurs =
        std::any_of(vOwned_.begin(), vOwned_.end(), [&](const auto& p) { return p.get() == pTracker; });
    if (!bOurs) delete pTracker;
  });
}
