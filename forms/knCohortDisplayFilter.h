#pragma once
// knCohortDisplayFilter: which cohorts and models the output window's cohort
// tree shows. The model and status test (ShowCohortKN) and the by-variable
// test (ShowCohortByVar) are what the tree asks while it is built; the rest
// is the filter panel's state and its defaults in the settings file
// (section "Filter Options" through knRegistry).
//
// The chosen by-variable values are two parallel lists, one entry per
// (by-variable name, value label) pair, grouped by by-variable in the order
// of the by-variables. "No lists" (hasByVarLists false) differs from empty
// lists, as it does for IsValueDifferent.
//
// Thread safety: plain value; user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

class knRegistry;

class knCohortDisplayFilter {
 public:
  enum ValidView : int32_t { kAllModels = 0, kFinalSelectedOnly = 1, kSpecificModel = 2 };

  bool bViewValidCohorts = true;
  bool bViewInvalidCohorts = true;
  bool bViewExcludedCohorts = true;
  bool bViewInvalidModels = true;
  bool bEnableInvalidCohorts = true;
  bool bEnableExcludedCohorts = true;
  bool bEnableInvalidModels = true;
  int32_t iValidCohortsToView = kAllModels;
  int32_t iSpecificModelTrendknotIndex = 0;
  bool bViewSpecificByVars = false;
  bool bViewMultipleCohortsSimultaneouslyEnabled = true;
  bool bViewMultipleCohortsSimultaneously = false;
  bool hasByVarLists = false;
  std::vector<std::string> lstSpecificByVarNames;
  std::vector<std::string> lstSpecificByVarValues;
  std::string sFilterText;

  // True when any field but the multiple-view enable flag differs, or the
  // lists differ in presence, length or any entry.
  bool IsValueDifferent(const knCohortDisplayFilter& other) const;

  // The model and status test for one model node (k trendknots, best the
  // final selected number) or one could-not-analyse / excluded node.
  bool ShowCohortKN(int32_t best, int32_t k, bool couldNotAnalyse, bool excluded, bool invalidModel) const;
  // The by-variable test for one cohort's label parts.
  bool ShowCohortByVar(const std::vector<std::string>& labelParts, bool useText, bool useValues) const;
  // True when the filter hides anything: a category off, a choice other than
  // all models, a by-variable filter or a text (the filter button's image 1).
  bool HidesAnything() const;

  // "All Cohorts Selected", else n + " Cohorts Selected" (the product of the
  // chosen values per by-variable; in a comparison run the last by-variable
  // counts m(m - 1)/2 pairs).
  std::string GetSelectedByVarNames(bool comparisonRun) const;

  // The filter a window starts with: the keys "Valid All", "Valid Final",
  // "Invalid", "Excluded" and "Multiple" ("MADWD" is not read there).
  static knCohortDisplayFilter FromDefaults(knRegistry& registry);

  // The panel's check boxes, as Set as Defaults writes them and Load
  // Defaults sets them.
  struct PanelBoxes {
    bool valid = true;
    bool allModels = true;
    bool finalSelected = false;
    bool invalid = true;
    bool excluded = true;
    bool madwd = true;
    bool multiple = false;
  };
  // Set as Defaults: the boxes written; a box whose category this output
  // cannot show (disabled, so unchecked for no choice of the user's) keeps
  // the stored default.
  void SetAsDefaults(knRegistry& registry, const PanelBoxes& boxes) const;
  // Load Defaults: the boxes read back; boxes whose category is not enabled
  // keep their current value.
  PanelBoxes LoadDefaults(knRegistry& registry, const PanelBoxes& current) const;
  // Close and Apply need one of Valid, Invalid, Excluded and Fails MADWD.
  static bool AnyCategoryChecked(const PanelBoxes& boxes);
  static constexpr const char* kNoCategoryMessage = "You must select at least one Cohort model type to display!";
  static constexpr const char* kNoCategoryCaption = "Warning!";
  static constexpr const char* kDefaultsSetMessage = "Default Filter Options Set";
  static constexpr const char* kDefaultsSetCaption = "Defaults Set";
};
