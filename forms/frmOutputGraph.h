#pragma once
// frmOutputGraph: the rules of the output window's Graph tab that need no
// widget: the set of models one graph draws for the checked models of the
// cohort tree (the cohort and its name, one slot per checked sub-model or
// delay half with its name, or the comparison pair), and how the drawn
// series fall into cohorts (each cohort NV_MAX_KNOTS + 2 series, its
// observed points first).
//
// Ownership: borrows the handler, which must outlive the model.
// Thread safety: user-interface thread (reads records through the handler).

#include <string>
#include <vector>

#include "display/knOutputGraphManager.h"

class knCalcHandler;
class knCohortTree;
struct knChart;
struct knCohortTreeRecord;

class frmOutputGraph {
 public:
  static constexpr int kSlots = knOutputGraphManager::MAX_TRENDKNOT_INDICES;

  // What GenerateGraph draws.
  struct Set {
    int cohort = 0;
    std::string fullName;
    int trendknots = -1;
    int comparison = 0;
    int relationship = -1;
    int knots[kSlots] = {-1, -1, -1, -1, -1, -1};
    std::string names[kSlots];
  };

  explicit frmOutputGraph(knCalcHandler& handler) : handler_(handler) {}

  // The set of the checked records of the tree (not empty), the cohort of
  // the first one.
  Set SetOf(const knCohortTree& tree, const std::vector<const knCohortTreeRecord*>& checked) const;
  // The series one cohort of a graph holds, and the trendknots at most.
  int SeriesPerCohort() const;
  int GetMaxKnots() const;
  // The labels of the observed points of every drawn cohort.
  std::vector<std::vector<std::string>> ObservedPointLabels(const knChart& chart) const;

 private:
  knCalcHandler& handler_;
};
