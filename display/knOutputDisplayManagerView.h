#pragma once
// The models one refresh of knOutputDisplayManager shows (private to the
// manager's source files).

#include <memory>
#include <string>
#include <vector>

#include "display/knOutputDisplayManager.h"
#include "results/knCalcData.h"

struct knOutputDisplayManager::Shown {
  std::shared_ptr<knCalcData> record;  // a copy: the handler's records are replaced by the next read
  int model = -1;                      // model position; at or past GetNumModels: an invalid model
  std::string label;                   // the row label of the cohort column
  int slot = 0;                        // sub-model slot, or 0 / 1 for the two cohorts of a comparison
  int group = 0;                       // column group of the Data tab (0 .. 2)
  std::string colour = "White";

  bool Valid() const { return model >= 0 && model < record->GetNumModels(); }
  const knTable& Model() const { return record->GetModel(model); }
  bool Good() const { return record->GetIsThisAGoodCohort(); }
};

struct knOutputDisplayManager::View {
  std::vector<Shown> models;            // in the order of the rows
  std::shared_ptr<knCalcData> combined;  // a comparison's combined fit (third record)
  int combinedModel = -1;
  bool comparison = false;     // a pairwise comparison entry
  bool parallelShown = false;  // relationship 0: the combined fit is shown
  bool multiView = false;
  bool plainCohort = true;  // a single plain cohort
  int cohort = 0;
  std::string cohortName;
  // Multiple-model view: "<cohort> - <name without trendknot>", the one
  // label of the cohort in the Model Selection grids.
  std::string selectionName;
  // The record whose bad-cohort description the tab shows (the last one).
  const knCalcData* Last() const;
};
