/*
 * Handles the life of the result record of the model-selection fit. Construction marks it as
 * unfilled, copying duplicates every result, and release comes in two forms: one frees all arrays,
 * vectors and generator state, the other only slims the stored models. Neither release touches the
 * scalars.
 */
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"

#include "engine/regmodel/EngineMemberGuard.h"

BestKNRegModel_ModelOutput::BestKNRegModel_ModelOutput() {
  cRandomZeroToOne._initToDefault();
  _initToDefault();
}

BestKNRegModel_ModelOutput::BestKNRegModel_ModelOutput(const BestKNRegModel_ModelOutput& other) {
  cRandomZeroToOne._initToDefault();
  *this = other;
}

BestKNRegModel_ModelOutput::~BestKNRegModel_ModelOutput() { _release_AllocatedStorage(); }

BestKNRegModel_ModelOutput& BestKNRegModel_ModelOutput::operator=(const BestKNRegModel_ModelOutput& other) {
  // The reference return type keeps the lambda from returning a copy. A member added to the record
  // must also be added to this list.
  return RunEngineMember("BestKNRegModel_ModelOutput", "operator=", [&]() -> BestKNRegModel_ModelOutput& {
    if (this == &other) return *this;
    capcBaseKNRegModel_ModelOutput = other.capcBaseKNRegModel_ModelOutput;
    cvBICValues = other.cvBICValues;
    lFinalNumKN = other.lFinalNumKN;
    capcPermutationResults = other.capcPermutationResults;
    lFitDone = other.lFitDone;
    cRandomZeroToOne = other.cRandomZeroToOne;
    cvBIC3Values = other.cvBIC3Values;
    lBIC3NumKN = other.lBIC3NumKN;
    return *this;
  });
}

BestKNRegModel_ModelOutput& BestKNRegModel_ModelOutput::operator=(int) {
  _initToDefault();
  return *this;
}

void BestKNRegModel_ModelOutput::_initToDefault() {
  // -1 marks that nothing was selected, because 0 trendknots is a possible result.
  lFinalNumKN = -1;
  lFitDone = 0;
  lBIC3NumKN = -1;
}

void BestKNRegModel_ModelOutput::_delete_Pointer() {
  // lFitDone and the selected numbers keep their values, so after this call they no longer show
  // that the arrays are filled.
  RunEngineMember("BestKNRegModel_ModelOutput", "_delete_Pointer", [&] {
    capcBaseKNRegModel_ModelOutput._release_AllocatedStorage();
    capcPermutationResults._release_AllocatedStorage();
    cvBICValues.CleanUp();
    cvBIC3Values.CleanUp();
    cRandomZeroToOne._delete_Pointer();
  });
}

void BestKNRegModel_ModelOutput::_release_AllocatedStorage() { _delete_Pointer(); }

void BestKNRegModel_ModelOutput::release_StorageDataInfo() {
  RunEngineMember("BestKNRegModel_ModelOutput", "release_StorageDataInfo", [&] {
    // Works in place on each model; the criterion values, permutation results and generator state
    // stay whole. An empty array is left as it is.
    for (int32_t i = 0; i < capcBaseKNRegModel_ModelOutput.Size.Dimension1; ++i)
      capcBaseKNRegModel_ModelOutput[i].release_StorageDataInfo();
  });
}
