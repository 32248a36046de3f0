/*
 * Decides which cohorts and models a cohort tree may show, and carries that choice to and from
 * stored defaults. The tree asks two separate tests, one on a model's number and status and one on
 * a cohort's labels, and both only read the filter's fields. The by-variable test and the
 * selection count both rebuild the chosen values from the two parallel lists through the same
 * grouping, so they depend on the same list order. The defaults pass either straight into a new
 * filter or through a set of panel boxes that the caller holds.
 */
#include "forms/knCohortDisplayFilter.h"

#include <algorithm>
#include <cctype>

#include "forms/knRegistry.h"

namespace {

// These numbers are what the registry's filter option calls receive, so a changed value would read
// or write a different option.
enum FilterKey : int32_t { kValidAll = 0, kValidFinal = 1, kInvalid = 2, kExcluded = 3, kMultiple = 4, kMadwd = 5 };

std::string Lower(const std::string& text) {
  std::string out = text;
  // The unsigned char parameter matters because std::tolower is undefined for negative values
  // other than EOF, which a plain char above 127 could become. Folding goes byte by byte.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The chosen values grouped by name, in list order.
std::vector<std::vector<std::string>> Groups(const std::vector<std::string>& names, const std::vector<std::string>& values) {
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> seen;
  // Stops at the shorter list, so a name without a value, or a value without a name, is ignored.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    // Only the previous name is compared, so equal names must stand next to each other. Names A,
    // A, B with values 1, 2, x give {1, 2} and {x}; a name that came back later would open a
    // second group.
    if (seen.empty() || seen.back() != names[i]) {
      seen.push_back(names[i]);
      groups.emplace_back();
    }
    groups.back().push_back(values[i]);
  }
  return groups;
}

}  // namespace

bool knCohortDisplayFilter::IsValueDifferent(const knCohortDisplayFilter& other) const {
  return bViewValidCohorts != other.bViewValidCohorts || bViewInvalidCohorts != other.bViewInvalidCohorts ||
         bViewExcludedCohorts != other.bViewExcludedCohorts || bViewInvalidModels != other.bViewInvalidModels ||
         bEnableInvalidCohorts != other.bEnableInvalidCohorts || bEnableExcludedCohorts != other.bEnableExcludedCohorts ||
         bEnableInvalidModels != other.bEnableInvalidModels || iValidCohortsToView != other.iValidCohortsToView ||
         iSpecificModelTrendknotIndex != other.iSpecificModelTrendknotIndex ||
         bViewSpecificByVars != other.bViewSpecificByVars ||
         bViewMultipleCohortsSimultaneously != other.bViewMultipleCohortsSimultaneously ||
         hasByVarLists != other.hasByVarLists || lstSpecificByVarNames != other.lstSpecificByVarNames ||
         lstSpecificByVarValues != other.lstSpecificByVarValues || sFilterText != other.sFilterText;
}

bool knCohortDisplayFilter::ShowCohortKN(int32_t best, int32_t k, bool couldNotAnalyse, bool excluded,
                                         bool invalidModel) const {
  // The order of the tests is the precedence: excluded, then not analysable, then invalid model.
  // An invalid model is therefore decided by its own flag alone and never reaches the final-only
  // or specific-model choice below.
  if (excluded) return bViewExcludedCohorts;
  if (couldNotAnalyse) return bViewInvalidCohorts;
  if (invalidModel) return bViewInvalidModels;
  if (!bViewValidCohorts) return false;
  if (iValidCohortsToView == kFinalSelectedOnly) return k == best;
  if (iValidCohortsToView == kSpecificModel) return k == iSpecificModelTrendknotIndex;
  return true;
}

bool knCohortDisplayFilter::ShowCohortByVar(const std::vector<std::string>& labelParts, bool useText,
                                            bool useValues) const {
  // An empty text passes every cohort. Otherwise one label part containing the text, in any letter
  // case, is enough.
  if (useText && !sFilterText.empty()) {
    const std::string needle = Lower(sFilterText);
    const bool found = std::any_of(labelParts.begin(), labelParts.end(),
                                   [&](const std::string& part) { return Lower(part).find(needle) != std::string::npos; });
    if (!found) return false;
  }
  if (useValues && bViewSpecificByVars && hasByVarLists) {
    const auto groups = Groups(lstSpecificByVarNames, lstSpecificByVarValues);
    // Group g is matched against label part g by position, not by name. With groups {Male} and
    // {White, Black}, the parts Male, Black pass and Female, Black fail at g = 0. Parts beyond the
    // last group are not tested, and empty lists give no groups and so pass.
    for (size_t g = 0; g < groups.size(); ++g) {
      if (g >= labelParts.size()) return false;
      if (std::find(groups[g].begin(), groups[g].end(), labelParts[g]) == groups[g].end()) return false;
    }
  }
  return true;
}

bool knCohortDisplayFilter::HidesAnything() const {
  // A category that is not enabled does not count as hidden, since its flag is tested only
  // together with the enable flag.
  return !bViewValidCohorts || (bEnableInvalidCohorts && !bViewInvalidCohorts) ||
         (bEnableExcludedCohorts && !bViewExcludedCohorts) || (bEnableInvalidModels && !bViewInvalidModels) ||
         iValidCohortsToView != kAllModels || (bViewSpecificByVars && hasByVarLists) || !sFilterText.empty();
}

std::string knCohortDisplayFilter::GetSelectedByVarNames(bool comparisonRun) const {
  if (!bViewSpecificByVars || !hasByVarLists) return "All Cohorts Selected";
  const auto groups = Groups(lstSpecificByVarNames, lstSpecificByVarValues);
  // Starting from 0 when there are no groups keeps an empty selection from being reported as the
  // empty product, 1.
  int64_t n = groups.empty() ? 0 : 1;
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto m = static_cast<int64_t>(groups[g].size());
    // With 2 values in the first group and 4 in the last, an ordinary run gives 2 * 4 = 8 and a
    // comparison run 2 * 6 = 12. A single value in the last group forms no pair and makes the
    // result 0.
    n *= (comparisonRun && g + 1 == groups.size()) ? m * (m - 1) / 2 : m;
  }
  return std::to_string(n) + " Cohorts Selected";
}

knCohortDisplayFilter knCohortDisplayFilter::FromDefaults(knRegistry& registry) {
  knCohortDisplayFilter filter;
  const bool validAll = registry.GetFilterOption(kValidAll);
  const bool validFinal = registry.GetFilterOption(kValidFinal);
  filter.bViewValidCohorts = validAll || validFinal;
  // Final-only applies when it is the sole stored choice; with both options stored, all models
  // win. With neither, valid cohorts are hidden by the flag above and this value has no effect on
  // them.
  filter.iValidCohortsToView = (!validAll && validFinal) ? kFinalSelectedOnly : kAllModels;
  filter.bViewInvalidCohorts = registry.GetFilterOption(kInvalid);
  filter.bViewExcludedCohorts = registry.GetFilterOption(kExcluded);
  filter.bViewMultipleCohortsSimultaneously = registry.GetFilterOption(kMultiple);
  return filter;
}

void knCohortDisplayFilter::SetAsDefaults(knRegistry& registry, const PanelBoxes& boxes) const {
  // The valid box has no key of its own. Unchecking it stores false under both keys, which the
  // loading code reads back as valid being off.
  registry.SetFilterOption(kValidAll, boxes.valid && boxes.allModels);
  registry.SetFilterOption(kValidFinal, boxes.valid && boxes.finalSelected);
  if (bEnableInvalidCohorts) registry.SetFilterOption(kInvalid, boxes.invalid);
  if (bEnableExcludedCohorts) registry.SetFilterOption(kExcluded, boxes.excluded);
  if (bViewMultipleCohortsSimultaneouslyEnabled) registry.SetFilterOption(kMultiple, boxes.multiple);
  if (bEnableInvalidModels) registry.SetFilterOption(kMadwd, boxes.madwd);
}

knCohortDisplayFilter::PanelBoxes knCohortDisplayFilter::LoadDefaults(knRegistry& registry,
                                                                      const PanelBoxes& current) const {
  PanelBoxes boxes = current;
  const bool validAll = registry.GetFilterOption(kValidAll);
  const bool validFinal = registry.GetFilterOption(kValidFinal);
  boxes.valid = validAll || validFinal;
  boxes.allModels = validAll;
  boxes.finalSelected = validFinal;
  if (bEnableInvalidCohorts) boxes.invalid = registry.GetFilterOption(kInvalid);
  boxes.excluded = registry.GetFilterOption(kExcluded);
  if (bEnableInvalidModels) boxes.madwd = registry.GetFilterOption(kMadwd);
  if (bViewMultipleCohortsSimultaneouslyEnabled) boxes.multiple = registry.GetFilterOption(kMultiple);
  return boxes;
}

// The two model choices and the multiple box do not count, because on their own they select no
// category.
bool knCohortDisplayFilter::AnyCategoryChecked(const PanelBoxes& boxes) {
  return boxes.valid || boxes.invalid || boxes.excluded || boxes.madwd;
}
