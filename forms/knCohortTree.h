#pragma once
// knCohortTree: the output window's cohort tree without its widget. It builds
// the node records (one level per by-variable, below each cohort one check-box
// node per fitted model, or a node that says why there is none) under a
// display filter, applies the check rules of a click, the default selection
// and Next / Previous Model, and answers what is checked. The widget shows
// the records in order: a record's parent comes before it.
//
// Input is a plain description of the output (knCohortTreeInput), filled from
// the results by the window, so the rules run without a display or a file.
// Building is linear in the number of nodes: sibling labels are found through
// one hash map per parent, and the nodes left without models are removed in
// one pass with one renumbering at the end.
//
// Thread safety: user-interface thread; a plain value otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "forms/knCohortDisplayFilter.h"

struct knCohortTreeInput {
  enum RunKind : int32_t { kOrdinary = 0, kJumpCR = 1, kDelay = 2, kComparison = 3 };

  // One results record of a cohort: the cohort itself, one sub-model of a
  // jump / comparability-ratio run, or one half of a delay run.
  struct Block {
    bool hasModels = true;
    // Position of the final selected model among the models (minimum first;
    // knCalcData::GetBestFitModelIndex), -1 when none.
    int32_t bestModelPosition = -1;
    // Per model position: the model fails the MADWD test.
    std::vector<bool> failsMADWD;
  };
  struct Cohort {
    std::vector<std::string> labelParts;  // empty in a run without by-variables
    std::string fullName;
    bool analysed = true;  // knCalcHandler::GetIsCohortOk of its first record
    bool excluded = false;  // the use list's entry is false
    int32_t minKnots = 0;
    int32_t maxKnots = 0;
    std::vector<Block> blocks;  // one per results record of the cohort
  };
  // One pair (first before second) of a comparison group.
  struct Comparison {
    int32_t first = 0;
    int32_t second = 0;
    bool firstGood = true;
    bool secondGood = true;
    bool parallelSelected = true;  // the final selected relationship
    int32_t bestParallelPosition = -1;
    int32_t bestFirstPosition = -1;
    int32_t bestSecondPosition = -1;
    int32_t entry = 0;  // the pair's entry among the first cohort's comparisons
  };

  RunKind kind = kOrdinary;
  std::vector<std::string> subModelNames;  // jump / comparability-ratio runs
  bool coincident = false;  // comparison type 1: "Coincident" / "Not Coincident"
  std::vector<Cohort> cohorts;
  std::vector<Comparison> comparisons;  // comparison runs: every pair of every group
};

struct knCohortTreeRecord {
  std::string gsText;
  std::string gsFullCohortName;
  std::string gsNameWithoutTrendknot;
  int32_t giTreeLevel = 0;
  int32_t giCohortIndex = 0;
  int32_t giTrendknotIndex = -1;
  int32_t giParentIndex = -1;
  bool gbHasCheckbox = false;
  bool gbChecked = false;
  bool gbShowBadCohortIcon = false;
  bool gbShowExcludedByUserIcon = false;
  bool gbShowInvalidModelIcon = false;
  bool gbShowBestFitTrendknotIcon = false;
  bool gbBestFitTrendknotIconIsDark = false;
  // The cohort's results record this node belongs to (sub-model or half),
  // -1 for nodes above the models.
  int32_t giBlock = -1;
  bool gbComparisonParallel = false;
  bool gbComparisonNotParallel = false;
  int32_t giComparisonActualCohortIndex = -1;
  int32_t giComparisonEntry = 0;  // entry of the pair among its first cohort's comparisons
  int32_t giComparisonNPTrendknotForCohortIndex = -1;
  std::vector<int32_t> children;
};

class knCohortTree {
 public:
  // Rebuilds every record under the filter; clears the checks.
  void Build(const knCohortTreeInput& input, const knCohortDisplayFilter& filter);

  const std::vector<knCohortTreeRecord>& Records() const { return records_; }
  int32_t GetCohortCount() const { return cohortCount_; }
  int32_t GetCohortDisplayCount() const { return displayCount_; }
  // "Cohorts " + displayed + " / " + cohorts.
  std::string CountText() const;

  // A click on the check box of record i (Space on the selected node).
  void Click(int32_t i);
  void SetMultipleView(bool on) { multipleView_ = on; }
  // The default models of cohort c.
  void SetCohortIndex(int32_t c);
  // The node of the current cohort with k trendknots becomes the only check.
  void SetTrendknotIndex(int32_t k);
  // The next (previous) check-box record after i, wrapping around; -1 when
  // there is none.
  int32_t NextModel(int32_t i, bool forward) const;

  int32_t GetNumberOfTreeChecks() const;
  int32_t FirstChecked() const;  // -1 when none
  int32_t GetCohortIndex() const;  // cohort of the first check, 0 when none
  int32_t GetTrendknotIndex() const;  // ordinary runs; -1 otherwise or none
  // Entry of the checked comparison among its first cohort's comparisons
  // (0 outside comparisons or when none).
  int32_t GetComparisonEntry() const;
  // 0 parallel, 1 not parallel, -1 none.
  int32_t GetComparisonRelationshipIndex() const;
  bool IsValidCohort(int32_t c) const;

 private:
  int32_t Add(knCohortTreeRecord record);
  bool AddModelNodes(int32_t parent, int32_t cohort, const knCohortTreeInput& input, const knCohortDisplayFilter& filter);
  bool AddBlock(int32_t parent, int32_t cohort, int32_t block, const std::string& prefix, int32_t minKnots,
                int32_t maxKnots, const knCohortTreeInput::Block& info, bool analysed, bool excluded, bool dark,
                const knCohortDisplayFilter& filter, knCohortTreeRecord base);
  void BuildComparisons(const knCohortTreeInput& input, const knCohortDisplayFilter& filter);
  void Compact();
  void CheckDefault(int32_t cohort, int32_t block, int32_t branch);
  bool SameComparison(const knCohortTreeRecord& a, const knCohortTreeRecord& b) const;

  std::vector<knCohortTreeRecord> records_;
  knCohortTreeInput::RunKind kind_ = knCohortTreeInput::kOrdinary;
  bool multipleView_ = false;
  int32_t cohortCount_ = 0;
  int32_t displayCount_ = 0;
};
