#pragma once
// frmSessionAdvancedPage: the rules of the Advanced Analysis Tools page:
// which analysis is chosen (none, pairwise comparison, multi-group
// clustering, the jump or comparability-ratio model) and what each allows,
// the jump boxes and their old-coding list over the independent values, and
// the clustering options.
// Ownership: part of the session form (frmSession), which it borrows for
// the session, the prompter, the other pages' controls and the change
// flag. One thread (the interface thread).

#include <cstdint>
#include <string>

#include "forms/frmSessionControls.h"

class frmSession;
class knPrompter;

class frmSessionAdvancedPage {
 public:
  frmSessionAdvancedPage(frmSession& form, knPrompter& prompter, frmAdvancedControls& controls,
                         const frmSessionControls& all);
  frmSessionAdvancedPage(const frmSessionAdvancedPage&) = delete;
  frmSessionAdvancedPage& operator=(const frmSessionAdvancedPage&) = delete;

  // Enables the groups of the chosen analysis and what the data allow.
  void SetComparisonControls();
  // 0 none, 1 pairwise, 2 clustering, 3 jump.
  void OnAdvancedAnalysisClick(int32_t which);
  // Hudson's method takes neither the jump nor the comparability ratio:
  // both are unchecked, with a notice naming caption; true when it was
  // shown.
  bool UpdateJumpModelOptions(const std::string& caption);
  void OnJumpModelChecked();
  // The old-coding list from the shifted independent values, the entry
  // before the session's jump location chosen.
  void FillLastObsOldCoding();
  void OnLastObsOldCodingChange(bool byUser);
  // The shift box changed: the old-coding list is refilled with the shifted
  // values, keeping its selected index.
  void OnShiftChange();
  void OnClusterMadwdClick();

 private:
  // The shift box as a number; 0 when it is not one.
  double ShiftValue() const;

  frmSession& form_;
  knPrompter& prompter_;
  frmAdvancedControls& c_;
  const frmSessionControls& all_;
  bool showLastObsJumpMessage_ = false;
};
