#pragma once
// KNSelectionMethod: the engine's codes of the rule that selects the number
// of trendknots in the model-selection fit (BestKNRegModel_ModelInfo::
// lKNBICMethod). They differ from the session's codes (knSession::
// ModelSelTests of NV_MODEL_SELECTION: 1 BIC, 2 MBIC, ...); the fitter maps
// one set onto the other, so no plain number crosses between them.

#include <cstdint>

enum class KNSelectionMethod : int32_t {
  Permutation = 0,   // sequential permutation tests
  ModifiedBIC = 1,   // getModifiedBIC
  BIC = 2,           // getBIC
  MIC = 3,           // getMIC
  BIC3 = 4,          // getBIC3
  DataDriven = 5,    // getBIC, with the BIC3 of every model kept (DeltaBIC choice)
  WeightedBIC1 = 6,  // getWBIC, w = smallest partial R-squared
  WeightedBIC2 = 7,  // getWBIC, w = largest partial R-squared
  WeightedBIC3 = 8,  // getWBIC3or4, w = sum of the partial R-squared values
  WeightedBIC4 = 9,  // getWBIC3or4, w = sum of their running minima
};
