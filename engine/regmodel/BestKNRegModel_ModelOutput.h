#pragma once
// BestKNRegModel_ModelOutput: everything the model-selection fit produces:
// the fitted model of every number of trendknots (slot K - lMinNumKN), the
// criterion values, the selected number, the permutation tests run, and the
// generator state after the fit (which seeds the next fit of the run).
//
// Record protocol of the model records (see core/OneDimensionArray.h), with
// one difference: assigning an integer resets only the scalars; the arrays
// and vectors keep their contents.
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "records/PermutationResults.h"
#include "stats/RandomZeroToOne.h"

class BestKNRegModel_ModelOutput {
 public:
  BestKNRegModel_ModelOutput();
  BestKNRegModel_ModelOutput(const BestKNRegModel_ModelOutput& other);
  ~BestKNRegModel_ModelOutput();
  // Deep copy of every member; r = r keeps r.
  BestKNRegModel_ModelOutput& operator=(const BestKNRegModel_ModelOutput& other);
  // Ignores its argument; the scalars take their defaults, the rest stays.
  BestKNRegModel_ModelOutput& operator=(int);

  // lFinalNumKN -1, lFitDone 0, lBIC3NumKN -1.
  void _initToDefault();
  // Frees both arrays, both vectors and the generator's state.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Slims every stored model (BaseKNRegModel_ModelOutput::release_StorageDataInfo).
  void release_StorageDataInfo();

  OneDimensionArray<BaseKNRegModel_ModelOutput> capcBaseKNRegModel_ModelOutput;  // slot K - lMinNumKN
  kn::ColumnVector cvBICValues;   // criterion per model, position K - lMinNumKN + 1 (+inf for permutations)
  int32_t lFinalNumKN;            // the selected number of trendknots
  OneDimensionArray<PermutationResults> capcPermutationResults;  // one per test of the procedure
  int32_t lFitDone;               // 1 once a fit has filled the record
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // generator state after the fit
  kn::ColumnVector cvBIC3Values;  // BIC3 per model (DeltaBIC method only)
  int32_t lBIC3NumKN;             // trendknots with the smallest BIC3 (DeltaBIC method only)
};
