// One cohort of the default session: 30 points, k = 0 to 4 trendknots
// selected by the weighted BIC, then empirical-quantile intervals with 5001
// resamples for the selected model: the AAPC of the full range and of the
// last 10 and last 5 observations, then the APCs, all sharing the model's
// resample store (one refit of 5000 responses).
//
// BM_Cohort        the whole cohort (selection and intervals).
// BM_CohortEmpQ3   the same under empirical-quantile setting 3 (the AAPCs
//                  draw one uniform per value, and the APCs read their
//                  resamples).
// BM_SearchesOnly  the multi-response searches alone, on the same design:
//                  one search per k = 0..4 for the observed response and
//                  one search of 5000 responses for the selected k.
// The share of the cohort spent outside the searches is
//   1 - SearchesOnly / Cohort,
// printed by BM_Cohort as the counter outside_share from a timing of both
// made once at start.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int kN = 30;
constexpr int kResamples = 5001;

TrendKNActionData Cohort() {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(31415);
  TrendKNActionData d;
  d.capstrGroupID.initialize(1, nullptr);
  d.capcvX.initialize(1, nullptr);
  d.capcvY.initialize(1, nullptr);
  d.capcvX[0].ReSize(kN);
  d.capcvY[0].ReSize(kN);
  d.smV.ReSize(kN);
  for (int i = 1; i <= kN; ++i) {
    const double t = i - 1;
    double z = 0;
    for (int k = 0; k < 12; ++k) z += gen.getRandom();
    d.capcvX[0](i) = 1990 + t;
    d.capcvY[0](i) = std::log(400.0) + 0.02 * t - 0.05 * std::max(t - 14.0, 0.0) + 0.02 * (z - 6.0);
    d.smV(i, i) = 0.0004 * (1.0 + 0.02 * t);
  }
  return d;
}

BestKNRegModel_ModelInfo Settings(const TrendKNActionData& d) {
  BestKNRegModel_ModelInfo in;
  in.cTrendKNActionData = d;
  in.mW.ReSize(kN, kN);
  in.mV.ReSize(kN, kN);
  in.mSqrtW.ReSize(kN, kN);
  in.mSqrtV.ReSize(kN, kN);
  for (int i = 1; i <= kN; ++i) {
    const double v = d.smV(i, i);
    in.mW(i, i) = 1 / v;
    in.mV(i, i) = v;
    in.mSqrtW(i, i) = 1 / std::sqrt(v);
    in.mSqrtV(i, i) = std::sqrt(v);
  }
  in.lMinNumKN = 0;
  in.lMaxNumKN = 4;
  in.lKNBICMethod = KNSelectionMethod::WeightedBIC1;
  in.dAlpha = 0.05;
  BaseKNRegModel_ModelInfo& b = in.cBaseKNRegModel_ModelInfo;
  b.lIndicatorModelType = 1;
  b.lSearchMethod = 0;
  b.lJumpModel = 0;
  b.dJumpPoint = -1;
  b.lNEnd = 2;
  b.lNBetwn = 2;
  b.lNMidpt = 0;
  b.lIndicatorLogModel = 1;
  b.dKNSigLevel = b.dAPCSigLevel = b.dAAPCSigLevel = b.dClstSigLevel = b.dAlpha = 0.05;
  return in;
}

// The fitted-model record of one fit, with its interval context.
knTable Table(const BaseKNRegModel_ModelOutput& o, const TrendKNActionData& d) {
  knTable t;
  const int K = o.lKNNum;
  const kn::Matrix& P = o.cKNMParameterResults.capmGeneralPara[0];
  for (int s = 1; s <= K + 1; ++s) {
    knLineSegment seg;
    seg.SetIntercept(P(2 * s - 1, 1), P(2 * s - 1, 2), 0, 0, true);
    seg.SetSlope(P(2 * s, 1), P(2 * s, 2), 0, 0, true);
    seg.SetRange(s == 1 ? 1990.0 : o.cvTau(s - 1), s == K + 1 ? 1990.0 + kN - 1 : o.cvTau(s));
    t.AddLineSegment(seg);
  }
  for (int k = 1; k <= K; ++k) {
    t.AddTrendknot(o.cvTau(k), 0, 0, false);
    t.AddSlopeDiff(o.cvBetaDelta(k + 2), 0, 0, 0, true);
  }
  t.SetSSE(o.dSumSqErrors);
  t.SetDF(static_cast<int16_t>(o.dDegreeFreedom));
  t.SetUDF(o.cKNMParameterResults.dDegreeFreedom);
  t.SetCovarMatrix(o.cKNMParameterResults.mCovariance);
  t.GetIntervalCovariance() = o.cKNMParameterResults.mCovariance;
  t.GetFitData() = d;
  t.GetModelWord(0) = "Identical";
  t.GetModelWord(1) = "Log";
  t.GetModelWord(2) = "GridSearch";
  t.SetGridCounts(2, 2, 0);
  t.GetContextArray(0) = o.capcvPredY;
  t.GetContextArray(1) = o.capcvErrors;
  return t;
}

struct Fixture {
  TrendKNActionData data = Cohort();
  BestKNRegModel_ModelInfo settings = Settings(data);
  knSession session;
  explicit Fixture(int32_t iEmpQMethod = 0) {
    registerTableIntervalEngine();
    session.SetInt(knSession::NV_PERM_SEED, 4357);
    session.SetInt(knSession::NV_EMPQ_SEED, 1234);
    session.SetInt(knSession::NV_EMPQ_SEED_TYPE, knSession::EMPQ_SEED_CONSTANT);
    session.SetInt(knSession::NV_NUM_RESAMPLES, kResamples);
    session.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    session.SetInt(knSession::NV_EMPQ_METHOD, iEmpQMethod);
  }
  int32_t RunCohort() {
    BestKNRegModel fitter;
    BestKNRegModel_ModelOutput out;
    fitter.fit_BestKNRegModel(out, settings, nullptr);
    const int32_t k = out.lFinalNumKN;
    knTable t = Table(out.capcBaseKNRegModel_ModelOutput[k], data);
    const double x1 = 1990, xn = 1990 + kN - 1;
    t.AddAAPC(x1, xn, 0, 0, 0, false, 0, 0);
    t.AddAAPC(xn - 9, xn, 0, 0, 0, false, 0, 0);
    t.AddAAPC(xn - 4, xn, 0, 0, 0, false, 0, 0);
    OneDimensionArray<BaseKNRegModel_ModelOutput> store;
    KnDump dump;
    for (int i = 0; i < 3; ++i)
      t.CalculateAAPC(i, 0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, k, -1, &store, dump);
    t.CalculateAPC_CIs(0.05, 0.05, 0.05, 0.05, 0.05, &session, 0, k, -1, &store, dump);
    benchmark::DoNotOptimize(t.GetLineSegment(0).GetAPC().GetLower());
    return k;
  }
  // The searches of one cohort alone: k = 0..4 on the observed response, and
  // 5000 responses for the selected k (the search's cost does not depend on
  // the values of the responses).
  void RunSearches(int32_t kSelected, const BaseKNRegModel_FittingData& fd1,
                   const BaseKNRegModel_FittingData& fdMany, const OneDimensionArray<kn::ColumnVector>& x) {
    for (int32_t k = 0; k <= 4; ++k) {
      BaseKNRegModel_ModelOutput o;
      BaseKNRegModel::findTheBestTau(o, x, fd1, k, 0.05, 0, fd1.mW, 0, "NO", nullptr);
      benchmark::DoNotOptimize(o.dSumSqErrors);
    }
    BaseKNRegModel_ModelOutput o;
    BaseKNRegModel::findTheBestTau(o, x, fdMany, kSelected, 0.05, 0, fdMany.mW, 0, "CalcForResampling", nullptr);
    benchmark::DoNotOptimize(o.dSumSqErrors);
  }
  void Prepare(BaseKNRegModel_FittingData& fd1, BaseKNRegModel_FittingData& fdMany,
               OneDimensionArray<kn::ColumnVector>& x) {
    TrendKNActionData shifted = data;
    shifted.capcvX[0].eigen().array() -= 1990.0;
    x = shifted.capcvX;
    for (BaseKNRegModel_FittingData* fd : {&fd1, &fdMany}) {
      fd->mW = settings.mW;
      fd->mV = settings.mV;
      fd->mSqrtW = settings.mSqrtW;
      fd->mSqrtV = settings.mSqrtV;
    }
    BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd1, shifted, OneDimensionArray<kn::ColumnVector>(),
                                                       kn::ColumnVector(), false, 1, 0, -1, 2, 2, 0, 0);
    ClassesRandomFuns::RandomZeroToOne gen;
    gen.setSeed(5);
    OneDimensionArray<kn::ColumnVector> extra(kResamples - 1);
    for (int j = 0; j < kResamples - 1; ++j) {
      extra[j] = shifted.capcvY[0];
      for (int i = 1; i <= kN; ++i) extra[j](i) += 0.02 * (gen.getRandom() - 0.5);
    }
    BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fdMany, shifted, extra, kn::ColumnVector(), false, 1, 0, -1,
                                                       2, 2, 0, 0);
  }
};

double Seconds(const std::chrono::steady_clock::time_point& a, const std::chrono::steady_clock::time_point& b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_Cohort(benchmark::State& state) {
  Fixture f;
  int32_t k = 0;
  for (auto _ : state) k = f.RunCohort();
  // One paired timing of the cohort and of its searches alone.
  BaseKNRegModel_FittingData fd1, fdMany;
  OneDimensionArray<kn::ColumnVector> x;
  f.Prepare(fd1, fdMany, x);
  double cohort = 1e300, searches = 1e300;
  for (int rep = 0; rep < 5; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    f.RunCohort();
    const auto t1 = std::chrono::steady_clock::now();
    f.RunSearches(k, fd1, fdMany, x);
    const auto t2 = std::chrono::steady_clock::now();
    cohort = std::min(cohort, Seconds(t0, t1));
    searches = std::min(searches, Seconds(t1, t2));
  }
  state.counters["selected_k"] = k;
  state.counters["cohort_ms"] = cohort * 1e3;
  state.counters["searches_ms"] = searches * 1e3;
  state.counters["outside_share"] = 1.0 - searches / cohort;
}
BENCHMARK(BM_Cohort)->Unit(benchmark::kMillisecond);

void BM_CohortEmpQ3(benchmark::State& state) {
  Fixture f(3);
  for (auto _ : state) f.RunCohort();
}
BENCHMARK(BM_CohortEmpQ3)->Unit(benchmark::kMillisecond);

void BM_SearchesOnly(benchmark::State& state) {
  Fixture f;
  const int32_t k = f.RunCohort();
  BaseKNRegModel_FittingData fd1, fdMany;
  OneDimensionArray<kn::ColumnVector> x;
  f.Prepare(fd1, fdMany, x);
  for (auto _ : state) f.RunSearches(k, fd1, fdMany, x);
}
BENCHMARK(BM_SearchesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
