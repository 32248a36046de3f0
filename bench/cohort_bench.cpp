// One 30-year cohort (log rates with two joins and given standard errors,
// k = 0..4, two observations off each end and between trendknots, no grid
// points between observations) through knCalculator::SelMod:
//   BM_CohortBICParametric   (a) BIC selection, parametric intervals;
//   BM_CohortPermutation     (b) the permutation test, 4,499 permutations;
//   BM_CohortPermutationSearchesAlone
//                            the multi-response searches of (b) alone: the
//                            shared-factorisation kernel over the same
//                            4,500 responses for the (k0, k1) of every test
//                            that (b) makes;
//   BM_CohortWBIC            (c) the default session: WBIC selection and
//                            empirical-quantile intervals with 5001
//                            resamples (full-range AAPC and the APCs of
//                            every model).
// Time per iteration is the time per cohort (one thread).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "core/KnException.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "session/knSession.h"
#include "stats/RandomZeroToOne.h"

namespace {

constexpr int32_t kObs = 30;

struct Cohort {
  std::vector<double> x, y, w;
};

Cohort MakeCohort() {
  Cohort c;
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(20240601);
  for (int32_t i = 0; i < kObs; ++i) {
    const double t = i;
    const double se = 0.02 + 0.02 * rng.getRandom();
    const double mu = 3.0 + 0.04 * t - 0.08 * std::max(t - 9.0, 0.0) + 0.07 * std::max(t - 20.0, 0.0);
    // Sum of uniforms as the noise: enough for a benchmark cohort.
    double z = -6.0;
    for (int j = 0; j < 12; ++j) z += rng.getRandom();
    c.x.push_back(1990.0 + i);
    c.y.push_back(mu + se * z);
    c.w.push_back(1.0 / (se * se));
  }
  return c;
}

std::unique_ptr<knSession> MakeSession(int32_t method, int32_t ci, int32_t perms) {
  auto s = std::make_unique<knSession>();
  {
    // The session's variables come from a small data file, as a run's do.
    const tk_bench::TempDataFile file("/tmp/cohort_benchXXXXXX");
    if (!file.ok()) std::abort();
    tk_bench::UseDataFile(*s, file);
  }
  tk_bench::UseLogGridSettings(*s);
  s->SetBool(knSession::NV_VARYING_OBS, false);
  s->SetInt(knSession::NV_MODEL_SELECTION, method);
  s->SetInt(knSession::NV_CI_METHOD, ci);
  s->SetInt(knSession::NV_NUM_PERMUTATIONS, perms);
  s->SetInt(knSession::NV_NUM_RESAMPLES, 5001);
  s->SetInt(knSession::NV_PERM_SEED, 12345);
  s->SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
  s->ClearCohortNumObservations();
  s->AddCohortNumObservations(kObs);
  return s;
}

// One cohort through SelMod; returns the record (owned by the holder).
knCalcData* RunCohort(knCalcHandler& handler, const Cohort& c, knCalcDataHandler& holder,
                      std::unique_ptr<knCalculator>* keep = nullptr) {
  auto calc = std::make_unique<knCalculator>(nullptr, &handler);
  auto X = std::make_unique<kn::Matrix>(kObs, 2);
  auto Y = std::make_unique<kn::Matrix>(kObs, 1);
  auto W = std::make_unique<kn::ColumnVector>(kObs);
  auto S = std::make_unique<kn::Matrix>(kObs, 1);
  for (int32_t i = 1; i <= kObs; ++i) {
    (*X)(i, 1) = 1.0;
    (*X)(i, 2) = c.x[i - 1];
    (*Y)(i, 1) = c.y[i - 1];
    (*W)(i) = c.w[i - 1];
    (*S)(i, 1) = 1.0 / std::sqrt(c.w[i - 1]);
  }
  calc->gpmX = std::move(X);
  calc->gpmY = std::move(Y);
  calc->gpcvWgt = std::move(W);
  calc->gpmSE = std::move(S);
  calc->SetMatrices(kObs);
  calc->LoadCalcMembers(handler.GetSession(), 0);
  auto* data = new knCalcData();
  try {
    calc->SelMod(data, nullptr, 0, 0, &holder);
  } catch (const KnException& e) {
    std::fprintf(stderr, "cohort_bench: %s (%s)\n", e.GetErrorMessage(), e.GetCallpath());
    throw;
  }
  if (keep != nullptr) *keep = std::move(calc);
  return data;
}

void RunSelection(benchmark::State& state, int32_t method, int32_t perms,
                  int32_t ci = knSession::CI_PARAMETRIC) {
  const Cohort c = MakeCohort();
  auto session = MakeSession(method, ci, perms);
  knCalcHandler handler(session.get());
  int32_t best = -1;
  for (auto _ : state) {
    knCalcDataHandler holder;
    knCalcData* d = RunCohort(handler, c, holder);
    best = d->GetBestFit();
    benchmark::DoNotOptimize(best);
  }
  state.counters["best_fit"] = best;
}

void BM_CohortBICParametric(benchmark::State& state) { RunSelection(state, knSession::SEL_BIC, 0); }
void BM_CohortWBIC(benchmark::State& state) {
  RunSelection(state, knSession::SEL_WBIC, 0, knSession::CI_EMPIRICAL_QUANTILE);
}
void BM_CohortPermutation(benchmark::State& state) { RunSelection(state, knSession::SEL_PERMUTATION, 4499); }

void BM_CohortPermutationSearchesAlone(benchmark::State& state) {
  const Cohort c = MakeCohort();
  auto session = MakeSession(knSession::SEL_PERMUTATION, knSession::CI_PARAMETRIC, 4499);
  knCalcHandler handler(session.get());
  knCalcDataHandler holder;
  std::unique_ptr<knCalculator> calc;
  const knCalcData* d = RunCohort(handler, c, holder, &calc);
  // The same searches: design, weights and the last permuted responses of
  // the run (4,500 columns), one search per model of every test.
  const kn::Matrix& X0 = *calc->gpmX0;
  const kn::Matrix& Y = *calc->gpmY;
  const int32_t n = X0.Nrows(), nc = X0.Ncols(), R = Y.Ncols(), G = nc - 2;
  const kn::Matrix W(kn::EigenRowMatrix(calc->gmSqrtW.eigen().transpose() * calc->gmSqrtW.eigen()));
  const kn::EigenRowMatrix XtW = X0.eigen().transpose() * W.eigen();
  const kn::EigenRowMatrix G0 = XtW * X0.eigen();
  const kn::EigenRowMatrix C = XtW * Y.eigen();
  std::vector<double> q(static_cast<size_t>(R)), y0(static_cast<size_t>(n)), next(static_cast<size_t>(G));
  const kn::EigenRowMatrix WY = W.eigen() * Y.eigen();
  for (int32_t j = 0; j < R; ++j) q[j] = Y.eigen().col(j).dot(WY.col(j));
  for (int32_t i = 0; i < n; ++i) y0[i] = Y.element(i, 0);
  for (int32_t g = 0; g < G; ++g) next[g] = calc->gpcvNextGrid->element(g);
  std::vector<int32_t> ks;
  for (int32_t t = 0; t < d->GetNumFTests(); ++t) {
    ks.push_back(d->GetFTest(t).GetNullNumKN());
    ks.push_back(d->GetFTest(t).GetAltNumKN());
  }
  BestLocationSearchKernel kernel;
  for (auto _ : state) {
    for (int32_t k : ks) {
      BestLocationSearchInput in;
      in.lNumObs = n;
      in.lNumResponses = R;
      in.lNumFixed = 2;
      in.lNumGrid = G;
      in.lKNNum = k;
      in.pX = X0.data();
      in.pXtWX = G0.data();
      in.pXtWY = C.data();
      in.pYtWY = q.data();
      in.pY0 = y0.data();
      in.pW = W.data();
      in.pNext = next.data();
      BestLocationSearchOutcome out;
      kernel.Search(in, out);
      benchmark::DoNotOptimize(out.vdSSE.data());
    }
  }
  state.counters["searches"] = static_cast<double>(ks.size());
}

}  // namespace

BENCHMARK(BM_CohortBICParametric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CohortWBIC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CohortPermutation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CohortPermutationSearchesAlone)->Unit(benchmark::kMillisecond);
