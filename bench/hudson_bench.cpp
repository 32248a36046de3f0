// Model selection with Hudson's method and early stopping
// (knCalculator::SelModESR) for one cohort: 40 years, 2 observations from
// each end, 2 between trendknots (0 in the third and fourth runs), k = 0..4, the sequential permutation test
// with the B-value early-stopping rule, 4,499 permutations, alpha 0.05.
// Two cohorts: a clear two-join trend (the tests stop early) and pure noise
// around a line (the null holds).
//
// Counters:
//   configurations  cut configurations and directly fitted placements Hudson's
//                   method examined in full (per cohort);
//   data_sets       permuted and observed data sets fitted over all tests (per cohort);
//   tests           permutation tests run;
//   peak_rss_mb     peak resident memory of the process.
//
// BM_HudsonCuts: Hudson's method alone (knCalculator::Hudsons) on permuted
// data sets of one cohort of n years (a log rate with three changes, its
// trend plus the permuted residuals), each after its grid search, at K
// trendknots (the default maximum from the data; 6 for n = 60, whose Q row
// at 7 would take 14 GB), with the bound over cut prefixes and without it
// (SetPruneHudsonCuts(false)); both give the same minima and counts bit for
// bit (checked). Prints per n the cuts of the row, the time per data set of
// each form (fastest of two rounds a data set, the forms taking turns) and
// the share of cuts the pruned form looked up:
//   hudson cuts: n N, k K, cuts C: pruned X s, unpruned Y s, ratio Z, share visited V

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnMatrix.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 40;

std::unique_ptr<knCalcHandler> MakeHandler(int32_t nBetween) {
  const tk_bench::TempDataFile file("/tmp/tk_hudson_benchXXXXXX");
  if (!file.ok()) return nullptr;
  knSession s;
  tk_bench::UseDataFile(s, file);
  tk_bench::UsePermutationSelection(s, 0, 0);
  s.SetInt(knSession::NV_CI_METHOD, 0);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, nBetween);
  s.AddCohortNumObservations(kObs);
  return std::make_unique<knCalcHandler>(&s);
}

// log rate: 2 joins (1988.5, 2003.2) with noise, or noise around a line.
void LoadCohort(knCalculator& c, bool trend) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(trend ? 2024u : 77u);
  std::vector<double> x, y, se;
  for (int32_t i = 1; i <= kObs; ++i) {
    const double year = 1974.0 + i;
    const double t = year - 1975.0;
    double v = 4.0 + 0.01 * t;
    if (trend) v += 0.025 * std::max(0.0, year - 1988.5) - 0.045 * std::max(0.0, year - 2003.2);
    v += 0.02 * (rng.getRandom() - 0.5);
    x.push_back(year);
    y.push_back(v);
    se.push_back(0.01);
  }
  tk_bench::LoadCohort(c, x, y, se);
}

void BM_SelModESR(benchmark::State& state) {
  const bool trend = state.range(0) == 1;
  const int32_t nBetween = static_cast<int32_t>(state.range(1));
  auto handler = MakeHandler(nBetween);
  if (!handler) {
    state.SkipWithError("no session");
    return;
  }
  int64_t configurations = 0, dataSets = 0, tests = 0;
  int16_t best = -1;
  for (auto _ : state) {
    knCalculator c(nullptr, handler.get());
    LoadCohort(c, trend);
    c.LoadCalcMembers(handler->GetSession(), 0);
    knCalcDataHandler holder(0);
    auto* data = new knCalcData();
    c.SelModESR(data, nullptr, 0, 0, &holder);
    configurations = c.GetHudsonConfigurations();
    tests = data->GetNumFTests();
    dataSets = 0;
    for (int i = 0; i < data->GetNumFTests(); ++i) dataSets += data->GetFTest(i).GetNumPerm();
    best = data->GetBestFit();
  }
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["configurations"] = static_cast<double>(configurations);
  state.counters["data_sets"] = static_cast<double>(dataSets);
  state.counters["tests"] = static_cast<double>(tests);
  state.counters["best_fit"] = best;
  state.counters["peak_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.SetLabel(std::string(trend ? "two-join trend" : "noise around a line") +
                 (nBetween == 0 ? ", none between" : ""));
}

// What one form of Hudsons gives on the data sets: the minima, the
// configurations examined, the cuts looked up and the time per data set
// (fastest of the rounds, summed).
struct CutRun {
  double seconds = 0.0;
  std::vector<double> minima;
  int64_t configurations = 0, visited = 0;
};

// Each data set (column 2) searched on the grid once, then refined by the
// pruned and the unpruned form in turn, `rounds` times (the first form
// alternating).
void RunHudsons(knCalculator& c, knUpperTriangularMatrix& table, const knQMatrix& Q, int16_t K, int16_t G,
                const std::vector<std::vector<double>>& sets, int32_t rounds, CutRun& pruned, CutRun& unpruned) {
  kn::ColumnVector kns, param, grid(2);
  kn::Matrix grd;
  for (size_t s = 0; s < sets.size(); ++s) {
    for (int32_t i = 1; i <= c.gpmY->Nrows(); ++i) (*c.gpmY)(i, 2) = sets[s][static_cast<size_t>(i - 1)];
    c.PartitionSSEs(table, 2);
    c.GridSearchForHudsons(2, 2, K, kns, param, grid, G, grd, nullptr);
    double fastest[2] = {1e300, 1e300};
    for (int32_t round = 0; round < 2 * rounds; ++round) {
      const bool prune = (round + round / 2) % 2 == 0;
      CutRun& run = prune ? pruned : unpruned;
      c.SetPruneHudsonCuts(prune);
      c.ResetHudsonConfigurations();
      const int64_t visitedBefore = c.GetHudsonCutsVisited();
      kn::ColumnVector ss = grid;
      const auto t0 = std::chrono::steady_clock::now();
      c.Hudsons(2, K, table, Q, kns, param, ss);
      double& f = fastest[prune ? 0 : 1];
      f = std::min(f, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if (round < 2) {
        run.minima.push_back(ss(2));
        run.configurations += c.GetHudsonConfigurations();
        run.visited += c.GetHudsonCutsVisited() - visitedBefore;
      }
    }
    pruned.seconds += fastest[0];
    unpruned.seconds += fastest[1];
  }
}

void BM_HudsonCuts(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int16_t K = static_cast<int16_t>(state.range(1));
  const tk_bench::TempDataFile file("/tmp/tk_hudson_cuts_benchXXXXXX");
  if (!file.ok()) {
    state.SkipWithError("no data file");
    return;
  }
  knSession s;
  tk_bench::UseDataFile(s, file);
  tk_bench::UsePermutationSelection(s, 0, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, K);
  s.AddCohortNumObservations(n);
  knCalcHandler handler(&s);
  // Joins near n/4, n/2 and 3n/4, APCs 2, -1.5, 3 and 0.5 %, 3 % noise.
  std::mt19937_64 rng(static_cast<uint64_t>(n) * 7919u);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double apc[4] = {2.0, -1.5, 3.0, 0.5};
  std::vector<double> x, y, se, trend;
  double mu = std::log(80.0);
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) mu += std::log1p(apc[std::min(3, 4 * i / n)] / 100.0);
    x.push_back(1990.0 + i);
    trend.push_back(mu);
    y.push_back(mu + 0.03 * gauss(rng));
    se.push_back(0.03);
  }
  std::vector<std::vector<double>> sets(n >= 54 ? 3 : 8);
  for (auto& set : sets) {
    std::vector<double> resid(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) resid[static_cast<size_t>(i)] = y[static_cast<size_t>(i)] - trend[static_cast<size_t>(i)];
    std::shuffle(resid.begin(), resid.end(), rng);
    for (int32_t i = 0; i < n; ++i) set.push_back(trend[static_cast<size_t>(i)] + resid[static_cast<size_t>(i)]);
  }

  knCalculator c(nullptr, &handler);
  tk_bench::LoadCohort(c, x, y, se);
  c.LoadCalcMembers(&s, 0);
  auto Y = std::make_unique<kn::Matrix>(n, 2);
  for (int32_t i = 1; i <= n; ++i) (*Y)(i, 1) = (*Y)(i, 2) = y[static_cast<size_t>(i - 1)];
  c.gpmY = std::move(Y);
  kn::Matrix S, T;
  c.WLSWgt(S, T, 0.0);
  c.gmSqrtW = S;
  const int16_t G = c.FindGridPoints(2, 2, 0);
  c.PreCalcXWX();
  knUpperTriangularMatrix table(n, n);
  c.Partitions(table);
  knQMatrix Q(K);
  c.PrecomputeQ(K, table, Q);
  const int64_t cuts = Q.GetRow(K).lCount;

  CutRun pruned, unpruned;
  for (auto _ : state) RunHudsons(c, table, Q, K, G, sets, 2, pruned, unpruned);
  const double bestPruned = pruned.seconds, bestUnpruned = unpruned.seconds;
  if (pruned.minima != unpruned.minima || pruned.configurations != unpruned.configurations) {
    state.SkipWithError("the pruned refinement differs from the unpruned one");
    return;
  }
  const double per = static_cast<double>(sets.size());
  const double share = static_cast<double>(pruned.visited) / (static_cast<double>(cuts) * per);
  std::printf("hudson cuts: n %d, k %d, cuts %lld: pruned %.4f s, unpruned %.4f s, ratio %.2f, share visited %.4f\n",
              n, K, static_cast<long long>(cuts), bestPruned / per, bestUnpruned / per, bestUnpruned / bestPruned,
              share);
  std::fflush(stdout);
  state.counters["cuts"] = static_cast<double>(cuts);
  state.counters["share_visited"] = share;
  state.counters["configurations"] = static_cast<double>(pruned.configurations) / per;
  state.counters["ratio"] = bestUnpruned / bestPruned;
}

BENCHMARK(BM_HudsonCuts)
    ->Args({30, 5})
    ->Args({40, 7})
    ->Args({54, 7})
    ->Args({60, 6})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_SelModESR)
    ->Args({1, 2})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
