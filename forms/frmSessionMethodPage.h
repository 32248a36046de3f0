#pragma once
// frmSessionMethodPage: the rules of the Method And Parameters page: the
// fit method, the log transformation, the model selection and its
// permutation options (early stopping, the level and the number of
// permutations), MADWD and the confidence interval method.
// Ownership: part of the session form (frmSession), which it borrows for
// the other pages' controls, the AAPC ranges and the change flags; borrows
// the prompter. One thread (the interface thread).

#include <cstdint>

#include "forms/frmSessionControls.h"

class frmSession;
class knPrompter;

class frmSessionMethodPage {
 public:
  frmSessionMethodPage(frmSession& form, knPrompter& prompter, frmMethodControls& controls);
  frmSessionMethodPage(const frmSessionMethodPage&) = delete;
  frmSessionMethodPage& operator=(const frmSessionMethodPage&) = delete;

  void OnMethodClick();
  // Model selection radios: 4 DDS, 1 BIC, 3 BIC3, 6 WBIC, 2 MBIC, 0 permutation.
  void OnModelSelectionClick(int32_t code);
  // Enabling and labels of the chosen model selection.
  void OnModelSelectionLabels();
  void UpdatePermOptions();
  void OnLevelListChange();
  void OnMadwdClick();
  void OnLogModelClick(bool yes);
  void OnCIMethodClick();
  void OnMaxKnotsTyped();

 private:
  frmSession& form_;
  knPrompter& prompter_;
  frmMethodControls& c_;
};
