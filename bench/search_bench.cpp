// The exhaustive trendknot search, the inner loop of every fit, permutation
// test and resampling run: n = 30 observations, 2 grid points left out at
// each end, 2 observations between trendknots, no points between
// observations (G = 26), k = 1..4, R = 1 and R = 4,500 responses, diagonal
// and dense AR(1) weights.
//
// Counters:
//   placements_per_s  placements examined per second;
//   naive_flops       the naive-equivalent rate: sum over placements of
//                     2 q^2 R (q = p + k columns) divided by the time;
//   gemm_flops        the rate of a dense (q x q)(q x R) product measured in
//                     the same run;
//   ratio             naive_flops / gemm_flops;
//   oracle_rel_diff   largest relative SSE difference to the per-placement
//                     solve; oracle_same_tau 1 when both chose the same
//                     placement for the observed response.
// BM_FindTheBestTau runs the same search through the fitting action's
// interface (records for every response included). BM_SearchKernelChunks
// sweeps the responses in chunks of the given size (0: the kernel's own) on
// one thread; BM_SearchKernelInPool does the same as the one task of a
// worker pool of 8 threads whose other workers are idle (wall-clock time).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnAssistBoard.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "input/WorkerThreadPool.h"
#include "tests/support/SearchProblems.h"

namespace {

constexpr int32_t kObs = 30;
constexpr int32_t kEnd = 2;
constexpr int32_t kBetween = 2;

using tktest::SearchProblem;

// One group at x = 1..30 centred, a trendknot in the middle, seeded noise;
// the further responses are fresh noise around the same trend.
SearchProblem MakeProblem(int32_t k, int32_t R, bool ar1) {
  return tktest::MakeProblem(kObs, kEnd, kBetween, R, k, ar1, false, 2024u);
}

// Runs the benchmark's iterations of kernel.Search; returns their seconds.
double TimeSearches(benchmark::State& state, const SearchProblem& s, BestLocationSearchKernel& kernel,
                    BestLocationSearchOutcome& out) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kernel.Search(s.Input(), out);
    benchmark::DoNotOptimize(out.vdSSE.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// secs: the time of all iterations of the search loop.
void SetRates(benchmark::State& state, const SearchProblem& s, int64_t placements, double secs) {
  const int32_t q = s.p + s.k;
  const double iters = static_cast<double>(state.iterations());
  const double naive = 2.0 * q * q * static_cast<double>(s.R) * static_cast<double>(placements) * iters / secs;
  const double gemm = tk_bench::DenseProductRate(q, s.R);
  state.counters["placements_per_s"] = static_cast<double>(placements) * iters / secs;
  state.counters["naive_flops"] = naive;
  state.counters["gemm_flops"] = gemm;
  state.counters["ratio"] = naive / gemm;
}

void Oracle(benchmark::State& state, const SearchProblem& s, const BestLocationSearchOutcome& fast) {
  BestLocationSearchOutcome ref;
  BestLocationSearchKernel::SearchReference(s.Input(), ref);
  double worst = 0.0;
  for (size_t i = 0; i < ref.vdSSE.size(); ++i) {
    const double d = std::fabs(fast.vdSSE[i] - ref.vdSSE[i]) / std::fabs(ref.vdSSE[i]);
    if (d > worst) worst = d;
  }
  state.counters["oracle_rel_diff"] = worst;
  state.counters["oracle_same_tau"] = fast.viBestT == ref.viBestT ? 1.0 : 0.0;
}

// args: k, R, AR(1) weights (0/1)
void BM_SearchKernel(benchmark::State& state) {
  const SearchProblem s = MakeProblem(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                state.range(2) != 0);
  BestLocationSearchKernel kernel;
  BestLocationSearchOutcome out;
  const double secs = TimeSearches(state, s, kernel, out);
  SetRates(state, s, out.lNumPlacements, secs);
  Oracle(state, s, out);
}

// args: k, R, AR(1) weights (0/1), responses per chunk (0: the kernel's
// choice, one sweep here)
void BM_SearchKernelChunks(benchmark::State& state) {
  const SearchProblem s = MakeProblem(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                state.range(2) != 0);
  BestLocationSearchKernel kernel;
  kernel.SetChunkResponses(static_cast<int32_t>(state.range(3)));
  BestLocationSearchOutcome out;
  const double secs = TimeSearches(state, s, kernel, out);
  SetRates(state, s, out.lNumPlacements, secs);
}

// The same as the only task of a pool of 8 workers: the 7 idle workers wait
// on the pool's assist board and take response chunks.
void BM_SearchKernelInPool(benchmark::State& state) {
  const SearchProblem s = MakeProblem(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                state.range(2) != 0);
  BestLocationSearchKernel kernel;
  kernel.SetChunkResponses(static_cast<int32_t>(state.range(3)));
  BestLocationSearchOutcome out;
  double secs = 0.0;
  WorkerThreadPool pool;
  pool.AddTask([&] {
    // The other workers reach the board first.
    KnAssistBoard* board = KnAssistBoard::Current();
    while (board->IdleHelpers() < 7) std::this_thread::yield();
    secs = TimeSearches(state, s, kernel, out);
  });
  pool.Start(8);
  if (pool.HasTaskError()) state.SkipWithError(pool.GetTaskError().GetErrorMessage());
  SetRates(state, s, out.lNumPlacements, secs);
}

// The same search through ForAllTrendKNAction::findTheBestTau.
void BM_FindTheBestTau(benchmark::State& state) {
  const SearchProblem s = MakeProblem(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                state.range(2) != 0);
  const int32_t n = s.n, nc = s.nc(), R = s.R;
  OneDimensionArray<kn::ColumnVector> x(1), responses(R);
  x[0].ReSize(n);
  for (int32_t i = 1; i <= n; ++i) x[0](i) = s.x[i - 1];
  for (int32_t r = 0; r < R; ++r) {
    responses[r].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) responses[r](i) = s.Y[static_cast<size_t>(r) * n + i - 1];
  }
  GridPoints grid;
  grid.cvGrid.ReSize(s.G);
  grid.cvGridIndex.ReSize(s.G);
  for (int32_t g = 1; g <= s.G; ++g) {
    grid.cvGrid(g) = s.grid[g - 1];
    grid.cvGridIndex(g) = s.next[g - 1];
  }
  kn::Matrix X(n, nc), G0(nc, nc), C(nc, R), W(n, n);
  std::copy(s.X.begin(), s.X.end(), X.data());
  std::copy(s.G0.begin(), s.G0.end(), G0.data());
  std::copy(s.C.begin(), s.C.end(), C.data());
  std::copy(s.W.begin(), s.W.end(), W.data());
  OneDimensionArray<double> q(R);
  for (int32_t r = 0; r < R; ++r) q[r] = s.q[r];
  TrendKNActionOptions options;
  OneDimensionArray<BasicTrendKNResults> results;
  ForAllTrendKNAction action;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    action.findTheBestTau(x, responses, grid, options, s.k, s.p, G0, X, C, q, results, W, nullptr);
    benchmark::DoNotOptimize(results[0].dRSS);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  SetRates(state, s, BestLocationSearchKernel::CountPlacements(s.next.data(), s.G, s.k), secs);
}

void Args(benchmark::internal::Benchmark* b) {
  for (int64_t ar1 : {0, 1})
    for (int64_t R : {1, 4500})
      for (int64_t k = 1; k <= 4; ++k) b->Args({k, R, ar1});
  b->ArgNames({"k", "R", "ar1"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SearchKernel)->Apply(Args);
BENCHMARK(BM_FindTheBestTau)->Apply(Args);
void ChunkArgs(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{2, 3, 4}, {4500}, {0, 1}, {0, 64, 128, 256, 512, 1024, 4500}})
      ->ArgNames({"k", "R", "ar1", "chunk"})
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SearchKernelChunks)->Apply(ChunkArgs);
BENCHMARK(BM_SearchKernelInPool)->Apply(ChunkArgs)->UseRealTime();

}  // namespace
