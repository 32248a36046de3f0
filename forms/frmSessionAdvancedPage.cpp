// frmSessionAdvancedPage: the rules of the Advanced Analysis Tools page.
#include "forms/frmSessionAdvancedPage.h"

#include <cstdlib>
#include <vector>

#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

// Plain OK notice with the information icon. The two warnings on this page call the prompter
// directly because they need the warning icon instead.
void Notice(knPrompter& prompter, const std::string& text, const std::string& caption) {
  prompter.Message(text, caption, knButtons::Ok, knIcon::Information);
}

}  // namespace

// Keeps references only, so the form, the prompter and both control sets must outlive the page.
// Through all_ the page reads the choices made on other tabs but cannot change them.
frmSessionAdvancedPage::frmSessionAdvancedPage(frmSession& form, knPrompter& prompter, frmAdvancedControls& controls,
                                               const frmSessionControls& all)
    : form_(form), prompter_(prompter), c_(controls), all_(all) {}

// The eta box counts only while this check box is on; the checks before a run read it under the
// same condition.
void frmSessionAdvancedPage::OnClusterMadwdClick() { c_.eta.enabled = c_.clusterMadwd.checked; }

// Recomputes what is enabled from the current check boxes, the run type, the dependent variable
// type and the number of independent values. It shows no messages, and handlers call it after the
// choice has settled, since it reads the final state of the boxes.
void frmSessionAdvancedPage::SetComparisonControls() {
  const bool clusteringAllowed = form_.InputFilePage().GetRunType() == frmSession::RT_CALCULATE &&
                                 form_.InputFilePage().DetermineDepVarType() == S::DV_AGE_ADJUSTED_RATE;
  c_.advClustering.enabled = clusteringAllowed;
  // A clustering choice that the input no longer allows falls back to None here, before the group
  // states below are derived from the check boxes.
  if (!clusteringAllowed && c_.advClustering.checked) {
    c_.advClustering.checked = false;
    c_.advNone.checked = true;
  }
  c_.pairwiseGroup.enabled = c_.advPairwise.checked;
  c_.jumpGroup.enabled = c_.advJump.checked;
  c_.lastObsOldCoding.enabled = c_.jumpModel.checked || c_.compRatio.checked;
  c_.crBox.enabled = c_.compRatio.checked;
  c_.clusteringGroup.enabled = c_.advClustering.checked && c_.advClustering.enabled;
  c_.clusterAdjustmentLabel.text = all_.adjustment.Text();
  // Excluded values are counted here as well; CheckJump subtracts them later, so an enabled jump
  // option can still be refused before a run.
  const bool enoughForJump =
      static_cast<int32_t>(form_.InputFilePage().GetIndependentValues().size()) >= MIN_OBS_FOR_JUMP;
  c_.advJump.enabled = all_.gridSearch.checked && enoughForJump;
  c_.jumpRequires.visible = !enoughForJump;
}

// Makes the choice first and then tests it: a refused combination is rolled back to None with
// checkOnly(0). Either way the control states are recomputed and the session is marked as changed
// at the end.
void frmSessionAdvancedPage::OnAdvancedAnalysisClick(int32_t which) {
  auto checkOnly = [&](int32_t w) {
    c_.advNone.checked = w == 0;
    c_.advPairwise.checked = w == 1;
    c_.advClustering.checked = w == 2;
    c_.advJump.checked = w == 3;
  };
  // The four boxes act as one radio group, so choosing 2 leaves clustering checked and clears the
  // other three.
  checkOnly(which);
  if (which == 1) {
    if (form_.InputFilePage().GetRunType() == frmSession::RT_DELAY_NON_DELAY) {
      prompter_.Message("You cannot run a Delay & Non-Delay session with Pairwise Comparison selected.",
                        "Invalid Control Combination", knButtons::Ok, knIcon::Warning);
      checkOnly(0);
    } else {
      UpdateJumpModelOptions("Pairwise Comparison");
      // Only the first conflict found is reported: correlated errors, then Hudson's method, then
      // excluded cohorts. An empty refusal means that pairwise comparison stands.
      std::string refusal;
      if (!all_.uncorrelated.checked)
        refusal = "Cannot fit an autocorrelated errors model with Pairwise Comparison option set.";
      else if (all_.hudson.checked)
        refusal = "Cannot run Hudson's Method with Pairwise Comparison option set.";
      else if (form_.GetSession().GetNumExcludedCohorts() > 0)
        refusal = "Cannot exclude any cohorts with Pairwise Comparison option set.";
      if (!refusal.empty()) {
        Notice(prompter_, refusal, "Notice!!");
        checkOnly(0);
      }
    }
  } else if (which == 2) {
    bool refused = false;
    // This notice is advice only and the choice stays. The selection methods in the next branch
    // are the ones that undo it.
    if (all_.selPermutation.checked || all_.selBIC.checked) {
      Notice(prompter_,
             "Multi-Group Clustering can be run with the Model Selection Method set to Weighted BIC (recommended), "
             "BIC, or Permutation Test.\n\nThe Model Selection Method can be changed on the Method and Parameters "
             "tab.",
             "Multi-Group Clustering");
    } else if (all_.selDataDependent.checked || all_.selBIC3.checked || all_.selModifiedBIC.checked) {
      Notice(prompter_,
             "Multi-Group Clustering cannot be run with the Model Selection Method set to " +
                 c_.finalPresentation.text +
                 "\n\nThe Model Selection Method can be changed on the Method and Parameters tab.",
             "Multi - Group Clustering");
      checkOnly(0);
      refused = true;
    }
    if (!refused) {
      const bool shown = UpdateJumpModelOptions("Multi-Group Clustering");
      // Skipped when UpdateJumpModelOptions has already shown a notice, so one click does not
      // raise both.
      if (!shown && !all_.uncorrelated.checked) {
        Notice(prompter_,
               "Cannot fit an autocorrelated errors model with comparison options. \nAuto Correlation Options have "
               "been disabled.",
               "Notice!!");
      }
    }
  } else if (which == 0) {
    UpdateJumpModelOptions("");
  }
  // Must come after any rollback, because the groups are enabled from whichever box is checked
  // now.
  SetComparisonControls();
  form_.SomethingChanged();
}

// Grid Search makes both options available again without checking them; Hudson's method clears and
// disables both. With neither method checked the two boxes are left as they are.
bool frmSessionAdvancedPage::UpdateJumpModelOptions(const std::string& caption) {
  bool shown = false;
  if (all_.gridSearch.checked) {
    c_.jumpModel.enabled = c_.compRatio.enabled = true;
  } else if (all_.hudson.checked) {
    std::string text;
    if (c_.jumpModel.checked && c_.compRatio.checked) {
      text = "Cannot perform " + caption +
             " and Jump Model\\Comparability Ratio. \nThe Jump Model and Comparability Ratio Options have been "
             "disabled.";
    } else if (c_.jumpModel.checked) {
      text = "Cannot perform " + caption + " and Jump Model. \nThe Jump Model Option has been disabled.";
    } else if (c_.compRatio.checked) {
      text =
          "Cannot perform " + caption + " and Comparability Ratio. \nThe Comparability Ratio Option has been disabled.";
    }
    // Text was built only if something was checked, so clearing boxes that were already empty
    // stays silent and returns false.
    if (!text.empty()) {
      Notice(prompter_, text, "Notice!!");
      shown = true;
    }
    c_.jumpModel.checked = c_.compRatio.checked = false;
    c_.jumpModel.enabled = c_.compRatio.enabled = false;
  }
  // Setting the check boxes in code must be followed by this call, so that the location, ratio and
  // variance boxes match them.
  OnJumpModelChecked();
  return shown;
}

void frmSessionAdvancedPage::OnJumpModelChecked() {
  const bool either = c_.jumpModel.checked || c_.compRatio.checked;
  c_.jumpLocation.enabled = either;
  c_.lastObsOldCoding.enabled = either;
  c_.firstObsNewCoding.enabled = either;
  c_.crBox.enabled = c_.compRatio.checked;
  // Error model 0 is constant variance, where the ratio has no variance to enter. The box then
  // shows N/A, which CheckJump recognises and skips; leaving model 0 clears only that marker and
  // keeps a typed number.
  c_.crVariance.enabled = c_.compRatio.checked && all_.errorModel.selected != 0;
  if (all_.errorModel.selected == 0)
    c_.crVariance.text = "N/A";
  else if (c_.crVariance.text == "N/A")
    c_.crVariance.text.clear();
  c_.includeStandard.enabled = either;
  if (!either) c_.includeStandard.checked = false;
}

// Rebuilds the list from the independent values plus the shift, then picks the selection: the old
// index if it still fits, overridden by the session's jump location when one is set.
void frmSessionAdvancedPage::FillLastObsOldCoding() {
  const std::vector<std::string>& values = form_.InputFilePage().GetIndependentValues();
  const int32_t keep = c_.lastObsOldCoding.selected;
  c_.lastObsOldCoding.entries.clear();
  const double shift = ShiftValue();
  const int32_t n = static_cast<int32_t>(values.size());
  // Entry k stands for value k + OBS_FROM_ENDS_FOR_JUMP. The last two values are never offered:
  // with ten values the loop stops at index 7, and with too few the list stays empty.
  for (int32_t i = OBS_FROM_ENDS_FOR_JUMP; i < n - 2; ++i) {
    c_.lastObsOldCoding.entries.push_back(
        T::WithoutTrailingZeros(std::strtod(values[static_cast<size_t>(i)].c_str(), nullptr) + shift));
  }
  c_.lastObsOldCoding.selected = keep < static_cast<int32_t>(c_.lastObsOldCoding.entries.size()) ? keep : -1;
  const double location = form_.GetSession().GetDouble(S::NV_JUMP_LOCATION);
  // Both -1 and 0 count as no location set.
  if (location != -1.0 && location != 0.0) {
    for (size_t i = 0; i < c_.lastObsOldCoding.entries.size(); ++i) {
      // The first entry above the location ends the search and the one before it is chosen. With
      // 1995, 1996, 1997 and location 1996.5 that is 1996; a location below the first entry gives
      // -1, no selection.
      if (std::strtod(c_.lastObsOldCoding.entries[i].c_str(), nullptr) > location) {
        c_.lastObsOldCoding.selected = static_cast<int32_t>(i) - 1;
        break;
      }
    }
  }
  const int32_t sel = c_.lastObsOldCoding.selected;
  const int32_t count = static_cast<int32_t>(c_.lastObsOldCoding.entries.size());
  // The new coding starts one value after the chosen entry. The fixed 3 fits a list that starts at
  // index 2, so it must change together with OBS_FROM_ENDS_FOR_JUMP.
  if (sel >= 0 && static_cast<size_t>(sel + 3) < values.size()) {
    c_.firstObsNewCoding.text =
        T::WithoutTrailingZeros(std::strtod(values[static_cast<size_t>(sel + 3)].c_str(), nullptr) + shift);
  }
  showLastObsJumpMessage_ = !(sel == 0 || (count > 0 && sel == count - 1));
}

void frmSessionAdvancedPage::OnShiftChange() {
  // Remembered before the refill, which may move the selection to the session's jump location.
  // Restoring the index keeps the same observation chosen although its shifted text has changed.
  const int32_t keep = c_.lastObsOldCoding.selected;
  FillLastObsOldCoding();
  if (keep >= 0 && keep < static_cast<int32_t>(c_.lastObsOldCoding.entries.size())) {
    c_.lastObsOldCoding.selected = keep;
    // Passing false recomputes the new-coding and location boxes without the warning about jumps
    // near the ends.
    OnLastObsOldCodingChange(false);
  }
  form_.SomethingChanged();
}

void frmSessionAdvancedPage::OnLastObsOldCodingChange(bool byUser) {
  const std::vector<std::string>& values = form_.InputFilePage().GetIndependentValues();
  const int32_t i = c_.lastObsOldCoding.selected;
  if (!c_.lastObsOldCoding.HasSelection()) return;
  const double shift = ShiftValue();
  const size_t next = static_cast<size_t>(i + 3);
  if (next < values.size()) {
    const double first = std::strtod(values[next].c_str(), nullptr) + shift;
    // The list text already contains the shift while the raw value does not, hence the shift is
    // added to first alone. The location is their midpoint: 1995 and 1996 give 1995.5.
    const double last = std::strtod(c_.lastObsOldCoding.Text().c_str(), nullptr);
    c_.firstObsNewCoding.text = T::WithoutTrailingZeros(first);
    c_.jumpLocation.text = T::WithoutTrailingZeros((first + last) / 2.0);
  }
  const int32_t count = static_cast<int32_t>(c_.lastObsOldCoding.entries.size());
  // Warns only for the first or last entry and only on a user's own choice; the selection is kept.
  if (byUser && (i == 0 || i == count - 1) && !values.empty()) {
    prompter_.Message(
        "The software now allows the jump location to be no less than 2 data points away from either end of the "
        "data. Your data file has observations from " +
            values.front() + " to " + values.back() +
            ". In general, it is not recommended to place a jump too close to the ends because that tends to cause "
            "unstable results resulting from a confounding of the locations of the trendknots and size of the "
            "jumps. For example, instead of finding a trendknt, the model makes an large jump. Even though the "
            "software allows the jump location to be as close as to 2 data points away, the users need to be "
            "cautious about whether the jump size is due to confounding.",
        "Warning", knButtons::Ok, knIcon::Warning);
  }
  form_.SomethingChanged();
}

double frmSessionAdvancedPage::ShiftValue() const {
  const std::string& shift = all_.shift.text;
  double value = 0.0;
  const frmSessionInputFilePage& input = form_.InputFilePage();
  // The page's own separators are tried first, then a comma for thousands with a full stop for
  // decimals, and text that fits neither counts as no shift.
  if (T::IsValidNumber(shift, input.GetThousandsCharFromForm(), input.GetDecimalCharFromForm(), &value)) return value;
  return T::IsValidNumber(shift, ',', '.', &value) ? value : 0.0;
}
