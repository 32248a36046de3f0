/*
 * Holds a progress range, position, subrange and step in atomic cells and reports position changes
 * to the parent tracker. StepIt, StepBy and ResetPosition go through SetPosition, the one place
 * that clamps and notifies. The range setters adjust the subrange through its own checked setters
 * before storing the new bound. Child trackers are made on the heap and deleted after their own
 * children are released.
 */
#include "core/KnBackgroundProgressTracker.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

constexpr const char* kClassName = "KnBackgroundProgressTracker";

// Returning decltype(auto) lets one wrapper serve both the void setters and the method that
// returns a pointer.
template <class F>
decltype(auto) WithCallpath(const char* function, F&& f) {
  return KnWithCallpath(function, kClassName, std::forward<F>(f));
}

}  // namespace

KnBackgroundProgressTracker::KnBackgroundProgressTracker()
    : iMinimum_(0),
      iMaximum_(100),
      iPosition_(0),
      iSubrangeMinimum_(0),
      iSubrangeMaximum_(100),
      iStep_(1),
      bIgnoreSubProgress_(false) {}

// Releasing here, not in a base destructor, matters because virtual calls still reach this class's
// overrides at this point.
KnBackgroundProgressTracker::~KnBackgroundProgressTracker() {
  try {
    ReleaseAllSubProgressInterfaces();
  } catch (...) {
    // Only trackers of this type enter the list, so disposing cannot fail;
    // a destructor must not throw in any case.
  }
}

void KnBackgroundProgressTracker::SetPosition(int32_t iPosition) {
  WithCallpath("SetPosition", [&] {
    const int32_t iOld = iPosition_.load();
    const int32_t iMinimum = GetMinimum();
    const int32_t iMaximum = GetMaximum();
    const int32_t iNew = iPosition < iMinimum ? iMinimum : (iPosition > iMaximum ? iMaximum : iPosition);
    iPosition_.store(iNew);
    // With range [0, 100] and position 95, StepBy(10) asks for 105, stores 100 and reports 95 to
    // 100; a second StepBy(10) changes nothing, so the parent isn't told.
    if (HasSuper() && iNew != iOld) GetSuper()->RespondToSubProgressPositionChange(this, iOld, iNew, true);
  });
}

void KnBackgroundProgressTracker::SetMaximum(int32_t iMaximum) {
  WithCallpath("SetMaximum", [&] {
    if (iMaximum <= GetMinimum()) return;
    if (iMaximum < GetSubrangeMaximum()) {
      // The lower end must move first, or SetSubrangeMaximum would ignore the new value. With
      // range [0, 100] and subrange [50, 100], SetMaximum(40) makes the subrange [39, 100], then
      // [39, 40], and only then stores 40.
      if (iMaximum <= GetSubrangeMinimum()) SetSubrangeMinimum(iMaximum - 1);
      SetSubrangeMaximum(iMaximum);
    }
    iMaximum_.store(iMaximum);
  });
}

void KnBackgroundProgressTracker::SetMinimum(int32_t iMinimum) {
  WithCallpath("SetMinimum", [&] {
    if (iMinimum >= GetMaximum()) return;
    if (iMinimum > GetSubrangeMinimum()) {
      // Mirror case: with subrange [0, 50], SetMinimum(60) first raises the upper end to 61, then
      // the lower end to 60.
      if (iMinimum >= GetSubrangeMaximum()) SetSubrangeMaximum(iMinimum + 1);
      SetSubrangeMinimum(iMinimum);
    }
    iMinimum_.store(iMinimum);
  });
}

void KnBackgroundProgressTracker::SetSubrangeMaximum(int32_t iMaximum) {
  WithCallpath("SetSubrangeMaximum", [&] {
    if (GetSubrangeMinimum() < iMaximum && iMaximum <= GetMaximum()) iSubrangeMaximum_.store(iMaximum);
  });
}

void KnBackgroundProgressTracker::SetSubrangeMinimum(int32_t iMinimum) {
  WithCallpath("SetSubrangeMinimum", [&] {
    if (GetMinimum() <= iMinimum && iMinimum < GetSubrangeMaximum()) iSubrangeMinimum_.store(iMinimum);
  });
}

void KnBackgroundProgressTracker::ResetPosition() {
  WithCallpath("ResetPosition", [&] { SetPosition(iMinimum_.load()); });
}

void KnBackgroundProgressTracker::StepBy(int32_t iStep) {
  WithCallpath("StepBy", [&] { SetPosition(iPosition_.load() + iStep); });
}

void KnBackgroundProgressTracker::StepIt() {
  WithCallpath("StepIt", [&] { SetPosition(iPosition_.load() + iStep_.load()); });
}

KnProgressInterface* KnBackgroundProgressTracker::GenerateNewSubProgressInterface() {
  return WithCallpath("GenerateNewSubProgressInterface",
                      [&]() -> KnProgressInterface* { return new KnBackgroundProgressTracker(); });
}

void KnBackgroundProgressTracker::DisposeOfOldSubProgressInterface(KnProgressInterface* pInterface) {
  WithCallpath("DisposeOfOldSubProgressInterface", [&] {
    constexpr const char* kSource = "DisposeOfOldSubProgressInterface";
    if (!pInterface) KnException::Generate("null pointer: pInterface", kSource);
    // Checked before the cast, so dynamic_cast only inspects an object that is in this tracker's
    // list.
    if (!OwnsSubProgressInterface(pInterface)) KnException::Generate("pInterface not owned; can't dispose of it", kSource);
    auto* pTracker = dynamic_cast<KnBackgroundProgressTracker*>(pInterface);
    if (!pTracker) KnException::Generate("pInterface is not of type KnBackgroundProgressTracker*", kSource);
    // Its whole subtree goes with it. Should that fail, the tracker stays
    // listed and alive.
    pTracker->ReleaseAllSubProgressInterfaces();
    delete pTracker;
  });
}

// Leaves the subrange as it was and tells no parent, so the caller must supply values that keep
// the class's invariants.
void KnBackgroundProgressTracker::StoreRangeUnchecked(int32_t iMinimum, int32_t iMaximum, int32_t iPosition) {
  iMinimum_.store(iMinimum);
  iMaximum_.store(iMaximum);
  iPosition_.store(iPosition);
}
