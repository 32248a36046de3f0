#pragma once
// frmOutput: the form model of the output window. It owns the display
// filter, the cohort tree's description of the output and the cohort tree,
// and holds the window's rules that need no widget: what the filter may
// hide in this output, the tree built under a filter and opened on the
// first valid cohort's default models, the selection commands of the tree's
// menu, the model in view of the display options and AAPC ranges, the
// inputs of the display options dialog and what the window asks of the
// output's session. The Qt window shows Tree() and GetFilter() and calls
// these; the command bar asks it for its states and dialog inputs.
//
// Ownership: borrows the handler, which must outlive the model; owns the
// filter, the tree input and the tree.
// Thread safety: user-interface thread; a plain value otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "forms/knCohortDisplayFilter.h"
#include "forms/knCohortTree.h"
#include "forms/knDisplayOptionsModel.h"
#include "forms/knOutputCommands.h"

class knCalcHandler;
class knSession;

class frmOutput {
 public:
  // The selection commands of the tree's menu (multiple-model view): check,
  // uncheck the models below a node; check, uncheck every model.
  enum SelectCommand : int { kCheckBelow = 8, kUncheckBelow = 9, kCheckAll = 10, kUncheckAll = 11 };

  // The results record and number of trendknots of the checked model of
  // the current cohort (the first checked sub-model; -1 knots for none).
  struct ModelInView {
    int32_t record = 0;
    int32_t trendknots = -1;
  };

  // The filter's enable rules are set from the output: invalid cohorts
  // when the output has some, models failing MADWD when the run tested
  // them, excluded cohorts when the user excluded any, and no multiple-model
  // view for the pairs of a comparison.
  frmOutput(knCalcHandler& handler, const knCohortDisplayFilter& filter, knCohortTreeInput input);

  knCalcHandler& GetHandler() const { return handler_; }
  const knSession& GetSession() const;
  const knCohortDisplayFilter& GetFilter() const { return filter_; }
  knCohortTree& Tree() { return tree_; }
  const knCohortTree& Tree() const { return tree_; }
  bool IsMultipleView() const { return filter_.bViewMultipleCohortsSimultaneously; }

  // Builds the tree under a filter that keeps this output's enable rules
  // (the multiple-model view only where it is enabled).
  void BuildTree(const knCohortDisplayFilter& filter);
  // Checks the default models of the first valid cohort (one with a check
  // box, analysed and not excluded), in multiple-model view too.
  void OpenOnFirstValidCohort();
  // "Display Numeric Value": the tree input is read again with the
  // by-variables' numbers or labels (true when the state changed).
  bool SetNumericValues(bool on);
  bool GetNumericValues() const { return numericValues_; }
  void ReadTreeInput();

  // A selection command on the records below node (a record index; -1 for
  // none): false when it does nothing (not the multiple-model view, or no
  // node for a command on a node), else the models were checked or
  // unchecked and the window shows the checks again.
  bool SelectModels(int32_t node, int command);

  // The by-variables the filter can choose values of (not the ones a jump /
  // comparability-ratio or delay run adds), and the panel's summary of the
  // chosen values.
  bool HasByVarsToFilter() const;
  std::string ByVarSummary(const knCohortDisplayFilter& filter) const;

  ModelInView GetModelInView() const;
  knOutputCommandState CommandStates() const;
  // The display options dialog opened on a tab of the window, and the x
  // values of the model in view (none without a checked model).
  knDisplayOptionsModel::Inputs DisplayOptionsInputs(int32_t currentTab, bool numericValues) const;
  std::vector<double> DisplayOptionsXValues() const;
  // The AAPC ranges dialog: the x values of the model in view (the first
  // model without a check).
  std::vector<double> AAPCXValues() const;

  // What the window asks of the output's session.
  int32_t GetMinKnots() const;
  int32_t GetMaxKnots() const;
  bool IsPairwiseComparison() const;
  bool IsLogLinear() const;
  bool IsPermutationSelection() const;
  bool IsVarianceCovarianceFit() const;
  bool HasStandardErrors() const;
  int32_t GetCIMethod() const;
  double GetJumpLocation() const;

 private:
  knCalcHandler& handler_;
  knCohortDisplayFilter filter_;
  knCohortTreeInput treeInput_;
  knCohortTree tree_;
  bool numericValues_ = false;
};
