// The clustering of one cohort's by-groups (the engine of a clustering run):
// every candidate cluster fitted (the comparability test with its pooled
// best-model fit), the best partition for every number of clusters and the
// choice of the number of clusters.
//   BM_ClusteringOrdered8     8 ordered age groups of 30 years, K = 0..2,
//                             up to 8 clusters (36 candidate clusters);
//   BM_ClusteringUnordered6   6 unordered groups of 30 years, K = 0..2, up
//                             to 6 clusters (63 candidate clusters).
// Argument: the data sets of each comparability test (1: the observed data
// only; 4500: the default 4,499 permutations plus the observed data).
// Time per iteration is the time per cohort (one thread); the counters give
// the candidate clusters fitted and the best-model fits.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

namespace {

// q groups of n years: three trend shapes (one with a join) in turn, a level
// per group and a seeded noise of 0.02 on the log scale.
MultipleGroupCluestering_ModelInfo MakeInfo(int q, int n, const char* type, int numPerm) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(2024);
  MultipleGroupCluestering_ModelInfo info;
  TrendKNActionData& d = info.cTrendKNActionData;
  d.capstrGroupID.initialize(q, nullptr);
  d.capcvX.initialize(q, nullptr);
  d.capcvY.initialize(q, nullptr);
  d.smV.ReSize(q * n);
  for (int g = 0; g < q; ++g) {
    d.capcvX[g].ReSize(n);
    d.capcvY[g].ReSize(n);
    const int shape = (g * 3) / q;
    for (int i = 1; i <= n; ++i) {
      const double t = i - 1;
      double y = 4.0 + 0.1 * g;
      if (shape == 0) y += 0.02 * t;
      if (shape == 1) y += -0.01 * t + 0.04 * std::max(0.0, t - 15.0);
      if (shape == 2) y += 0.03 * t - 0.05 * std::max(0.0, t - 10.0);
      d.capcvX[g](i) = t;
      d.capcvY[g](i) = y + 0.02 * (2.0 * gen.getRandom() - 1.0);
    }
  }
  for (int i = 1; i <= q * n; ++i) d.smV(i, i) = 1.0;
  info.strMethod = "KBIC-CBIC";
  info.strPartitionType = type;
  info.lNumClusters = q;
  BestKNRegModel_ModelInfo& b = info.cBestKNRegModel_ModelInfo;
  b.lMinNumKN = 0;
  b.lMaxNumKN = 2;
  b.lKNBICMethod = KNSelectionMethod::BIC;
  b.strKNBICMethod = "NotkDeltaStar";
  b.lNumPerm = numPerm;
  b.dAlpha = 0.05;
  b.cRandomZeroToOne.setSeed(8111);
  BaseKNRegModel_ModelInfo& m = b.cBaseKNRegModel_ModelInfo;
  m.lIndicatorModelType = 2;
  m.lSearchMethod = 0;
  m.lJumpModel = 0;
  m.dJumpPoint = -1.0;
  m.lNEnd = 2;
  m.lNBetwn = 2;
  m.lNMidpt = 0;
  m.lIndicatorLogModel = 1;
  m.bUseTauPredefined = false;
  m.dKNSigLevel = m.dAPCSigLevel = m.dAAPCSigLevel = m.dAlpha = 0.05;
  return info;
}

void RunClustering(benchmark::State& state, int q, const char* type) {
  const MultipleGroupCluestering_ModelInfo info = MakeInfo(q, 30, type, static_cast<int>(state.range(0)));
  MultipleGroupCluestering engine;
  int32_t chosen = 0;
  for (auto _ : state) {
    MultipleGroupCluestering_ModelOutput out;
    engine.fit_MultipleGroupCluestering(out, info, nullptr);
    chosen = out.lBestNumClusters;
    benchmark::DoNotOptimize(out.lBestNumClusters);
  }
  state.counters["candidate_fits"] = engine.lNumClusterFits;
  state.counters["model_fits"] = engine.lNumModelFits;
  state.counters["clusters"] = chosen;
}

void BM_ClusteringOrdered8(benchmark::State& state) { RunClustering(state, 8, "ordered"); }
void BM_ClusteringUnordered6(benchmark::State& state) { RunClustering(state, 6, "unordered"); }

BENCHMARK(BM_ClusteringOrdered8)->Arg(1)->Arg(4500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClusteringUnordered6)->Arg(1)->Arg(4500)->Unit(benchmark::kMillisecond);

}  // namespace
