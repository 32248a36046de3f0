#pragma once
// frmSessionAAPCPage: the AAPC segment ranges of the session window ("Entire
// Range", the two "Last" counts and up to seven custom ranges): filled from
// the session's knAAPCRanges over the included independent values, worked
// by the control handlers, and written back to the session.
// Ownership: part of the session form (frmSession), which it borrows for
// the session, the independent values and the change flag. One thread (the
// interface thread).

#include <cstdint>

#include "forms/frmSessionControls.h"

class frmSession;

class frmSessionAAPCPage {
 public:
  frmSessionAAPCPage(frmSession& form, frmAAPCControls& controls);
  frmSessionAAPCPage(const frmSessionAAPCPage&) = delete;
  frmSessionAAPCPage& operator=(const frmSessionAAPCPage&) = delete;

  // The controls from the session's ranges (nothing without independent
  // values); the custom rows show while AAPCs are calculated.
  void LoadAAPCControls();
  // The controls into the session's ranges.
  bool UpdateAAPCRanges();
  // The read-only from/to boxes of the checked ranges.
  void UpdateAAPCEndRangeText();
  bool AAPCRangeIsChecked() const;
  void AddAAPCRange();
  void DeleteAAPCRange(int32_t row);
  // "Entire Range" and the two "Last" boxes (0 the first, 1 the second):
  // each enables its own list and read-only boxes; choosing a count in a
  // "Last" list refreshes its boxes.
  void OnEntireRangeClick();
  void OnLastObsClick(int32_t which);
  void OnLastObsSelect(int32_t which);
  // AAPCs are calculated only with Log Transformation Yes: the ranges show
  // (and the note on the linear model hides) while shown is true.
  void ShowRanges(bool shown);

 private:
  // The first and last included indexes within the independent values.
  void IncludedRange(int32_t n, int32_t& first, int32_t& last) const;

  frmSession& form_;
  frmAAPCControls& c_;
};
