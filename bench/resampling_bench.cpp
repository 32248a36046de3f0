// Resampling of one fitted model for empirical-quantile intervals, the
// largest cost of a default run: one 30-point cohort on the log scale,
// k = 0..4 trendknots (2 points kept from each end, 2 between trendknots, no
// points between observations: G = 26 candidates), N = 5001 (5000 generated
// responses refitted in one multi-response fit).
//
// BM_ResampleNew is the designed store (one record per resample, the oracle);
// BM_ResampleNewCompact the compact store of the same resamples.
//
// Counters:
//   ms_per_model  time of one resample_new (generation, design, search of
//                 all responses, per-response estimates);
//   naive_flops   the naive-equivalent rate: sum over placements of
//                 2 q^2 R (q = 2 + k columns, R = N - 1 responses) / time;
//   gemm_flops    the rate of a dense (q x q)(q x R) product, same run;
//   ratio         naive_flops / gemm_flops.

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;
constexpr int32_t kNumPerm = 5001;

kn::Matrix diag(const std::vector<double>& d) {
  const int32_t n = static_cast<int32_t>(d.size());
  kn::Matrix m(n, n);
  for (int32_t i = 1; i <= n; ++i) m(i, i) = d[i - 1];
  return m;
}

// A log-rate cohort 1990..2019 with one change of trend, seeded noise; fitted
// with k trendknots, as the method sets receive it.
struct Model {
  ClassesRandomFuns::RandomZeroToOne gen;
  BaseKNRegModel_MethodSetInput in;
};

void MakeModel(Model& m, int32_t k) {
  ClassesRandomFuns::RandomZeroToOne noise;
  noise.setSeed(2024u);
  std::vector<double> x, y, v, w, sw, sv;
  for (int32_t i = 0; i < kObs; ++i) {
    const double year = 1990.0 + i;
    const double se = 0.02 + 0.02 * noise.getRandom();
    const double u1 = noise.getRandom(), u2 = noise.getRandom();
    const double z = std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(6.283185307179586 * u2);
    x.push_back(year);
    y.push_back(4.0 + 0.02 * i - 0.035 * (year > 2005 ? year - 2005 : 0.0) + se * z);
    v.push_back(se * se);
    w.push_back(1.0 / (se * se));
    sw.push_back(1.0 / se);
    sv.push_back(se);
  }
  BaseKNRegModel_ModelInfo info;
  TrendKNActionData& d = info.cTrendKNActionData;
  d.capstrGroupID.initialize(1, nullptr);
  d.capcvX.initialize(1, nullptr);
  d.capcvY.initialize(1, nullptr);
  d.capcvX[0].ReSize(kObs);
  d.capcvY[0].ReSize(kObs);
  for (int32_t i = 1; i <= kObs; ++i) {
    d.capcvX[0](i) = x[i - 1];
    d.capcvY[0](i) = y[i - 1];
  }
  d.smV = kn::SymmetricMatrix::FromLower(diag(v));
  info.mW = diag(w);
  info.mV = diag(v);
  info.mSqrtW = diag(sw);
  info.mSqrtV = diag(sv);
  info.lIndicatorModelType = 1;
  info.lKNNum = k;
  info.lNEnd = 2;
  info.lNBetwn = 2;
  info.lNMidpt = 0;
  info.lIndicatorLogModel = 1;
  info.dAlpha = info.dKNSigLevel = info.dAPCSigLevel = info.dAAPCSigLevel = info.dClstSigLevel = 0.05;
  BaseKNRegModel_ModelOutput fit;
  BaseKNRegModel().fit_BaseKNRegModel(fit, info, 0, "NO", nullptr);

  BaseKNRegModel_MethodSetInput& in = m.in;
  in.pRandom = &m.gen;
  in.lNumDiffCurve = 1;
  in.lKNNum = k;
  in.cvTau = fit.cvTau;
  in.cData = d;
  in.mW = info.mW;
  in.mV = info.mV;
  in.mSqrtW = info.mSqrtW;
  in.mSqrtV = info.mSqrtV;
  in.lIndicatorLogModel = 1;
  in.lNEnd = 2;
  in.lNBetwn = 2;
  in.capcvPredY = fit.capcvPredY;
  in.capcvErrors = fit.capcvErrors;
  in.dSeed = 7160.0;
  in.lNumPerm = kNumPerm;
  in.cvBetaDelta = fit.cvBetaDelta;
  in.dSumSqErrors = fit.dSumSqErrors;
  in.dDegreeFreedom = fit.dDegreeFreedom;
}

// Admissible placements of k trendknots on G candidates with next(g) = g + 3.
int64_t Placements(int32_t G, int32_t k, int32_t first = 1) {
  if (k == 0) return 1;
  int64_t n = 0;
  for (int32_t g = first; g <= G; ++g) n += Placements(G, k - 1, g + 3);
  return n;
}

void BM_ResampleNew(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  Model m;
  MakeModel(m, k);
  BaseKNRegModel model;
  OneDimensionArray<BaseKNRegModel_ModelOutput> resamples;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    BaseKNRegModel_MethodSetInput in = m.in;
    model.resample_new(resamples, in, 0.05, 0);
    benchmark::DoNotOptimize(resamples[kNumPerm - 1].cvBeta.data());
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double iters = static_cast<double>(state.iterations());
  const int32_t q = 2 + k, R = kNumPerm - 1;
  const double naive = 2.0 * q * q * R * static_cast<double>(Placements(26, k)) * iters / secs;
  const double gemm = tk_bench::DenseProductRate(q, R);
  state.counters["ms_per_model"] = 1e3 * secs / iters;
  state.counters["naive_flops"] = naive;
  state.counters["gemm_flops"] = gemm;
  state.counters["ratio"] = naive / gemm;
}

BENCHMARK(BM_ResampleNew)->DenseRange(0, 4)->ArgName("k")->Unit(benchmark::kMillisecond);

// The compact store the interval method sets fill (same resamples): time per
// model.
void BM_ResampleNewCompact(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  Model m;
  MakeModel(m, k);
  BaseKNRegModel model;
  OneDimensionArray<BaseKNRegModel_ModelOutput> resamples;
  for (auto _ : state) {
    BaseKNRegModel_MethodSetInput in = m.in;
    model.resample_new_compact(resamples, in, 0.05, 0);
    benchmark::DoNotOptimize(resamples[0].mResampleSlopes.data());
  }
}

BENCHMARK(BM_ResampleNewCompact)->DenseRange(0, 4)->ArgName("k")->Unit(benchmark::kMillisecond);

}  // namespace
