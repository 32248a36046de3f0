// The trendknot search of one default cohort's resampled intervals on one
// thread: a 30-year log-rate cohort with standard errors (2 points kept at
// each end, 2 between trendknots, none between observations: 26 grid
// points), k = 0..5 trendknots, 5001 responses (the data and 5000
// resampled data sets), as the empirical-quantile intervals search them.
//
// BM_DefaultCohortSearch times, in one run, the kernel (on its widest path,
// on SSE2 and on AVX2) and the kept reference kernel (TrendknotSearchReference,
// today's kernel before the plan and the wide vectors) over the six models,
// and the X'WY products of the responses. Counters:
//   kernel_ms, kernel_sse2_ms, kernel_avx2_ms, reference_ms   the six
//     searches (widest path, SSE2, AVX2 where the machine has it);
//   xwy_ms                                   the six X'WY products;
//   ratio_vs_reference                       reference_ms / kernel_ms;
//   limit_flops                              the flops of the best known
//     algorithm: (2k + 6) per placement, response and model (the factor
//     shared across placements with common leading trendknots), plus the
//     2 C n R of X'WY per model;
//   gemm_flops                               the rate of a 256 x 256 x 256
//     Eigen product of this build (its vector path: SSE2);
//   ratio_vs_flop_limit_build                (limit_flops / gemm_flops) /
//     (kernel_ms + xwy_ms).
// bench/kernel_speed.sh adds the rate of the same product built for the
// kernel's widest path and prints the ratios. BM_OneModel times one model
// per placement and response; BM_OneResponse one model's fit of the first
// response alone, kernel against reference.

#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/ResamplingProblem.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/TrendknotSearchKernel.h"
#include "engine/regmodel/TrendknotSearchReference.h"
#include "stats/TauIndices.h"
#include "tests/engine/regmodel/RegModelTestData.h"

namespace {

constexpr int32_t kObs = 30;
constexpr int32_t kResponses = 5001;
constexpr int32_t kMaxK = 5;

struct Cohort {
  BaseKNRegModel_FittingData fd;
  kn::Matrix X0WY;
  OneDimensionArray<double> yWy;
};

void MakeCohort(Cohort& c) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(20261227u);
  regtest::Values x, y, w, se;
  for (int32_t i = 0; i < kObs; ++i) {
    const double year = 1990.0 + i;
    const double s = 0.02 + 0.02 * gen.getRandom();
    x.push_back(year - 1990.0);
    se.push_back(s);
    w.push_back(1.0 / (s * s));
  }
  const regtest::Values e0 = regtest::normals(gen, kObs, 1.0);
  for (int32_t i = 0; i < kObs; ++i) {
    const double xi = x[static_cast<size_t>(i)];
    y.push_back(4.0 + 0.02 * xi - 0.035 * (xi > 15.0 ? xi - 15.0 : 0.0) + se[static_cast<size_t>(i)] * e0[static_cast<size_t>(i)]);
  }
  std::vector<regtest::Values> ys{y};
  for (int32_t g = 1; g < kResponses; ++g) {
    const regtest::Values e = regtest::normals(gen, kObs, 1.0);
    regtest::Values yg;
    for (int32_t i = 0; i < kObs; ++i) yg.push_back(y[static_cast<size_t>(i)] + se[static_cast<size_t>(i)] * e[static_cast<size_t>(i)]);
    ys.push_back(yg);
  }
  regtest::setDiagonalWeights(c.fd, w);
  regtest::prepare(c.fd, x, y, ys, 2, 2, 0);
}

TrendknotSearchKernel::Problem ProblemOf(const Cohort& c, int32_t K) {
  return tk_bench::ResamplingProblem(c.fd, K, kResponses);
}

int64_t Placements(const Cohort& c, int32_t K) {
  kn::ColumnVector tau(K);
  if (!getFirstTauIndices(tau, c.fd.cvGridIndex)) return 0;
  int64_t n = 1;
  while (getNextTauIndices(tau, c.fd.cvGridIndex)) ++n;
  return n;
}

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double SquareProductRate() {
  using M = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const int32_t n = 256;
  M A = M::Random(n, n), B = M::Random(n, n), P(n, n);
  double best = 0.0;
  for (int32_t rep = 0; rep < 20; ++rep) {
    const double s = Seconds([&] {
      P.noalias() = A * B;
      benchmark::DoNotOptimize(P.data());
    });
    best = std::max(best, 2.0 * n * n * n / s);
    A(0, 0) += 1e-300;
  }
  return best;
}

void BM_DefaultCohortSearch(benchmark::State& state) {
  Cohort c;
  MakeCohort(c);
  const int32_t n = c.fd.mX0.Nrows();
  const int32_t C = c.fd.mX0.Ncols();
  double limitFlops = 0.0;
  for (int32_t K = 0; K <= kMaxK; ++K)
    limitFlops += (2.0 * K + 6.0) * static_cast<double>(Placements(c, K)) * kResponses + 2.0 * C * n * kResponses;
  // X'WY as the resampling forms it: X0'W (C x n) times the responses.
  const Eigen::MatrixXd X0W = c.fd.mX0.eigen().transpose() * c.fd.mW.eigen();
  Eigen::MatrixXd Y(n, kResponses), XWY(C, kResponses);
  for (int32_t g = 0; g < kResponses; ++g)
    for (int32_t i = 0; i < n; ++i) Y(i, g) = c.fd.capcvY[g](i + 1);
  double kernel = 1e30, sse2 = 1e30, avx2 = 1e30, reference = 1e30, xwy = 1e30;
  for (auto _ : state) {
    xwy = std::min(xwy, Seconds([&] {
                     for (int32_t K = 0; K <= kMaxK; ++K) {
                       XWY.noalias() = X0W * Y;
                       benchmark::DoNotOptimize(XWY.data());
                     }
                   }));
    kernel = std::min(kernel, Seconds([&] {
                        for (int32_t K = 0; K <= kMaxK; ++K) {
                          TrendknotSearchKernel k;
                          k.Run(ProblemOf(c, K));
                          benchmark::DoNotOptimize(k.sumSq.data());
                        }
                      }));
    auto onPath = [&](TrendknotSearchKernel::VectorPath path) {
      return Seconds([&] {
        for (int32_t K = 0; K <= kMaxK; ++K) {
          TrendknotSearchKernel k;
          TrendknotSearchKernel::Problem p = ProblemOf(c, K);
          p.path = path;
          k.Run(p);
          benchmark::DoNotOptimize(k.sumSq.data());
        }
      });
    };
    sse2 = std::min(sse2, onPath(TrendknotSearchKernel::VectorPath::Sse2));
    avx2 = std::min(avx2, onPath(TrendknotSearchKernel::VectorPath::Avx2));
    reference = std::min(reference, Seconds([&] {
                           for (int32_t K = 0; K <= kMaxK; ++K) {
                             TrendknotSearchReference k;
                             k.Run(ProblemOf(c, K));
                             benchmark::DoNotOptimize(k.sumSq.data());
                           }
                         }));
  }
  const double gemm = SquareProductRate();
  state.counters["kernel_ms"] = 1e3 * kernel;
  state.counters["kernel_sse2_ms"] = 1e3 * sse2;
  state.counters["kernel_avx2_ms"] = 1e3 * avx2;
  state.counters["reference_ms"] = 1e3 * reference;
  state.counters["xwy_ms"] = 1e3 * xwy;
  state.counters["ratio_vs_reference"] = reference / kernel;
  state.counters["limit_flops"] = limitFlops;
  state.counters["gemm_flops"] = gemm;
  state.counters["ratio_vs_flop_limit_build"] = (limitFlops / gemm) / (kernel + xwy);
  state.counters["path"] = static_cast<double>(TrendknotSearchKernel::BestAvailable());
}

BENCHMARK(BM_DefaultCohortSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One model (k trendknots) of the cohort on the widest path: the time per
// placement and response.
void BM_OneModel(benchmark::State& state) {
  static Cohort c;
  static bool made = false;
  if (!made) {
    MakeCohort(c);
    made = true;
  }
  const int32_t K = static_cast<int32_t>(state.range(0));
  const double cells = static_cast<double>(Placements(c, K)) * kResponses;
  for (auto _ : state) {
    TrendknotSearchKernel k;
    k.Run(ProblemOf(c, K));
    benchmark::DoNotOptimize(k.sumSq.data());
  }
  state.counters["ns_per_placement_response"] =
      benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OneModel)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One model (k trendknots) of the cohort for its first response alone (a
// fit): the kernel (arg 1) against the reference (arg 0).
void BM_OneResponse(benchmark::State& state) {
  static Cohort c;
  static bool made = false;
  if (!made) {
    MakeCohort(c);
    made = true;
  }
  const int32_t K = static_cast<int32_t>(state.range(0));
  const bool kernel = state.range(1) != 0;
  TrendknotSearchKernel::Problem p = ProblemOf(c, K);
  p.G = 1;
  p.bResampling = false;
  for (auto _ : state) {
    if (kernel) {
      TrendknotSearchKernel k;
      k.Run(p);
      benchmark::DoNotOptimize(k.sumSq.data());
    } else {
      TrendknotSearchReference k;
      k.Run(p);
      benchmark::DoNotOptimize(k.sumSq.data());
    }
  }
}

BENCHMARK(BM_OneResponse)->Args({5, 0})->Args({5, 1})->Unit(benchmark::kMillisecond);

}  // namespace
