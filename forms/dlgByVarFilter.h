#pragma once
// dlgByVarFilter: the form model of "Select By-Var Values To Show", the
// output window's choice of the by-variable values whose cohorts the tree
// shows. One entry per value label of each by-variable of the session (not
// the by-variables a jump / comparability-ratio or delay run appends
// itself), all checked at first. The by-variable list shows each name once;
// the values of the shown one are a check list.
// Ownership: copies what it needs from the session; borrows the prompter.
// Thread safety: one thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knSession;

class dlgByVarFilter {
 public:
  static constexpr const char* kTitle = "Select By-Var Values To Show";
  static constexpr int kHelpTopic = 42;
  static constexpr const char* kNoValueMessage = "At least 1 value must be selected for each By-Variable.";
  static constexpr const char* kNoValueCaption = "Invalid Selection";

  struct ByVariable {
    std::string name;
    std::vector<std::string> values;
    std::vector<bool> checked;
  };

  dlgByVarFilter(knPrompter& prompter, const knSession& session);

  const std::vector<ByVariable>& ByVariables() const { return byVars_; }
  // Select All / Select None and a click on one value of by-variable b.
  void SetAll(int32_t b, bool checked);
  void SetChecked(int32_t b, int32_t value, bool checked);
  // Unchecks everything, then checks each given (name, value) pair.
  void SetListOfByVarsToDisplay(const std::vector<std::string>& names, const std::vector<std::string>& values);
  // OK: false (with the message shown) while some by-variable has no value.
  bool Ok();
  // The checked pairs in entry order.
  void GetListOfByVarsToDisplay(std::vector<std::string>& names, std::vector<std::string>& values) const;

 private:
  knPrompter& prompter_;
  std::vector<ByVariable> byVars_;
};
