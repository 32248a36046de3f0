#pragma once
// OneGroupKNModel: for one data set (numbered by a simulation id) the data,
// the options, one MultipleKTrendKNResults per group and the parameter
// results of every group and number of trendknots. Part of the engine's
// stand-alone fitting driver.
//
// tdaParamResults: row g = group, column k - actionOptions.lMinNumKN.
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member by value. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "core/TwoDimensionArray.h"
#include "engine/actions/MultipleKTrendKNResults.h"
#include "engine/regmodel/KNMParameterResults.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/TrendKNActionData.h"

class OneGroupKNModel {
 public:
  OneGroupKNModel();
  OneGroupKNModel(const OneGroupKNModel& other);
  ~OneGroupKNModel();
  OneGroupKNModel& operator=(const OneGroupKNModel& other);
  // The reset (the value is ignored).
  OneGroupKNModel& operator=(int);

  // lSimulationID -1.
  void _initToDefault();
  // Data and options released and reset to their defaults; the per-group
  // results and the parameter table released.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Diagnostic text into out (replaced); logFlag 1 for log-linear models.
  void formOutPutString(KnString& out, int32_t logFlag);

  TrendKNActionData actionData;                              // data of all groups
  TrendKNActionOptions actionOptions;                        // options; lMinNumKN..lMaxNumKN is the range of k
  OneDimensionArray<MultipleKTrendKNResults> capMultipleKResults;  // one per group
  TwoDimensionArray<KNMParameterResults> tdaParamResults;    // [group][k - lMinNumKN]
  int32_t lSimulationID;                                     // number of the simulated data set; -1 none
};
