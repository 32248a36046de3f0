// frmSession: the coupling rules between the controls.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/KnException.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "input/knCohortManager.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionConstants.h"
#include "stats/EarlyStopper.h"
#include "stats/EarlyStopperSet.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

void Notice(knPrompter& prompter, const std::string& text, const std::string& caption) {
  prompter.Message(text, caption, knButtons::Ok, knIcon::Information);
}

void ShowList(frmList& list, bool shown, const std::string& caption = std::string()) {
  list.visible = shown;
  if (shown && !caption.empty()) list.caption = caption;
}

}  // namespace

std::vector<std::string> frmSession::VariableTypeEntries(int32_t runType) {
  switch (runType) {
    case RT_CALCULATE:
      return {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion"};
    case RT_PROVIDED:
      return {"Age-Adjusted Rate", "Crude Rate", "Percent", "Proportion", "Count", "Other"};
    default:
      return {"Age-Adjusted Rate", "Crude Rate", "Count"};
  }
}

std::vector<int32_t> frmSession::VariableTypeCodes(int32_t runType) {
  switch (runType) {
    case RT_CALCULATE:
      return {4, 1, 3, 2};
    case RT_PROVIDED:
      return {4, 1, 3, 2, 0, 5};
    default:
      return {4, 1, 0};
  }
}

int32_t frmSession::DetermineDepVarType() const {
  const std::vector<int32_t> codes = VariableTypeCodes(std::max(0, GetRunType()));
  const int32_t i = c_.typeOfVariable.selected;
  return i >= 0 && i < static_cast<int32_t>(codes.size()) ? codes[static_cast<size_t>(i)] : -1;
}

bool frmSession::CalculatesAgeAdjustedRates() const {
  return GetRunType() == RT_CALCULATE && c_.typeOfVariable.selected == 0;
}

// ---- run type and variable type ---------------------------------------------

void frmSession::FillRunTypeLists(bool selectFirstType) {
  const int32_t runType = std::max(0, GetRunType());
  if (selectFirstType) {
    c_.typeOfVariable.entries = VariableTypeEntries(runType);
    c_.typeOfVariable.selected = 0;
  }
  std::vector<std::string>& entries = c_.errorModel.entries;
  if (entries.size() < 3) entries = {"Constant Variance (Homoscedasticity)", "", "Poisson Variance"};
  if (runType == RT_CALCULATE) {
    entries[1] = "Standard Error (Calculated)";
    if (entries.size() > 3) {
      entries.resize(3);
      // The chosen matrix entry is gone: back to the first entry.
      if (c_.errorModel.selected >= 3) c_.errorModel.selected = 0;
    }
    c_.matrixLabel.visible = c_.matrixFile.visible = c_.matrixBrowse.visible = false;
    c_.matrixLabel.enabled = c_.matrixFile.enabled = c_.matrixBrowse.enabled = false;
  } else {
    entries[1] = "Standard Error (Provided)";
    if (entries.size() < 4) entries.push_back(VARIANCE_COVARIANCE_MATRIX_NAME);
  }
}

void frmSession::OnRunTypeChange() {
  FillRunTypeLists(true);
  OnTypeOfVariableChange();
  OnHetErrorsChangeLists();
  advancedPage_.SetComparisonControls();
  SomethingChanged();
}

void frmSession::OnTypeOfVariableChange() {
  for (frmList* list : {&c_.count, &c_.population, &c_.rate, &c_.standardError, &c_.adjustment, &c_.stdPop,
                        &c_.delay, &c_.delaySE}) {
    list->visible = false;
  }
  c_.stdPopSelect.visible = c_.customGroups.visible = c_.customizeGroups.visible = c_.separatorLine.visible = false;
  const int32_t runType = GetRunType();
  const int32_t code = DetermineDepVarType();
  const std::string typeText = c_.typeOfVariable.Text();
  if (runType == RT_CALCULATE) {
    if (code == S::DV_AGE_ADJUSTED_RATE) {
      c_.separatorLine.visible = true;
      ShowList(c_.adjustment, true, "Adjustment Variable");
      ShowList(c_.count, true, "Count Variable");
      ShowList(c_.population, true, "Population Variable");
      ShowList(c_.stdPop, true, "Standard Population");
      c_.stdPopSelect.visible = true;
      c_.customGroups.visible = c_.customizeGroups.visible = true;
    } else if (code == S::DV_CRUDE_RATE) {
      ShowList(c_.count, true, "Count Variable");
      ShowList(c_.population, true, "Population Variable");
    } else {
      ShowList(c_.count, true, "Numerator");
      ShowList(c_.population, true, "Denominator");
    }
  } else if (runType == RT_PROVIDED) {
    if (code == S::DV_OTHER) ShowList(c_.count, true, "Other");
    else if (code == S::DV_COUNT) ShowList(c_.count, true, "Count");
    else ShowList(c_.rate, true, typeText);
  } else if (runType == RT_DELAY_NON_DELAY) {
    ShowList(c_.delay, true, "Delay Variable");
    if (code == S::DV_COUNT) ShowList(c_.count, true, "Count");
    else ShowList(c_.rate, true, typeText);
    ShowList(c_.delaySE, true, "Delay Standard Error");
  } else if (runType == RT_DELAY) {
    ShowList(c_.delay, true, "Delay Variable");
    ShowList(c_.delaySE, c_.errorModel.selected == 1, "Delay Standard Error");
  }
  c_.ratesPerN.visible = runType == RT_CALCULATE && (code == S::DV_AGE_ADJUSTED_RATE || code == S::DV_CRUDE_RATE);
  ShowList(c_.standardError, c_.errorModel.selected == 1 && (runType == RT_PROVIDED || runType == RT_DELAY_NON_DELAY),
           "Standard Error");
  advancedPage_.SetComparisonControls();
  inputPage_.RefreshVariableHeader();
}

// ---- error model ----------------------------------------------------------------

void frmSession::OnHetErrorsChangeLists() {
  const int32_t entry = c_.errorModel.selected;
  const int32_t runType = GetRunType();
  c_.standardError.visible = entry == 1 && (runType == RT_PROVIDED || runType == RT_DELAY_NON_DELAY);
  if (runType == RT_DELAY || runType == RT_DELAY_NON_DELAY) c_.delaySE.visible = entry == 1;
  const bool matrix = entry == 3 && runType != RT_CALCULATE;
  c_.matrixLabel.enabled = c_.matrixFile.enabled = c_.matrixBrowse.enabled = matrix;
  if (!matrix) c_.matrixFile.text.clear();
  if (entry == 0) {
    c_.crVariance.enabled = false;
    c_.crVariance.text = "N/A";
  } else {
    if (c_.crVariance.text == "N/A") c_.crVariance.text.clear();
    c_.crVariance.enabled = c_.compRatio.checked;
  }
  c_.errorsModelGroup.visible = entry == 0 || entry == 1;
  c_.matrixLabel.visible = c_.matrixFile.visible = c_.matrixBrowse.visible = c_.matrixHelpLink.visible = entry == 3;
  previousErrorModel_ = entry;
}

void frmSession::OnHetErrorsChange() {
  DropCohortManager();
  if (c_.independent.HasSelection()) CreateCohortManager(CalculatesAgeAdjustedRates());
  if (c_.errorModel.selected == 3) {
    const std::string name = VARIANCE_COVARIANCE_MATRIX_NAME;
    std::string refusal;
    if (!c_.independent.HasSelection()) {
      refusal = "Please set your Independent Variable before selecting a " + name + " file.";
    } else if (cohortManager_ == nullptr || !cohortManager_->GetCreationSuccessful() ||
               cohortManager_->GetNumCohorts() > 1) {
      refusal = "You cannot use the " + name + " with a data file that has multiple cohorts at this time.";
    }
    if (!refusal.empty()) {
      prompter_.Message(refusal, "Cannot Use " + name, knButtons::Ok, knIcon::Warning);
      c_.errorModel.selected = previousErrorModel_;
      return;
    }
  }
  OnHetErrorsChangeLists();
  SomethingChanged();
}

// ---- method and model selection ----------------------------------------------------

void frmSession::OnAutocorrelationClick(int32_t which) {
  if (which != 0 && c_.advPairwise.checked) {
    Notice(prompter_, "Cannot fit an autocorrelated errors model with comparison options.", "Notice!!");
    which = 0;
  }
  c_.uncorrelated.checked = which == 0;
  c_.autoEstimated.checked = which == 1;
  c_.autoGiven.checked = which == 2;
  c_.correlation.enabled = which == 2;
  SomethingChanged();
}

// ---- advanced analyses ---------------------------------------------------------------

void frmSession::OnIntervalTypeChange() {
  const bool other = c_.intervalType.selected == 3;
  c_.intervalName.enabled = other;
  c_.intervalName.visible = other;
  SomethingChanged();
}

void frmSession::OnCustomGroupsClick() { c_.customizeGroups.enabled = c_.customGroups.checked; }

// ---- key filters --------------------------------------------------------------------

bool frmSession::AcceptsDigitKey(char c) { return c == '\b' || (c >= '0' && c <= '9'); }

bool frmSession::AcceptsSignedNumberKey(char c) { return AcceptsDigitKey(c) || c == '.' || c == '-'; }

bool frmSession::AcceptsCorrelationKey(const std::string& text, char c) {
  if ((c == '.' || c == '-') && text.find(c) != std::string::npos) return false;
  return AcceptsSignedNumberKey(c);
}

bool frmSession::AcceptsRatioKey(const std::string& text, char c) {
  if (c == '-') return false;
  if (c == '.' && text.find('.') != std::string::npos) return false;
  return AcceptsSignedNumberKey(c);
}
