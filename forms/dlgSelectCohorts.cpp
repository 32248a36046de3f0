/*
 * Turns checked by-variable values into a list of cohort labels, and that list into one flag per
 * cohort. The constructor copies labels and starting checks out of the session, then
 * RebuildIncluded derives included_ and its caption from the checks. SetChecked repeats that
 * rebuild, but a change made straight through Tree() needs its own call to RebuildIncluded before
 * Ok, because Ok sets the flags from included_ and not from the tree. flags_ runs parallel to
 * cohortLabels_, so a flag's index is the cohort's index in the session.
 */
#include "forms/dlgSelectCohorts.h"

#include <algorithm>

#include "core/KnFormat.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

dlgSelectCohorts::dlgSelectCohorts(knPrompter& prompter, const knSession& session, bool outputFileMode,
                                   bool cohortsExcluded, const std::vector<std::vector<std::string>>& previousSelection)
    : prompter_(prompter) {
  const KnVector<KnString> labels = session.GetCohortLabelVector();
  for (uint32_t i = 0; i < labels.GetNumElements(); ++i) {
    cohortLabels_.push_back(labels[i].GetCString());
    flags_.push_back(outputFileMode ? false : session.GetUserSelectedUseCohort(static_cast<int32_t>(i)));
  }
  title_ = outputFileMode ? "Select Cohorts to Load" : "Select Cohorts To Run";
  total_ = "Total cohorts: " + std::to_string(cohortLabels_.size());
  for (int16_t b = 0; b < session.GetNumByVars(); ++b) {
    const knVariable& variable = session.GetByVar(b);
    ByVariable node;
    node.name = variable.GetName();
    if (variable.HasFormat()) {
      const KnFormat* format = variable.GetFormat();
      for (int32_t i = 0; i < format->GetNumLines(); ++i) node.labels.push_back(format->GetLabel(i).GetCString());
    }
    // Previous selections are matched by position, not by name. A by-variable past the end of that
    // list gets null, and its values start unchecked when cohorts were excluded.
    const std::vector<std::string>* previous =
        static_cast<size_t>(b) < previousSelection.size() ? &previousSelection[static_cast<size_t>(b)] : nullptr;
    for (const std::string& label : node.labels) {
      bool on = false;
      if (!outputFileMode) {
        // With nothing excluded, all values start checked. Otherwise a previous list as long as
        // the label list counts as everything checked, without comparing text; one of another
        // length is matched label by label.
        if (!cohortsExcluded) on = true;
        else if (previous != nullptr && previous->size() == node.labels.size()) on = true;
        else if (previous != nullptr) on = std::find(previous->begin(), previous->end(), label) != previous->end();
      }
      node.checked.push_back(on);
    }
    tree_.push_back(std::move(node));
  }
  RebuildIncluded();
}

void dlgSelectCohorts::SetChecked(int32_t byVariable, int32_t child, bool checked) {
  if (byVariable < 0 || byVariable >= static_cast<int32_t>(tree_.size())) return;
  ByVariable& node = tree_[static_cast<size_t>(byVariable)];
  if (child < 0) {
    std::fill(node.checked.begin(), node.checked.end(), checked);
  } else if (child < static_cast<int32_t>(node.checked.size())) {
    node.checked[static_cast<size_t>(child)] = checked;
  }
  RebuildIncluded();
}

void dlgSelectCohorts::RebuildIncluded() {
  included_.clear();
  std::vector<std::vector<std::string>> chosen;
  for (const ByVariable& node : tree_) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < node.labels.size(); ++i) {
      if (node.checked[i]) labels.push_back(node.labels[i]);
    }
    // One by-variable with nothing checked empties the whole cross product. Leaving here also
    // keeps empty lists away from the odometer, which reads chosen[b][0] on its first turn.
    if (labels.empty()) {
      includedText_ = "0 cohorts included";
      return;
    }
    chosen.push_back(std::move(labels));
  }
  if (chosen.empty()) {
    includedText_ = "0 cohorts included";
    return;
  }
  // An odometer whose first digit turns fastest.
  std::vector<size_t> digit(chosen.size(), 0);
  // With {M, F} and {X, Y} the labels come out as M/X, F/X, M/Y, F/Y. The text must equal a
  // session label exactly to be included.
  for (;;) {
    std::string label;
    for (size_t b = 0; b < chosen.size(); ++b) label += (b > 0 ? "/" : "") + chosen[b][digit[b]];
    if (std::find(cohortLabels_.begin(), cohortLabels_.end(), label) != cohortLabels_.end()) included_.push_back(label);
    // Adds one with carry: a digit that reaches its list's size returns to 0 and the next one
    // advances. With sizes 2 and 2, digits (1,0) become (0,1), and (1,1) wraps completely, so b
    // reaches 2 and the loop ends.
    size_t b = 0;
    while (b < chosen.size() && ++digit[b] == chosen[b].size()) digit[b++] = 0;
    if (b == chosen.size()) break;
  }
  includedText_ = std::to_string(included_.size()) + " cohorts included";
}

bool dlgSelectCohorts::Ok() {
  for (const ByVariable& node : tree_) {
    if (std::find(node.checked.begin(), node.checked.end(), true) == node.checked.end()) {
      prompter_.Message("At least one value must be checked for each by-variable.", "Warning", knButtons::Ok,
                        knIcon::Warning);
      return false;
    }
  }
  std::fill(flags_.begin(), flags_.end(), false);
  for (const std::string& label : included_) {
    const auto it = std::find(cohortLabels_.begin(), cohortLabels_.end(), label);
    if (it == cohortLabels_.end() || static_cast<size_t>(it - cohortLabels_.begin()) >= flags_.size()) {
      prompter_.Message("Trendknot encountered an error and had to reset the cohort selection list.", "Error",
                        knButtons::Ok, knIcon::Error);
      return false;
    }
    flags_[static_cast<size_t>(it - cohortLabels_.begin())] = true;
  }
  return true;
}

// A by-variable with nothing checked still contributes an empty list, so positions stay aligned
// with the by-variables, as the constructor expects of previousSelection.
std::vector<std::vector<std::string>> dlgSelectCohorts::GetSelectedNodesList() const {
  std::vector<std::vector<std::string>> nodes;
  for (const ByVariable& node : tree_) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < node.labels.size(); ++i) {
      if (node.checked[i]) labels.push_back(node.labels[i]);
    }
    nodes.push_back(std::move(labels));
  }
  return nodes;
}
