#pragma once
// Model settings shared by the engine tests: the plain grid search of the
// base model and the selection of the number of trendknots.

#include <cstdint>

#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"

namespace tktest {

// Model type modelType, no jump, grid lNEnd 2, lNBetwn 2, no midpoints,
// unlogged, no predefined trendknots, every level 0.05.
inline void SetPlainGridSearch(BaseKNRegModel_ModelInfo& b, int32_t modelType = 1) {
  b.lIndicatorModelType = modelType;
  b.lSearchMethod = 0;
  b.lJumpModel = 0;
  b.dJumpPoint = -1.0;
  b.lNEnd = 2;
  b.lNBetwn = 2;
  b.lNMidpt = 0;
  b.lIndicatorLogModel = 0;
  b.bUseTauPredefined = false;
  b.dKNSigLevel = b.dAPCSigLevel = b.dAAPCSigLevel = b.dClstSigLevel = b.dAlpha = 0.05;
}

// kmin..kmax trendknots chosen by method, nPerm permutations seeded seed,
// overall level 0.05.
inline void SetSelection(BestKNRegModel_ModelInfo& in, int32_t kmin, int32_t kmax, KNSelectionMethod method,
                         int32_t nPerm, uint32_t seed) {
  in.lMinNumKN = kmin;
  in.lMaxNumKN = kmax;
  in.lKNBICMethod = method;
  in.lNumPerm = nPerm;
  in.dAlpha = 0.05;
  in.cRandomZeroToOne.setSeed(seed);
}

}  // namespace tktest
