// frmSession: the run and variable types of the Input File page and the key
// filters of the boxes.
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
