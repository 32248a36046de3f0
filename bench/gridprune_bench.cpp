// The pruned searches of the permuted data sets against the exhaustive
// sweeps (knCalculator::SetPruneSearch(false)), on cohorts written as
// bench/make_cohorts.py writes them but with two or three changes: a log
// rate from 1990 with APCs in [-4, 4] %, 2 to 4 % noise and its standard
// error, log model, 2 observations at the ends and between trendknots, no
// grid points between observations.
//
// BM_LongCohortPermutation: one 54-year cohort (three changes), the default
// session's permutation test (grid search, knCalculator::SelMod, 4,499
// permutations, k = 0 to the default maximum from the data, 7), parametric
// intervals, as the one task of a pool of 4 workers; the two forms run in
// turn (each time printed as it ends) and give the same results bit for bit
// (checked):
//   long cohort, permutation test, pruned vs exhaustive: ratio X
//
// BM_SixtyYearDefaultSession: one 60-year cohort (three changes), the
// default session (weighted BIC, empirical-quantile intervals of the final
// model, k = 0 to the default maximum, 7) as the one task of a pool of 4
// workers, pruned against exhaustive (the calculator's searches and the
// resampled ones), in turn, the same results bit for bit (checked):
//   60-year cohort, pruned vs exhaustive: ratio X
//
// BM_DefaultGainByLength: the search of the default path's permutation test
// (actions/BestLocationSearchKernel, as ForAllTrendKNAction::findTheBestTau
// forms it: the observed data and 256 permuted data sets, the trend plus
// permuted residuals, centred) at the default maximum for n = 20, 30, 40,
// 54, 60 years, on the calling thread: the ratio of the exhaustive to the
// pruned search's time (fastest of the runs, alternating) and the share of
// (data set, placement) pairs the pruned search evaluated:
//   default gain by length: n N, k K: ratio X, share visited Y
//
// BM_GainByLength: the same for the blocks of Hudson's path
// (calculator/knGridSearchKernel, inputs as
// knCalculator::GridSearchForHudsonsColumns forms them):
//   gain by length: n N, k K: ratio X, share visited Y

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnAssistBoard.h"
#include "core/KnMatrix.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knGridSearchKernel.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "input/WorkerThreadPool.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

struct Cohort {
  std::vector<double> x, y, se, trend;  // y and trend on the log scale
};

// A log-linear rate with `changes` joins at least 5 years apart and from
// the ends, APCs in [-4, 4] % at least 2 apart from one join to the next.
Cohort MakeCohort(int32_t n, int32_t changes, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<int32_t> joins;
  for (int32_t c = 1; c <= changes; ++c) joins.push_back(c * n / (changes + 1) + static_cast<int32_t>(unit(rng) * 3) - 1);
  std::vector<double> apc{-4.0 + 8.0 * unit(rng)};
  for (int32_t c = 0; c < changes; ++c) {
    double a = -4.0 + 8.0 * unit(rng);
    while (std::fabs(a - apc.back()) < 2.0) a = -4.0 + 8.0 * unit(rng);
    apc.push_back(a);
  }
  const double level = std::log(20.0 + 180.0 * unit(rng));
  const double cv = 0.02 + 0.02 * unit(rng);
  Cohort c;
  double mu = level;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) {
      int32_t seg = 0;
      while (seg < changes && i > joins[seg]) ++seg;
      mu += std::log1p(apc[seg] / 100.0);
    }
    c.x.push_back(1990.0 + i);
    c.trend.push_back(mu);
    c.y.push_back(mu + cv * gauss(rng));
    c.se.push_back(cv);
  }
  return c;
}

std::unique_ptr<knCalcHandler> MakeHandler(int32_t n, bool permutation) {
  const tk_bench::TempDataFile file("/tmp/tk_gridprune_benchXXXXXX");
  if (!file.ok()) std::abort();
  knSession s;
  tk_bench::UseDataFile(s, file);
  if (permutation) {
    tk_bench::UsePermutationSelection(s, 2, 12345);
    s.SetInt(knSession::NV_FIT_METHOD, knSession::METHOD_GRID_SEARCH);
  } else {
    tk_bench::UseLogGridSettings(s);
  }
  s.SetInt(knSession::NV_MAX_KNOTS, EstimatedMaxTrendknots(n));
  s.SetBool(knSession::NV_VARYING_OBS, false);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  s.AddCohortNumObservations(n);
  return std::make_unique<knCalcHandler>(&s);
}

using tk_bench::RunOn;

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct SessionRun {
  double seconds = 0.0;
  std::vector<double> results;  // p-values, statistics and counts of every test, the best fit
};

SessionRun RunSession(knCalcHandler& handler, const Cohort& cohort, bool prune) {
  knCalculator c(nullptr, &handler);
  tk_bench::LoadCohort(c, cohort.x, cohort.y, cohort.se);
  c.LoadCalcMembers(handler.GetSession(), 0);
  c.SetPruneSearch(prune);
  knCalcDataHandler holder(0);
  auto* data = new knCalcData();
  SessionRun r;
  r.seconds = Seconds([&] { c.SelMod(data, nullptr, 0, 0, &holder); });
  for (int i = 0; i < data->GetNumFTests(); ++i) {
    const knFTest& f = data->GetFTest(i);
    r.results.insert(r.results.end(), {f.GetPermPVal(), f.GetFStat(), static_cast<double>(f.GetNumPerm())});
  }
  r.results.push_back(data->GetBestFit());
  return r;
}

// The default session's fit of a cohort with pruning on or off everywhere
// (the resampled searches' switch is the running thread's).
SessionRun RunDefaultSession(knCalcHandler& handler, const Cohort& cohort, bool prune) {
  knCalculator c(nullptr, &handler);
  tk_bench::LoadCohort(c, cohort.x, cohort.y, cohort.se);
  c.LoadCalcMembers(handler.GetSession(), 0);
  c.SetPruneSearch(prune);
  const int32_t saved = lPruneResampledSearch;
  lPruneResampledSearch = prune ? 1 : 0;
  knCalcDataHandler holder(0);
  auto* data = new knCalcData();
  SessionRun r;
  r.seconds = Seconds([&] { c.SelMod(data, nullptr, 0, 0, &holder); });
  lPruneResampledSearch = saved;
  for (int m = 0; m < data->GetNumModels(); ++m) {
    const knTable& t = data->GetModel(m);
    r.results.push_back(t.GetSSE());
    for (uint32_t s = 0; s < t.GetNumLineSegments(); ++s) {
      const knEstValue& apc = t.GetLineSegment(s).GetAPC();
      r.results.insert(r.results.end(), {apc.GetValue(), apc.GetLower(), apc.GetUpper()});
    }
  }
  r.results.push_back(data->GetBestFit());
  return r;
}

void BM_SixtyYearDefaultSession(benchmark::State& state) {
  constexpr int32_t kYears = 60;
  const Cohort cohort = MakeCohort(kYears, 3, 20261229);
  const tk_bench::TempDataFile file("/tmp/tk_gridprune_benchXXXXXX");
  if (!file.ok()) std::abort();
  knSession s;
  tk_bench::UseDataFile(s, file);
  tk_bench::UseLogGridSettings(s);
  s.SetInt(knSession::NV_MAX_KNOTS, EstimatedMaxTrendknots(kYears));
  s.SetBool(knSession::NV_VARYING_OBS, false);
  s.AddCohortNumObservations(kYears);
  knCalcHandler handler(&s);
  double pruned = 1e300, whole = 1e300;
  bool same = true;
  for (auto _ : state) {
    SessionRun a, b;
    RunOn(4, [&] { a = RunDefaultSession(handler, cohort, true); });
    std::printf("60-year cohort, default session: pruned %.1f s\n", a.seconds);
    std::fflush(stdout);
    RunOn(4, [&] { b = RunDefaultSession(handler, cohort, false); });
    std::printf("60-year cohort, default session: exhaustive %.1f s\n", b.seconds);
    std::fflush(stdout);
    pruned = std::min(pruned, a.seconds);
    whole = std::min(whole, b.seconds);
    same = same && a.results.size() == b.results.size() &&
           std::memcmp(a.results.data(), b.results.data(), sizeof(double) * a.results.size()) == 0;
  }
  if (!same) state.SkipWithError("the pruned searches change the default session's results");
  state.counters["ratio"] = whole / pruned;
  std::printf("60-year cohort, pruned vs exhaustive: ratio %.2f (%.1f s vs %.1f s)\n", whole / pruned, pruned, whole);
}

void BM_LongCohortPermutation(benchmark::State& state) {
  constexpr int32_t kYears = 54;
  const Cohort cohort = MakeCohort(kYears, 3, 20261228);
  auto handler = MakeHandler(kYears, true);
  double pruned = 1e300, whole = 1e300;
  bool same = true;
  for (auto _ : state) {
    SessionRun a, b;
    RunOn(4, [&] { a = RunSession(*handler, cohort, true); });
    std::printf("long cohort, permutation test: pruned %.1f s\n", a.seconds);
    std::fflush(stdout);
    RunOn(4, [&] { b = RunSession(*handler, cohort, false); });
    std::printf("long cohort, permutation test: exhaustive %.1f s\n", b.seconds);
    std::fflush(stdout);
    pruned = std::min(pruned, a.seconds);
    whole = std::min(whole, b.seconds);
    same = same && a.results.size() == b.results.size() &&
           std::memcmp(a.results.data(), b.results.data(), sizeof(double) * a.results.size()) == 0;
  }
  if (!same) state.SkipWithError("the pruned search changes the permutation tests");
  state.counters["pruned_s"] = pruned;
  state.counters["exhaustive_s"] = whole;
  state.counters["ratio"] = whole / pruned;
  std::printf("long cohort, permutation test, pruned vs exhaustive: ratio %.2f (%.1f s vs %.1f s)\n", whole / pruned,
              pruned, whole);
}

// One block of the blocked test on an n-year cohort: the observed data and
// m - 1 permuted data sets (the trend plus permuted residuals; Y by data
// set, n values each), handed to a calculator (gpmY) with its rescaled x,
// weights, grid and X'WX.
struct Block {
  Cohort cohort;
  std::unique_ptr<knCalcHandler> handler;
  std::unique_ptr<knCalculator> calc;
  std::vector<double> Y;
  int16_t G = 0;
};

Block MakeBlock(int32_t n, int32_t m) {
  Block b;
  b.cohort = MakeCohort(n, n >= 40 ? 3 : 2, 7 + n);
  const Cohort& cohort = b.cohort;
  b.handler = MakeHandler(n, false);
  b.calc = std::make_unique<knCalculator>(nullptr, b.handler.get());
  knCalculator& c = *b.calc;
  tk_bench::LoadCohort(c, cohort.x, cohort.y, cohort.se);
  c.LoadCalcMembers(b.handler->GetSession(), 0);
  std::mt19937_64 rng(99);
  auto Y = std::make_unique<kn::Matrix>(n, m);
  b.Y.resize(static_cast<size_t>(n) * m);
  std::vector<double> e(n);
  for (int32_t j = 0; j < m; ++j) {
    for (int32_t i = 0; i < n; ++i) e[i] = cohort.y[i] - cohort.trend[i];
    if (j > 0) std::shuffle(e.begin(), e.end(), rng);
    for (int32_t i = 0; i < n; ++i) {
      const double y = j == 0 ? cohort.y[i] : cohort.trend[i] + e[i];
      Y->element(i, j) = y;
      b.Y[static_cast<size_t>(j) * n + i] = y;
    }
  }
  c.gpmY = std::move(Y);
  c.RescaleX();
  kn::Matrix S, T;
  c.WLSWgt(S, T, 0.0);
  c.gmSqrtW = S;
  b.G = c.FindGridPoints(2, 2, 0);
  c.PreCalcXWX();
  return b;
}

void BM_GainByLength(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t m = 257;
  Block block = MakeBlock(n, m);
  knCalculator& c = *block.calc;
  const int16_t G = block.G;
  const std::vector<double> Yb(block.Y.begin() + n, block.Y.end());
  // The kernel's inputs as the calculator's block search forms them.
  kn::ColumnVector ones(n);
  ones = 1.0;
  kn::Matrix XWY;
  kn::ColumnVector YWY;
  c.PreCalcXWY(m, ones, XWY, YWY);
  const int32_t nc = 2 + G;
  std::vector<double> A(static_cast<size_t>(nc) * nc), x(n), w(n), grid(G);
  for (int32_t r = 0; r < nc; ++r)
    for (int32_t q = 0; q < nc; ++q) A[static_cast<size_t>(r) * nc + q] = c.gpsmXWX0->element(r, q);
  std::vector<int32_t> next(G);
  for (int32_t g = 0; g < G; ++g) {
    next[g] = static_cast<int32_t>(c.gpcvNextGrid->element(g));
    grid[g] = c.gpcvGrid->element(g);
  }
  for (int32_t i = 0; i < n; ++i) {
    x[i] = c.gpmX0->element(i, 1);
    w[i] = c.gpmWgt->element(i, i);
  }
  const int16_t k = EstimatedMaxTrendknots(n);
  knGridSearchInput in;
  in.lNumGrid = G;
  in.lNumKN = k;
  in.lNumY = m;
  in.pXWX = A.data();
  in.pXWY = XWY.data();
  in.pYWY = YWY.data();
  in.pNext = next.data();
  in.lNumObs = n;
  in.pX = x.data();
  in.pW = w.data();
  in.pGrid = grid.data();
  in.pY = Yb.data();
  in.lYRowStride = 1;
  in.lYColStride = n;
  knGridSearchKernel kernel;
  std::vector<double> ssPruned(m), ssWhole(m);
  knGridSearchOutput pout, wout;
  double pruned = 1e300, whole = 1e300;
  for (auto _ : state) {
    in.bPrune = true;
    pruned = std::min(pruned, Seconds([&] {
      std::fill(ssPruned.begin(), ssPruned.end(), knCalculator::kNoFitSSE);
      pout.pSSMin = ssPruned.data();
      kernel.Run(in, pout);
    }));
    in.bPrune = false;
    whole = std::min(whole, Seconds([&] {
      std::fill(ssWhole.begin(), ssWhole.end(), knCalculator::kNoFitSSE);
      wout.pSSMin = ssWhole.data();
      kernel.Run(in, wout);
    }));
  }
  if (std::memcmp(ssPruned.data(), ssWhole.data(), sizeof(double) * m) != 0)
    state.SkipWithError("the pruned minima differ from the exhaustive ones");
  const int64_t pairs = knGridSearchKernel::CountPlacements(next.data(), G, k) * (m - 1);
  const double share = static_cast<double>(pout.lNumPruned) / static_cast<double>(pairs);
  state.counters["ratio"] = whole / pruned;
  state.counters["share_visited"] = share;
  std::printf("gain by length: n %d, k %d: ratio %.2f, share visited %.4f (%.3f s vs %.3f s)\n", n, k,
              whole / pruned, share, pruned, whole);
}

// The default path's search of one block of permuted data sets, as
// findTheBestTau hands it to the kernel: hinge design on the rescaled x,
// diagonal W, responses centred by their weighted means.
void BM_DefaultGainByLength(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t m = 257;
  Block block = MakeBlock(n, m);
  const knCalculator& c = *block.calc;
  const int16_t G = block.G;
  const int32_t nc = 2 + G;
  const int32_t k = EstimatedMaxTrendknots(n);
  std::vector<double> X(static_cast<size_t>(n) * nc), A(static_cast<size_t>(nc) * nc), W(static_cast<size_t>(n) * n),
      x(n), grid(G), next(G);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t q = 0; q < nc; ++q) X[static_cast<size_t>(i) * nc + q] = c.gpmX0->element(i, q);
    W[static_cast<size_t>(i) * n + i] = c.gpmWgt->element(i, i);
    x[i] = c.gpmX0->element(i, 1);
  }
  for (int32_t r = 0; r < nc; ++r)
    for (int32_t q = 0; q < nc; ++q) A[static_cast<size_t>(r) * nc + q] = c.gpsmXWX0->element(r, q);
  for (int32_t g = 0; g < G; ++g) {
    grid[g] = c.gpcvGrid->element(g);
    next[g] = c.gpcvNextGrid->element(g);
  }
  // The data sets centred.
  std::vector<double>& Y = block.Y;
  std::vector<double> C(static_cast<size_t>(nc) * m), q(m);
  for (int32_t j = 0; j < m; ++j) {
    double sw = 0.0, swy = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      sw += W[static_cast<size_t>(i) * n + i];
      swy += W[static_cast<size_t>(i) * n + i] * Y[static_cast<size_t>(j) * n + i];
    }
    q[j] = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      double& y = Y[static_cast<size_t>(j) * n + i];
      y -= swy / sw;
      q[j] += y * W[static_cast<size_t>(i) * n + i] * y;
    }
    for (int32_t r = 0; r < nc; ++r) {
      double v = 0.0;
      for (int32_t i = 0; i < n; ++i) v += X[static_cast<size_t>(i) * nc + r] * W[static_cast<size_t>(i) * n + i] * Y[static_cast<size_t>(j) * n + i];
      C[static_cast<size_t>(r) * m + j] = v;
    }
  }
  std::vector<const double*> ys(m);
  for (int32_t j = 0; j < m; ++j) ys[j] = &Y[static_cast<size_t>(j) * n];
  BestLocationSearchInput in;
  in.lNumObs = n;
  in.lNumResponses = m;
  in.lNumFixed = 2;
  in.lNumGrid = G;
  in.lKNNum = k;
  in.pX = X.data();
  in.pXtWX = A.data();
  in.pXtWY = C.data();
  in.pYtWY = q.data();
  in.pY0 = ys[0];
  in.pW = W.data();
  in.pNext = next.data();
  in.ppY = ys.data();
  in.pAbscissa = x.data();
  in.pGrid = grid.data();
  BestLocationSearchKernel kernel, forcing;
  forcing.PruneSmallSearches(true);
  BestLocationSearchOutcome pout, wout, fout;
  double pruned = 1e300, whole = 1e300, forced = 1e300;
  for (auto _ : state) {
    in.bPrune = true;
    pruned = std::min(pruned, Seconds([&] { kernel.Search(in, pout); }));
    forced = std::min(forced, Seconds([&] { forcing.Search(in, fout); }));
    in.bPrune = false;
    whole = std::min(whole, Seconds([&] { kernel.Search(in, wout); }));
  }
  if (std::memcmp(pout.vdSSE.data(), wout.vdSSE.data(), sizeof(double) * m) != 0)
    state.SkipWithError("the pruned minima differ from the exhaustive ones");
  const int64_t pairs = wout.lNumPlacements * (m - 1);
  const double share = pout.bPruned ? static_cast<double>(pout.lResponsePlacements) / static_cast<double>(pairs) : 1.0;
  state.counters["ratio"] = whole / pruned;
  state.counters["share_visited"] = share;
  std::printf("default gain by length: n %d, k %d: ratio %.2f, share visited %.4f%s (%.3f s vs %.3f s)\n", n, k,
              whole / pruned, share, pout.bPruned ? "" : " (swept whole)", pruned, whole);
  if (!pout.bPruned)
    std::printf("  bounded all the same: ratio %.2f, share visited %.4f (%.3f s)\n", whole / forced,
                fout.bPruned ? static_cast<double>(fout.lResponsePlacements) / static_cast<double>(pairs) : 1.0,
                forced);
}

}  // namespace

BENCHMARK(BM_DefaultGainByLength)->Arg(20)->Arg(30)->Arg(40)->Arg(54)->Arg(60)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GainByLength)->Arg(20)->Arg(30)->Arg(40)->Arg(54)->Arg(60)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SixtyYearDefaultSession)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LongCohortPermutation)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
