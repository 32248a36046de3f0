// frmSessionMethodPage: the rules of the Method And Parameters page.
#include "forms/frmSessionMethodPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/KnException.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

}  // namespace

// The form, prompter and controls are kept as references, so all three must outlive this page.
frmSessionMethodPage::frmSessionMethodPage(frmSession& form, knPrompter& prompter, frmMethodControls& controls)
    : form_(form), prompter_(prompter), c_(controls) {}

// Grid search leaves no early stopping: it forces the fixed choice, clears the other two and
// disables their group. With hudson checked, the group is enabled only if the permutation test is
// also selected.
void frmSessionMethodPage::OnMethodClick() {
  c_.hudson.enabled = false;
  if (c_.gridSearch.checked) {
    c_.fixed.checked = true;
    c_.bValue.checked = c_.curtailed.checked = false;
    c_.earlyStoppingGroup.enabled = false;
  } else if (c_.hudson.checked) {
    form_.Controls().correlation.enabled = false;
    c_.earlyStoppingGroup.enabled = c_.selPermutation.checked;
  }
  // Must come last, because it reads the group's enabled flag and the boxes set above.
  UpdatePermOptions();
}

void frmSessionMethodPage::OnModelSelectionLabels() {
  frmSessionControls& all = form_.Controls();
  const bool permutation = c_.selPermutation.checked;
  c_.earlyStoppingGroup.enabled = permutation && c_.hudson.checked;
  c_.levelList.enabled = c_.levelBox.enabled = c_.permutations.enabled = c_.permutationsLabel.enabled = permutation;
  if (permutation)
    all.finalPresentation.text = "Permutation Test";
  else if (c_.selBIC.checked)
    all.finalPresentation.text = "BIC";
  else if (c_.selModifiedBIC.checked)
    all.finalPresentation.text = "Modified BIC";
  else if (c_.selBIC3.checked)
    all.finalPresentation.text = "BIC3";
  else if (c_.selWBIC.checked)
    all.finalPresentation.text = "Weighted BIC";
  else if (c_.selDataDependent.checked)
    all.finalPresentation.text = "Data Dependent Selection";
}

// Turns one code into six exclusive boxes. A code that matches none clears them all, and the final
// presentation text then keeps its previous value.
void frmSessionMethodPage::OnModelSelectionClick(int32_t code) {
  c_.selDataDependent.checked = code == S::SEL_DATA_DEPENDENT;
  c_.selBIC.checked = code == S::SEL_BIC;
  c_.selBIC3.checked = code == S::SEL_BIC3;
  c_.selWBIC.checked = code == S::SEL_WBIC;
  c_.selModifiedBIC.checked = code == S::SEL_MBIC;
  c_.selPermutation.checked = code == S::SEL_PERMUTATION;
  // Runs before UpdatePermOptions, which needs the early stopping group's new enabled state.
  OnModelSelectionLabels();
  UpdatePermOptions();
  form_.SomethingChanged();
}

// Switches the permutation count between a computed, locked maximum (curtailed or bValue) and a
// number the user types (fixed, or grid search with the permutation test). In any other state the
// controls stay as they are.
void frmSessionMethodPage::UpdatePermOptions() {
  const bool curtailedEnabled = c_.earlyStoppingGroup.enabled && c_.curtailed.enabled;
  // The span in 64 bits: the boxes may hold any two 32-bit numbers.
  const int64_t span = int64_t{std::atoi(c_.maxKnots.text.c_str())} - std::atoi(c_.minKnots.text.c_str());
  // Clamping keeps the narrowing defined: a maximum of 2147483647 with a minimum of -1 spans
  // 2147483648 and becomes 2147483647. Text that is not a number counts as 0.
  const int32_t k = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
  if ((c_.curtailed.checked || c_.bValue.checked) && curtailedEnabled) {
    c_.permutations.enabled = false;
    c_.levelList.visible = true;
    c_.permutationsLabel.text = "Max number of permutations:";
    // Stays "0" when the span is not positive, no level is selected, no stopper is returned or the
    // lookup throws.
    std::string trials = "0";
    if (k > 0 && c_.levelList.HasSelection()) {
      const double level = std::strtod(c_.levelBox.text.c_str(), nullptr);
      try {
        // One of the two boxes is checked here, so false means bValue.
        EarlyStopper* stopper = EarlyStopperSet::Instance().GetEarlyStopper(level, k, c_.curtailed.checked);
        if (stopper != nullptr) trials = std::to_string(stopper->GetMaxTrials());
      } catch (KnException& e) {
        prompter_.Message(e.GetErrorMessage(), "Notice!!", knButtons::Ok, knIcon::Information);
      }
    }
    c_.permutations.text = trials;
  } else if ((c_.fixed.checked && c_.fixed.enabled && c_.earlyStoppingGroup.enabled) ||
             (c_.gridSearch.checked && c_.selPermutation.checked)) {
    c_.permutations.enabled = true;
    c_.levelList.visible = false;
    c_.levelBox.visible = true;
    c_.permutationsLabel.text = "Number of permutations:";
  }
  form_.SetHasChanged(true);
}

void frmSessionMethodPage::OnLevelListChange() {
  // Without a selection the box keeps its text; the update must follow, as it parses that text as
  // the level.
  if (c_.levelList.HasSelection()) c_.levelBox.text = T::LevelBoxText(c_.levelList.selected);
  UpdatePermOptions();
}

void frmSessionMethodPage::OnMadwdClick() {
  c_.minPpd.enabled = c_.madwd.checked;
  form_.SomethingChanged();
}

// Keeps the two boxes opposite and passes the choice on to the AAPC page's ranges.
void frmSessionMethodPage::OnLogModelClick(bool yes) {
  c_.logYes.checked = yes;
  c_.logNo.checked = !yes;
  form_.AAPCPage().ShowRanges(yes);
  c_.ciGroup.text = yes ? "APC/AAPC/Tau Confidence Intervals" : "Tau Confidence Intervals";
  form_.SomethingChanged();
}

// The resample count and the final-model-only option are open only for the empirical quantile
// method.
void frmSessionMethodPage::OnCIMethodClick() {
  const bool empq = c_.ciEmpiricalQuantile.checked;
  c_.resamples.enabled = empq;
  c_.finalModelOnly.enabled = empq;
  form_.SomethingChanged();
}

void frmSessionMethodPage::OnMaxKnotsTyped() { form_.SetMaxKNSet(true); }
