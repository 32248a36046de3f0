#pragma once
// dlgSelectCohorts: the form model of "Select Cohorts To Run" (or, for an
// output file, "Select Cohorts to Load"): a tree of the by-variables with
// one child per value label, the cohorts that the checked values give (the
// cross product, the first by-variable varying fastest, only combinations
// that are cohorts of the data), and the per-cohort flags OK returns.
// Ownership: copies what it needs from the session; borrows the prompter.
// One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knSession;

class dlgSelectCohorts {
 public:
  struct ByVariable {
    std::string name;
    std::vector<std::string> labels;
    std::vector<bool> checked;
  };

  dlgSelectCohorts(knPrompter& prompter, const knSession& session, bool outputFileMode, bool cohortsExcluded,
                   const std::vector<std::vector<std::string>>& previousSelection);

  const std::string& GetTitle() const { return title_; }
  const std::string& GetTotalText() const { return total_; }
  std::vector<ByVariable>& Tree() { return tree_; }
  // Checks or unchecks one value (child), or every value of a by-variable
  // (child -1), then rebuilds the list.
  void SetChecked(int32_t byVariable, int32_t child, bool checked);
  void RebuildIncluded();
  const std::vector<std::string>& GetIncluded() const { return included_; }
  const std::string& GetIncludedText() const { return includedText_; }

  // OK: false (with the message shown) when some by-variable has nothing
  // checked or the list cannot be mapped onto the cohorts.
  bool Ok();
  const std::vector<bool>& GetUserCohortsVector() const { return flags_; }
  std::vector<std::vector<std::string>> GetSelectedNodesList() const;

 private:
  knPrompter& prompter_;
  std::vector<std::string> cohortLabels_;
  std::vector<ByVariable> tree_;
  std::vector<std::string> included_;
  std::vector<bool> flags_;
  std::string title_;
  std::string total_;
  std::string includedText_;
};
