// The model-selection fit: selections against an independent brute-force
// computation, the tie and exact-fit rules, the sequential procedure's
// levels and the reproducibility of the permutations.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "support/ModelInfoSettings.h"
#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"
#include "engine/regmodel/RegModelTestData.h"

namespace {

using regtest::Values;
using regtest::vec;

// One group at x, unit weights; K = kmin..kmax; grid settings 2, 2, 0.
BestKNRegModel_ModelInfo Input(const Values& x, const Values& y, int32_t kmin, int32_t kmax,
                               KNSelectionMethod method, int32_t nPerm = 0, uint32_t seed = 4357) {
  // The weight matrices must match the length of x, so they are sized from it. The selection
  // settings go in last, and tests that need another level or method change the returned record.
  BestKNRegModel_ModelInfo in;
  TrendKNActionData& d = in.cTrendKNActionData;
  d.capstrGroupID.initialize(1, nullptr);
  d.capcvX.initialize(1, nullptr);
  d.capcvY.initialize(1, nullptr);
  d.capcvX[0] = vec(x);
  d.capcvY[0] = vec(y);
  const int32_t n = static_cast<int32_t>(x.size());
  d.smV.ReSize(n);
  for (int32_t i = 1; i <= n; ++i) d.smV(i, i) = 1.0;
  // With unit variances the weights, the variances and both square roots are the same identity
  // matrix.
  in.mW = in.mV = in.mSqrtW = in.mSqrtV = kn::Identity(n);
  tktest::SetSelection(in, kmin, kmax, method, nPerm, seed);
  tktest::SetPlainGridSearch(in.cBaseKNRegModel_ModelInfo);
  return in;
}

Values Years(int n, double first = 1990) {
  Values x(n);
  for (int i = 0; i < n; ++i) x[i] = first + i;
  return x;
}

// Expected results for one cohort. sse is indexed by the number of trendknots, and pvalues follows
// the order in which the tests run. A -1 marks a selection that was not read.
struct Reference {
  int cohort = 0;
  uint32_t seed = 0;
  Values y, sse, pvalues;
  int bic = -1, perm = -1;
};

// Each cohort line opens a new record and the lines after it fill the latest one, so order in the
// data matters. Lines with other tags are skipped.
std::vector<Reference> ReadReferences() {
  std::vector<Reference> refs;
  // "cohort <i> seed <seed>", then its "y", "sse", "bic <k>" and "perm <k> <p-values>" lines.
  for (const tktest::RefLine& line : tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/best_model_cohorts.txt")) {
    const std::string& key = line.Tag();
    if (key == "cohort") {
      refs.emplace_back();
      refs.back().cohort = line.Int(1);
      // Token 2 is the word seed itself, so the number is token 3.
      refs.back().seed = static_cast<uint32_t>(line.Number(3));
      continue;
    }
    if (refs.empty()) {
      // A fatal assertion cannot be used in a function that returns a value, so the failure is
      // recorded and the line skipped; back() on an empty list would be undefined.
      ADD_FAILURE() << line.Where() << ": no cohort line before it";
      continue;
    }
    Reference& r = refs.back();
    if (key == "y") {
      r.y = line.Numbers(1);
    } else if (key == "sse") {
      r.sse = line.Numbers(1);
    } else if (key == "bic") {
      r.bic = line.Int(1);
    } else if (key == "perm") {
      r.perm = line.Int(1);
      r.pvalues = line.Numbers(2);
    }
  }
  return refs;
}

TEST(BestKNRegModelSelection, SelectionsAgreeWithAnIndependentBruteForceOnATableOfCohorts) {
  const std::vector<Reference> refs = ReadReferences();
  // Stops early if the table is incomplete; other tests pick cohorts from it by fixed index.
  ASSERT_EQ(refs.size(), 6u);
  BestKNRegModel fitter;
  for (const Reference& r : refs) {
    SCOPED_TRACE(r.cohort);
    BestKNRegModel_ModelOutput bic;
    fitter.fit_BestKNRegModel(bic, Input(Years(20), r.y, 0, 2, KNSelectionMethod::BIC), nullptr);
    EXPECT_EQ(bic.lFinalNumKN, r.bic);
    ASSERT_EQ(bic.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 3);
    for (int K = 0; K <= 2; ++K) {
      EXPECT_REL_NEAR(bic.capcBaseKNRegModel_ModelOutput[K].dSumSqErrors, r.sse[K], 1e-9);
      // The criterion is ln(SSE / n) plus (2K + 2) ln(n) / n with n = 20. For K = 1 the penalty is
      // 4 * 2.996 / 20, about 0.599.
      EXPECT_REL_NEAR(bic.cvBICValues(K + 1), std::log(r.sse[K] / 20) + (2 * K + 2) * std::log(20.0) / 20, 1e-9);
    }
    EXPECT_EQ(bic.lFitDone, 1);
    EXPECT_EQ(bic.capcPermutationResults.Size.Dimension1, 0);

    BestKNRegModel_ModelOutput perm;
    fitter.fit_BestKNRegModel(perm, Input(Years(20), r.y, 0, 2, KNSelectionMethod::Permutation, 200, r.seed),
                              nullptr);
    EXPECT_EQ(perm.lFinalNumKN, r.perm);
    // A test either raises K0 or lowers K1 by one, so the gap from 0 to 2 closes after exactly two
    // tests.
    ASSERT_EQ(perm.capcPermutationResults.Size.Dimension1, 2);
    for (size_t t = 0; t < r.pvalues.size(); ++t) {
      const PermutationResults& pr = perm.capcPermutationResults[static_cast<int32_t>(t)];
      // Exact comparison is intended: a p-value is a count divided by 200, so one differing
      // permutation already shows.
      EXPECT_EQ(pr.dPValue, r.pvalues[t]) << t;
      EXPECT_EQ(pr.lNumAllPerm, 200);
    }
    // The first test is (0, 2) at alpha / 2; the criterion values are +inf.
    const PermutationResults& first = perm.capcPermutationResults[0];
    EXPECT_EQ(first.lK0, 0);
    EXPECT_EQ(first.lK1, 2);
    EXPECT_EQ(first.dAlpha, 0.025);
    // Each additional trendknot costs two parameters: 2 * (2 - 0) = 4 above the line, and 20 - 2 *
    // 2 - 2 = 14 below it.
    EXPECT_EQ(first.lNumeratorDF, 4);
    EXPECT_EQ(first.lDenominatorDF, 20 - 4 - 2);
    EXPECT_EQ(perm.cvBICValues(1), std::numeric_limits<double>::infinity());
  }
}

// Both runs use the same fitter, so this also shows that working members left by the first run do
// not influence the second.
TEST(BestKNRegModelSelection, AFixedGeneratorStateGivesIdenticalPermutationsOnARerun) {
  const Reference r = ReadReferences()[1];
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput a, b;
  fitter.fit_BestKNRegModel(a, Input(Years(20), r.y, 0, 2, KNSelectionMethod::Permutation, 60, 99), nullptr);
  fitter.fit_BestKNRegModel(b, Input(Years(20), r.y, 0, 2, KNSelectionMethod::Permutation, 60, 99), nullptr);
  ASSERT_EQ(a.capcPermutationResults.Size.Dimension1, b.capcPermutationResults.Size.Dimension1);
  for (int32_t t = 0; t < a.capcPermutationResults.Size.Dimension1; ++t)
    EXPECT_EQ(a.capcPermutationResults[t].dPValue, b.capcPermutationResults[t].dPValue);
  // The generator handed back has advanced by the permutations, the same way.
  ClassesRandomFuns::RandomZeroToOne ga = a.cRandomZeroToOne, gb = b.cRandomZeroToOne, fresh;
  fresh.setSeed(99);
  const double da = ga.getRandom();
  EXPECT_EQ(da, gb.getRandom());
  // A generator just seeded with 99 gives the first draw of the sequence; the returned one must
  // already be past it.
  EXPECT_NE(da, fresh.getRandom());
}

TEST(BestKNRegModelSelection, APValueEqualToTheLevelRejects) {
  // Two permutation data sets: p is 1/2 or 1. At level 0.5 (alpha 0.5, one
  // number above K0) a p-value of exactly 0.5 rejects.
  const Reference r = ReadReferences()[2];
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  int atLevel = 0;
  // Whether p comes out as 0.5 or 1 depends on the seed. Several seeds are tried so that the tie
  // occurs, and the count after the loop fails the test if it never did.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    BestKNRegModel_ModelInfo in = Input(Years(20), r.y, 0, 1, KNSelectionMethod::Permutation, 2, seed);
    in.dAlpha = 0.5;
    fitter.fit_BestKNRegModel(out, in, nullptr);
    const PermutationResults& t = out.capcPermutationResults[0];
    EXPECT_EQ(t.dAlpha, 0.5);
    EXPECT_GE(t.dPValue, 0.5);  // the observed data count: never below 1 / nPerm
    // The comparison is strict: p = 0.5 at level 0.5 gives false, so H0 is rejected and K = 1 is
    // selected.
    EXPECT_EQ(t.bAcceptH0, t.dPValue > 0.5);
    EXPECT_EQ(out.lFinalNumKN, t.bAcceptH0 ? 0 : 1);
    if (t.dPValue == 0.5) ++atLevel;
  }
  EXPECT_GT(atLevel, 0);
  BestKNRegModel_ModelInfo in = Input(Years(20), r.y, 0, 1, KNSelectionMethod::Permutation, 2, 7);
  // One data set only: no permuted vector, p = 1.
  in.lNumPerm = 1;
  fitter.fit_BestKNRegModel(out, in, nullptr);
  // The observed data set counts as one of the sets, so p = 1 / 1. That is above the level 0.5,
  // and K stays 0.
  EXPECT_EQ(out.capcPermutationResults[0].dPValue, 1.0);
  EXPECT_EQ(out.lFinalNumKN, 0);
}

// With the smallest and largest number both 1 there is nothing to compare, so that number is
// selected directly. The model array has one entry, which means index 0 stands for K = 1 here, not
// K = 0.
TEST(BestKNRegModelSelection, OneNumberOfTrendknotsRunsNoTest) {
  const Reference r = ReadReferences()[2];
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  fitter.fit_BestKNRegModel(out, Input(Years(20), r.y, 1, 1, KNSelectionMethod::Permutation, 50), nullptr);
  EXPECT_EQ(out.lFinalNumKN, 1);
  EXPECT_EQ(out.capcPermutationResults.Size.Dimension1, 0);
  EXPECT_EQ(out.capcBaseKNRegModel_ModelOutput.Size.Dimension1, 1);
}

TEST(BestKNRegModelSelection, ExactFitsSelectTheLargestExactNumberUnderEveryCode) {
  // A straight line is fitted exactly by every K: K = 2 is selected.
  Values x = Years(14), y(14);
  // Steps of 0.25 are exact in binary, so the data lie on the line without rounding. Adding
  // trendknots cannot improve the fit, and ln(SSE / n) has no finite value at SSE = 0, so a
  // separate rule has to decide.
  for (int i = 0; i < 14; ++i) y[i] = 2.0 + 0.25 * i;
  for (KNSelectionMethod m : {KNSelectionMethod::Permutation, KNSelectionMethod::BIC, KNSelectionMethod::ModifiedBIC,
                              KNSelectionMethod::MIC, KNSelectionMethod::BIC3, KNSelectionMethod::WeightedBIC1,
                              KNSelectionMethod::WeightedBIC4}) {
    SCOPED_TRACE(static_cast<int>(m));
    BestKNRegModel fitter;
    BestKNRegModel_ModelOutput out;
    fitter.fit_BestKNRegModel(out, Input(x, y, 0, 2, m, 20), nullptr);
    EXPECT_EQ(out.lFinalNumKN, 2);
    // The exact-fit rule comes before the tests: even the permutation method leaves no results
    // behind.
    EXPECT_EQ(out.capcPermutationResults.Size.Dimension1, 0);
  }
}

TEST(BestKNRegModelSelection, DataDrivenCodeKeepsTheBIC3OfEveryModel) {
  const Reference r = ReadReferences()[1];
  BestKNRegModel_ModelInfo in = Input(Years(20), r.y, 0, 2, KNSelectionMethod::BIC);
  in.strKNBICMethod = "kDeltaStar";  // forces the data-driven code
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  fitter.fit_BestKNRegModel(out, in, nullptr);
  // The final selection here is still the BIC one; the choice by BIC3 is reported separately in
  // lBIC3NumKN.
  EXPECT_EQ(out.lFinalNumKN, r.bic);
  int best = 0;
  for (int K = 0; K <= 2; ++K) {
    // BIC3 charges three units per trendknot instead of two: for K = 1 the penalty is 5 ln(20) /
    // 20, about 0.749, against 0.599 for BIC.
    const double b3 = std::log(r.sse[K] / 20) + (3 * K + 2) * std::log(20.0) / 20;
    EXPECT_REL_NEAR(out.cvBIC3Values(K + 1), b3, 1e-9);
    // The strict comparison keeps the smaller number of trendknots on a tie.
    if (b3 < out.cvBIC3Values(best + 1)) best = K;
  }
  EXPECT_EQ(out.lBIC3NumKN, best);
}

TEST(BestKNRegModelSelection, ACodeOutsideTheTableIsRefused) {
  const Reference r = ReadReferences()[0];
  BestKNRegModel_ModelInfo in = Input(Years(20), r.y, 0, 1, KNSelectionMethod::BIC);
  in.lKNBICMethod = static_cast<KNSelectionMethod>(12);
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  EXPECT_THROW(fitter.fit_BestKNRegModel(out, in, nullptr), KnException);
  // The flag remains 0 when the fit throws, so the output record is not mistaken for a finished
  // one.
  EXPECT_EQ(out.lFitDone, 0);
}

TEST(BestKNRegModelSelection, CancelStopsAfterTheCurrentNumberAndSkipsThePermutations) {
  const Reference r = ReadReferences()[2];
  // Cancellation is already requested before the fit starts. The tracker holds the address of this
  // flag, so the flag must outlive it.
  std::atomic<bool> cancel{true};
  knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  fitter.fit_BestKNRegModel(out, Input(Years(20), r.y, 0, 2, KNSelectionMethod::Permutation, 50), &tracker);
  EXPECT_EQ(out.lFinalNumKN, -1);
  EXPECT_EQ(out.capcPermutationResults.Size.Dimension1, 0);
  // A cancelled fit still sets the done flag, so callers must also check lFinalNumKN for -1 before
  // using a selection.
  EXPECT_EQ(out.lFitDone, 1);
}

TEST(BestKNRegModelSelection, TheSequentialLevelsDivideAlphaByTheNumbersAboveK0) {
  // Kmin 0, Kmax 3: the first test runs at alpha/3, the next at alpha/3
  // again after an acceptance (K0 unchanged) or alpha/2 after a rejection.
  const Reference r = ReadReferences()[2];
  BestKNRegModel fitter;
  BestKNRegModel_ModelOutput out;
  Values x = Years(20);
  fitter.fit_BestKNRegModel(out, Input(x, r.y, 0, 3, KNSelectionMethod::Permutation, 40), nullptr);
  ASSERT_EQ(out.capcPermutationResults.Size.Dimension1, 3);
  // Replays the procedure beside the results. For example accept, reject, accept moves (0,3) to
  // (0,2), (1,2) and (1,1), which selects 1, with levels 0.05/3, 0.05/3 and 0.05/2.
  int32_t K0 = 0, K1 = 3;
  for (int32_t t = 0; t < 3; ++t) {
    const PermutationResults& p = out.capcPermutationResults[t];
    EXPECT_EQ(p.lK0, K0);
    EXPECT_EQ(p.lK1, K1);
    EXPECT_DOUBLE_EQ(p.dAlpha, 0.05 / (3 - K0));
    if (p.bAcceptH0)
      --K1;
    else
      ++K0;
  }
  EXPECT_EQ(out.lFinalNumKN, K0);
  // The working members stay filled after the fit: one array entry per test, and one column per
  // data set in the matrix.
  EXPECT_EQ(fitter.capmSumSqErrors.Size.Dimension1, 3);
  EXPECT_EQ(fitter.mSumSqErrors.Ncols(), 40);
}

}  // namespace
