// The base model's trendknot search (BaseKNRegModel::findTheBestTau): one
// 30-point log-scale cohort (x = 0..29, two distinct x from each end, two
// between trendknots, no points between observations: 26 grid points),
// K = 0..4, R = 1 response (a fit) and R = 5001 (the resampled responses of
// one model, searched at once in resampling mode), diagonal weights.
//
// Counters:
//   placements_per_s  placements examined per second;
//   naive_flops       naive-equivalent rate: sum over placements of
//                     2 q^2 R (q = 2 + K coefficients: the product of the
//                     q x q inverse with the q x R right-hand sides) per second;
//   gemm_flops        rate of a dense (q x q)(q x R) Eigen product in the
//                     same run;
//   ratio             naive_flops / gemm_flops.

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "records/TrendKNActionData.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;

struct Cohort {
  BaseKNRegModel_FittingData fd;
  OneDimensionArray<kn::ColumnVector> x;
};

double normal(ClassesRandomFuns::RandomZeroToOne& g) {
  double u = g.getRandom();
  if (u <= 0.0) u = 1e-12;
  return getNormalQuantile(u, 0.0, 1.0);
}

Cohort MakeCohort(int32_t R) {
  Cohort c;
  ClassesRandomFuns::RandomZeroToOne g;
  g.setSeed(2025u);
  kn::ColumnVector x(kObs), se(kObs);
  for (int32_t i = 1; i <= kObs; ++i) {
    x(i) = i - 1;
    se(i) = 0.01 + 0.02 * g.getRandom();
  }
  auto response = [&] {
    kn::ColumnVector y(kObs);
    for (int32_t i = 1; i <= kObs; ++i)
      y(i) = std::log(40.0) + 0.02 * x(i) - 0.04 * std::max(x(i) - 17.0, 0.0) + se(i) * normal(g);
    return y;
  };
  TrendKNActionData data;
  data.capstrGroupID.initialize(1, nullptr);
  data.capcvX.initialize(1, nullptr);
  data.capcvY.initialize(1, nullptr);
  data.capcvX[0] = x;
  data.capcvY[0] = response();
  OneDimensionArray<kn::ColumnVector> extra(R > 1 ? R : 0);
  for (int32_t r = 0; r < extra.Size.Dimension1; ++r) extra[r] = r == 0 ? data.capcvY[0] : response();
  c.fd.mW.ReSize(kObs, kObs);
  c.fd.mV.ReSize(kObs, kObs);
  c.fd.mSqrtW.ReSize(kObs, kObs);
  c.fd.mSqrtV.ReSize(kObs, kObs);
  for (int32_t i = 1; i <= kObs; ++i) {
    c.fd.mW(i, i) = 1.0 / (se(i) * se(i));
    c.fd.mV(i, i) = se(i) * se(i);
    c.fd.mSqrtW(i, i) = 1.0 / se(i);
    c.fd.mSqrtV(i, i) = se(i);
  }
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(c.fd, data, extra, kn::ColumnVector(), false, 1, 0, -1.0, 2, 2,
                                                     0, 0);
  c.x = data.capcvX;
  return c;
}

// Admissible placements of K trendknots on the grid (next-index table).
int64_t CountPlacements(const kn::ColumnVector& next, int32_t K, int32_t pos = 0, int32_t from = 1,
                        int32_t prev = 0) {
  if (pos == K) return 1;
  int64_t n = 0;
  for (int32_t v = from; v <= next.Nrows(); ++v) {
    if (pos > 0 && v < next(prev)) continue;
    n += CountPlacements(next, K, pos + 1, v + 1, v);
  }
  return n;
}

double GemmRate(int32_t q, int32_t R) {
  const Eigen::MatrixXd A = Eigen::MatrixXd::Random(q, q);
  const Eigen::MatrixXd B = Eigen::MatrixXd::Random(q, R);
  Eigen::MatrixXd C(q, R);
  int reps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  double sec = 0.0;
  do {
    C.noalias() = A * B;
    benchmark::DoNotOptimize(C.data());
    ++reps;
    sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (sec < 0.05);
  return 2.0 * q * q * R * reps / sec;
}

void BM_BaseModelSearch(benchmark::State& state) {
  const int32_t K = static_cast<int32_t>(state.range(0));
  const int32_t R = static_cast<int32_t>(state.range(1));
  const Cohort c = MakeCohort(R);
  const char* mode = R > 1 ? "CalcForResampling" : "NO";
  const int64_t placements = CountPlacements(c.fd.cvGridIndex, K);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    BaseKNRegModel_ModelOutput out;
    BaseKNRegModel::findTheBestTau(out, c.x, c.fd, K, 0.05, 0, c.fd.mW, 0, mode, nullptr);
    benchmark::DoNotOptimize(out.dSumSqErrors);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const int32_t q = 2 + K;
  state.counters["placements_per_s"] =
      benchmark::Counter(static_cast<double>(placements), benchmark::Counter::kIsIterationInvariantRate);
  const double naive = 2.0 * q * q * static_cast<double>(R) * static_cast<double>(placements);
  state.counters["naive_flops"] = benchmark::Counter(naive, benchmark::Counter::kIsIterationInvariantRate);
  const double gemm = GemmRate(q, R);
  state.counters["gemm_flops"] = gemm;
  state.counters["ratio"] = naive * static_cast<double>(state.iterations()) / seconds / gemm;
}

}  // namespace

BENCHMARK(BM_BaseModelSearch)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 5001}})
    ->Unit(benchmark::kMillisecond);
