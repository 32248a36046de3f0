#pragma once
// Shared fixtures of the clustering tests: groups of straight-line series
// with a small seeded noise, the engine's model info on them, and stand-in
// cluster fits that carry only a residual sum of squares and a parameter
// count.

#include <cstdint>
#include <vector>

#include "engine/actions/MultipleGroupKNResults.h"
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"
#include "stats/RandomZeroToOne.h"
#include "support/ModelInfoSettings.h"

namespace clustertest {

struct Line {
  double intercept;
  double slope;
};

// Group g: y = intercept + slope t + noise (uniform in +-noise), t = 0..n-1,
// unit variances.
inline TrendKNActionData Groups(const std::vector<Line>& lines, int n, double noise, uint32_t seed = 4711) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(seed);
  const int q = static_cast<int>(lines.size());
  TrendKNActionData d;
  d.capstrGroupID.initialize(q, nullptr);
  d.capcvX.initialize(q, nullptr);
  d.capcvY.initialize(q, nullptr);
  d.smV.ReSize(q * n);
  for (int g = 0; g < q; ++g) {
    KnString id;
    id << g;
    d.capstrGroupID[g] = id;
    d.capcvX[g].ReSize(n);
    d.capcvY[g].ReSize(n);
    for (int i = 1; i <= n; ++i) {
      const double t = i - 1;
      d.capcvX[g](i) = t;
      d.capcvY[g](i) = lines[g].intercept + lines[g].slope * t + noise * (2.0 * gen.getRandom() - 1.0);
    }
  }
  for (int i = 1; i <= q * n; ++i) d.smV(i, i) = 1.0;
  return d;
}

// BIC selection of 0..maxK trendknots, identical model (one intercept),
// grid 2, 2, 0, no permutations.
inline MultipleGroupCluestering_ModelInfo Info(const TrendKNActionData& d, const char* method, const char* type,
                                               int32_t maxClusters, int32_t maxK = 1) {
  MultipleGroupCluestering_ModelInfo info;
  info.cTrendKNActionData = d;
  info.strMethod = method;
  info.strPartitionType = type;
  info.lNumClusters = maxClusters;
  BestKNRegModel_ModelInfo& b = info.cBestKNRegModel_ModelInfo;
  tktest::SetSelection(b, 0, maxK, KNSelectionMethod::BIC, 1, 8111);
  b.strKNBICMethod = "NotkDeltaStar";
  tktest::SetPlainGridSearch(b.cBaseKNRegModel_ModelInfo);
  return info;
}

// A cluster fit whose pooled model has residual sum of squares rss, lKM
// trendknots (lKMin 0) and slope position slopePos: R(c) = rss,
// P(c) = 2 lKM + slopePos.
inline MultipleGroupKNResults StandInFit(double rss, int32_t lKM = 0, int32_t slopePos = 2) {
  MultipleGroupKNResults f;
  f.lKMin = 0;
  f.lKMax = lKM;
  f.lKM = lKM;
  f.capBestKNRegModel_ModelOutput.initialize(1, nullptr);
  BestKNRegModel_ModelOutput& best = f.capBestKNRegModel_ModelOutput[0];
  best.capcBaseKNRegModel_ModelOutput.initialize(lKM + 1, nullptr);
  best.lFinalNumKN = lKM;
  best.lFitDone = 1;
  BaseKNRegModel_ModelOutput& model = best.capcBaseKNRegModel_ModelOutput[lKM];
  model.dSumSqErrors = rss;
  model.lMBETA = slopePos;
  model.lKNNum = lKM;
  return f;
}

}  // namespace clustertest
