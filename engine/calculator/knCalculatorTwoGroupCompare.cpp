// knCalculator: the coincidence / parallelism test of two cohorts: joint
// models for every number of trendknots, the choice of k, the permutation F
// test against separate fits, and its permutations.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/KnProgressInterface.h"
#include "core/KnVector.h"
#include "core/OneDimensionArray.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorIntervals.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "engine/calculator/knFitSettings.h"
#include "records/TrendKNActionData.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/ExcludedDataPointValue.h"
#include "session/knSession.h"
#include "stats/MTRandomState.h"

namespace {

// Tests whether two cohorts at the same x values share one fitted trend (coincident) or share
// slopes but not intercepts (parallel). The data are stacked into one response of 2n rows. A joint
// model is fitted for every number of trendknots from the minimum to the maximum, and one number
// is chosen by a criterion or by a sequence of permutation tests. Permuted data sets built from
// the chosen or the caller's larger model are then fitted jointly and cohort by cohort, and the F
// statistics are ranked. The steps talk through the calculator's members (gwMBeta, gwNObs, gpmX,
// gpmY, gmSqrtW) and glCompPermState, so their order matters.
constexpr const char* kClass = "knCalculator";
// An observed comparison F below this counts as 0.
constexpr double kFloorF = 1e-8;

// A null interface counts as never cancelled.
bool Cancelled(KnProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

// F = ((SSE0 - S) / S) dfd / dfn, S = SSE1 + SSE2; 0 when a df is not
// positive, S is not positive or F falls below 1e-8.
double ComparisonF(double sse0, double sse1, double sse2, int32_t dfn, int32_t dfd) {
  // For SSE0 = 12, SSE1 = SSE2 = 4, dfn = 3 and dfd = 32: S = 8, the relative increase is 4 / 8 =
  // 0.5 and F = 0.5 * 32 / 3 = 5.33.
  if (dfn <= 0 || dfd <= 0) return 0.0;
  const double s = sse1 + sse2;
  if (!(s > 0.0)) return 0.0;
  const double f = ((sse0 - s) / s) * (static_cast<double>(dfd) / static_cast<double>(dfn));
  // The floor also turns a negative F into 0, which arises when the joint fit has the smaller SSE.
  // Rounding noise near an exact tie therefore cannot rank one data set above another.
  return f < kFloorF ? 0.0 : f;
}

// Rows r0..r1 (1-based) of every column of m.
kn::Matrix Rows(const kn::Matrix& m, int32_t r0, int32_t r1) {
  kn::Matrix out(r1 - r0 + 1, m.Ncols());
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = 1; c <= m.Ncols(); ++c) out(r - r0 + 1, c) = m(r, c);
  return out;
}

// diag(A, B) of two n x n matrices.
kn::Matrix BlockDiagonal(const kn::Matrix& a, const kn::Matrix& b) {
  const int32_t n = a.Nrows();
  // The two off-diagonal blocks are never written; the result relies on a new matrix starting at
  // zero.
  kn::Matrix out(2 * n, 2 * n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      out(i, j) = a(i, j);
      out(n + i, n + j) = b(i, j);
    }
  return out;
}

// strtod reads the longest numeric prefix and ignores the rest, so "12.5 x" gives 12.5; text
// without a leading number gives 0.
double LeadingNumber(const KnString& s) { return std::strtod(s.GetCString(), nullptr); }

int32_t PercentOf(int32_t c, double D) {
  // With D = 9, step 1 gives 11 (11.1 truncated). The cap holds the value at 100 if more steps are
  // counted than D foresees.
  const int32_t v = static_cast<int32_t>(static_cast<double>(c) / D * 100.0);
  return v > 100 ? 100 : v;
}

}  // namespace

namespace {

// The two forms of the test: the full comparison of the driver, and the one
// without intervals, excluded points and stored stacked matrices.
enum class knComparisonForm { kFull, kForEmpQ };

void CompareTwoCohorts(knCalculatorTwoGroup& t, knCalculator& c, const knSession& s, const knFitSettings& f,
                       knComparisonForm form, knCalcData& data, KnProgressInterface* pProgress, int32_t iCallerK,
                       knCalcData* pGroup1, knCalcData* pGroup2, int32_t iCohort1, int32_t iCohort2);

}  // namespace

void knCalculatorTwoGroup::CompMod(knCalcData* pData, KnProgressInterface* pProgress, int32_t iCallerK,
                                   int32_t /*iUnused*/, knCalcData* pGroup1, knCalcData* pGroup2, int32_t iCohort1,
                                   int32_t iCohort2) {
  knCalculatorGuard("CompMod()", "knCalculator::CompMod()", [&] {
    try {
      if (pData == nullptr) KnException::Generate("No results record for the comparison.", kClass);
      CompareTwoCohorts(*this, c_, c_.Session(), c_.Settings(), knComparisonForm::kFull,
                        *pData, pProgress, iCallerK, pGroup1, pGroup2, iCohort1, iCohort2);
    } catch (KnException&) {
      // An engine exception passes through with its text unchanged; only other standard exceptions
      // are turned into one, with the method's name appended.
      throw;
    } catch (const std::exception& e) {
      std::string msg(e.what());
      msg += "knCalculation::CompMod()";
      KnGenerateException(msg.c_str(), "knCalculator::CompMod()");
    }
  });
}

void knCalculatorTwoGroup::CompModForEmpQ(knCalcData* pData, KnProgressInterface* pProgress, int32_t iCallerK,
                                          int32_t /*iUnused1*/, knCalcData* /*pUnused2*/, knCalcData* /*pUnused3*/) {
  knCalculatorGuard("CompModForEmpQ()", "knCalculator::CompModForEmpQ()", [&] {
    try {
      if (pData == nullptr) KnException::Generate("No results record for the comparison.", kClass);
      // The null group records and the cohort numbers -1 are never used in this form: the code
      // that reads them runs only for kFull.
      CompareTwoCohorts(*this, c_, c_.Session(), c_.Settings(), knComparisonForm::kForEmpQ,
                        *pData, pProgress, iCallerK, nullptr, nullptr, -1, -1);
    } catch (KnException&) {
      throw;
    } catch (const std::exception& e) {
      std::string msg(e.what());
      msg += "knCalculation::CompModForEmpQ()";
      KnGenerateException(msg.c_str(), "knCalculator::CompModForEmpQ()");
    }
  });
}

void knCalculatorTwoGroup::CompModESR(knCalcData* /*pData*/, KnProgressInterface* /*pProgress*/, int32_t /*iCallerK*/,
                                      int32_t /*iUnused*/) {
  knCalculatorGuard("CompModESR()", "knCalculator::CompModESR()", [&] {
    // Hudson's partition tables fit every observation range by itself; a
    // range inside one cohort has an all-zero indicator column in the stacked
    // parallel design, so its X'WX is singular and no table can be built.
    KnException::Generate(
        "The parallel comparison with Hudson's method and early stopping is not supported: the partition tables "
        "cannot be built for the stacked data of two cohorts.",
        kClass);
  });
}

namespace {

// Runs the whole comparison on the pair loaded in the calculator and appends its models and tests
// to data. It consumes that state: x is shifted in place, the response is replaced by permuted
// data sets, and on return the calculator holds the second cohort's design and weights. The pair
// must be loaded again before another comparison.
void CompareTwoCohorts(knCalculatorTwoGroup& t, knCalculator& c, const knSession& s, const knFitSettings& f,
                       knComparisonForm form, knCalcData& data, KnProgressInterface* pProgress, int32_t iCallerK,
                       knCalcData* pGroup1, knCalcData* pGroup2, int32_t iCohort1, int32_t iCohort2) {
  const bool full = form == knComparisonForm::kFull;
  KnNullProgress noProgress;
  // From here on progress is never null, so the calls below need no test of their own.
  KnProgressInterface* progress = pProgress != nullptr ? pProgress : noProgress.GetInterface();

  // The options and the checks of the pair's data.
  knCalculatorPairState& pair = c.Pair();
  // The count per cohort, copied because gwNObs is doubled for the joint models and set back to n
  // for the separate fits.
  const int32_t n = c.gwNObs;
  const int16_t minK = f.wMinK;
  const int16_t maxK = f.wMaxK;
  const int16_t nEnd = f.wMinObsEnd;
  const int32_t nBetween = f.lMinObsBetween;
  const int16_t nMid = f.wGridPointsBetween;
  int32_t P = f.lNumDataSets;
  const int32_t method = f.iModelSelection;
  const bool empQ = f.EmpiricalQuantileIntervals();
  if (f.iErrorModel == 3)
    KnException::Generate(
        "Pairwise comparisons cannot use a variance-covariance input (autocorrelation option 3): there is no weight "
        "matrix for the stacked data of two cohorts.",
        kClass);
  if (minK < 0 || maxK < minK || maxK > knCalculator::kMaxGridSearchTrendknots)
    KnException::Generatef("The comparison fits %d to %d trendknots; 0 to %d in increasing order are possible.", kClass,
                           static_cast<int>(minK), static_cast<int>(maxK),
                           static_cast<int>(knCalculator::kMaxGridSearchTrendknots));
  // The pointers are tested first, so the row counts after them are read only when every matrix
  // exists. Later loops index all of them up to n without further checks.
  if (!c.gpmX || !pair.gpmComp1 || !pair.gpmComp2 || !pair.gpmComp3 || !pair.gpmComp4 || !pair.gpcvComp1 ||
      !pair.gpcvComp2 || c.gpmX->Nrows() != n || c.gpmX->Ncols() < 2 || pair.gpmComp1->Nrows() != n ||
      pair.gpmComp2->Nrows() != n || pair.gpmComp3->Nrows() != n || pair.gpmComp4->Nrows() != n ||
      pair.gpcvComp1->Nrows() != n || pair.gpcvComp2->Nrows() != n || n < 1)
    KnException::Generatef("The two cohorts of the comparison do not both hold %d observations.", kClass,
                           static_cast<int>(n));
  if (pair.gwGroupNObs != n)
    KnException::Generatef("The comparison holds %d observations per cohort; the cohorts' records hold %d.", kClass,
                           static_cast<int>(n), static_cast<int>(pair.gwGroupNObs));

  // The stacked responses, weights and standard errors.
  const int32_t n2 = 2 * n;
  kn::Matrix yC(n2, 1), seC(n2, 1);
  kn::ColumnVector wC(n2);
  for (int32_t i = 1; i <= n; ++i) {
    // Observation i of the second cohort goes to row n + i: with n = 10, its third observation is
    // row 13. Shuffle2 and the split into separate fits depend on this layout.
    yC(i, 1) = (*pair.gpmComp1)(i, 1);
    yC(n + i, 1) = (*pair.gpmComp2)(i, 1);
    wC(i) = (*pair.gpcvComp1)(i);
    wC(n + i) = (*pair.gpcvComp2)(i);
    seC(i, 1) = (*pair.gpmComp3)(i, 1);
    seC(n + i, 1) = (*pair.gpmComp4)(i, 1);
  }

  // The x shift by the whole part of the smallest x.
  kn::Matrix& X = *c.gpmX;
  double xmin = X(1, 2);
  for (int32_t i = 2; i <= n; ++i)
    if (X(i, 2) < xmin) xmin = X(i, 2);
  // trunc rounds toward zero: a smallest x of 1975.5 gives a shift of 1975 and leaves 0.5, while
  // -2.5 gives -2 and leaves -0.5. Table() and ResidsComp() receive the shift so that they can
  // report on the original scale.
  const int32_t lXRescale = static_cast<int32_t>(std::trunc(xmin));
  for (int32_t i = 1; i <= n; ++i) X(i, 2) = X(i, 2) - lXRescale;
  // These must be copies. X refers to *c.gpmX, which is overwritten with the stacked design below,
  // and the separate fits at the end still need the n-row design. Both cohorts use the same one
  // because their x values are the same.
  const kn::Matrix X1 = X.SubMatrix(1, n, 1, 2);
  const kn::Matrix X2 = X1;

  // The single-cohort grid, the stacked base design.
  c.gwMBeta = 2;
  t.FindGridPointsComp(nEnd, nBetween, nMid);
  const bool coincident = f.iComparisonType == 1;
  const int16_t type = coincident ? 1 : 2;
  const int16_t b = coincident ? 2 : 3;
  kn::Matrix base(n2, b);
  for (int32_t i = 1; i <= n; ++i) {
    if (coincident) {
      base(i, 1) = base(n + i, 1) = 1.0;
    } else {
      // In the parallel design a first-cohort row is (1, 0, x) and a second-cohort row (0, 1, x):
      // separate intercepts but a shared slope. The zeros are those of the new matrix.
      base(i, 1) = 1.0;
      base(n + i, 2) = 1.0;
    }
    base(i, b) = base(n + i, b) = X1(i, 2);
  }

  // Each cohort's weights (autocorrelation parameter 0 always).
  kn::Matrix S1, T1, S2, T2, W1, W2;
  // The cohorts' weights are built one at a time while gwNObs is still n. The result is copied out
  // of gpmWgt after the first call because the second call works on the same member.
  c.gpcvWgt = std::make_unique<kn::ColumnVector>(*pair.gpcvComp1);
  c.WLSWgt(S1, T1, 0.0);
  W1 = *c.gpmWgt;
  c.gpcvWgt = std::make_unique<kn::ColumnVector>(*pair.gpcvComp2);
  c.WLSWgt(S2, T2, 0.0);
  W2 = *c.gpmWgt;

  // The stacked data, its grid, design and weights.
  c.gwMBeta = b;
  c.gwNObs = static_cast<int16_t>(n2);
  *c.gpmX = base;
  c.gpmY = std::make_unique<kn::Matrix>(yC);
  c.gpcvWgt = std::make_unique<kn::ColumnVector>(wC);
  c.gpmSE = std::make_unique<kn::Matrix>(seC);
  const int16_t g = t.FindGridPointsComp(nEnd, nBetween, nMid);
  kn::Matrix Sc, Tc;
  c.WLSWgt(Sc, Tc, 0.0);
  // Zero blocks between the cohorts mean that their errors are taken as uncorrelated. S is the
  // root of the weights and T its inverse: S weights the residuals, T takes the weighting off
  // again in PermuteComp.
  const kn::Matrix W = BlockDiagonal(W1, W2);
  const kn::Matrix S = BlockDiagonal(S1, S2);
  const kn::Matrix T = BlockDiagonal(T1, T2);
  if (full && empQ) {
    // Kept for the models' empirical-quantile intervals.
    pair.gmCompWork1 = W;
    c.gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));
    c.gmSqrtW = S;
    pair.gmCompWork2 = T;
  }

  // The fitting data every model carries.
  TrendKNActionData fitData;
  fitData.capstrGroupID = OneDimensionArray<KnString>(1);
  fitData.capcvX = OneDimensionArray<kn::ColumnVector>(1);
  fitData.capcvY = OneDimensionArray<kn::ColumnVector>(1);
  fitData.capcvX[0].ReSize(n2);
  fitData.capcvY[0].ReSize(n2);
  for (int32_t i = 1; i <= n2; ++i) {
    // The models carry x on the original scale, so the shift is added back: 0.5 with a shift of
    // 1975 is stored as 1975.5.
    fitData.capcvX[0](i) = base(i, b) + lXRescale;
    fitData.capcvY[0](i) = yC(i, 1);
  }
  if (c.gmVarT.Nrows() == c.gmVarT.Ncols()) fitData.smV = kn::SymmetricMatrix::FromLower(c.gmVarT);
  c.PreCalcXWX();
  // GridSearchComp takes its weights from gmSqrtW. The assignment further up runs only for the
  // full form with empirical-quantile intervals, so it is repeated here for all cases.
  c.gmSqrtW = S;

  // Joint models for every number of trendknots.
  const knCalculator::SelectionMethod sel = knCalculator::SelectionMethodOf(method);
  const int32_t criterion = sel.iCriterion;
  kn::ColumnVector pcvKNs(maxK + 1), pcvParam, ssNull(P), ssFirst(P), ssSecond(P);
  // Row k + 1 belongs to the model with k trendknots, so a maximum of 3 needs 4 rows. PermuteComp
  // later reads the row of whichever model is chosen.
  kn::Matrix pmSSGrd(g, maxK + 1), pmPred(maxK + 1, n2), pmResid(maxK + 1, n2);
  int16_t firstExact = -1, bestCriterionK = minK;
  double bestCriterion = 0.0;
  for (int16_t k = minK; k <= maxK; ++k) {
    KnNullProgress quiet;
    t.GridSearchComp(1, k, pcvKNs, pcvParam, ssNull, g, pmSSGrd, quiet.GetInterface());
    knTable table;
    table.GetFitData() = fitData;
    table.GetModelWord(0) = coincident ? "Identical" : "Parallel";
    table.GetModelWord(1) = "Log";
    table.GetModelWord(2) = "GridSearch";
    table.SetGridCounts(nEnd, nBetween, nMid);
    table.SetNumResamples(P);
    // Must follow the search for the same k directly: for the modified BIC, Table() reads
    // gsmBestXWX, which the next single-response search replaces. It also needs gwMBeta, gwNObs
    // and gpmX to describe the stacked data.
    c.Table(true, k, pcvKNs, ssNull, pcvParam, g, pmSSGrd, table, method, lXRescale);
    t.ResidsComp(k, lXRescale, S, pcvParam, pcvKNs, pmPred, pmResid, table);
    if (method == knSession::SEL_WBIC_ALT || method == knSession::SEL_WBIC)
      c.CalculateWeightedBICR2(method, table, k, true, ssNull(1));
    if (empQ) table.SetTwoGroupEmpQMatrices(pair.gmCompWork1, c.gmVarT, c.gmSqrtW, pair.gmCompWork2);
    data.AddModel(table);
    if (ssNull(1) == 0.0) {
      // With P = 1 the permutation loop below does not run, and models with more trendknots record
      // a single data set. firstExact keeps the smallest k that fits exactly, because k only
      // rises.
      P = 1;  // an exact fit: no selection permutations from here on
      if (firstExact < 0) firstExact = k;
    }
    // The method's own criterion (the plain BIC is not stored for the
    // modified BIC and BIC3); the first of equal values wins.
    const double v = table.GetBICValue(criterion);
    // The first model always sets the starting value, whatever its sign. For criteria -3.1, -3.4,
    // -3.4 at k = 0, 1, 2 the strict comparison keeps k = 1, the smaller model.
    if (k == minK || v < bestCriterion) {
      bestCriterion = v;
      bestCriterionK = k;
    }
  }

  // The joint model's number of trendknots.
  progress->SetRange(0, (maxK - minK + 1) * 200);
  // The number of progress steps: two searches for each of at most maxK - minK selection tests,
  // then the joint search and the two separate fits. For 0 to 3 trendknots that is 6 + 3 = 9.
  const double D = 2.0 * (maxK - minK) + 3.0;
  int32_t count = 0;
  int16_t best;
  if (firstExact >= 0) {
    best = firstExact;
  } else if (method != knSession::SEL_PERMUTATION) {
    // Data-dependent and unknown codes take the criterion's choice, so the
    // record never keeps the -1 of no selection.
    best = bestCriterionK;
  } else {
    // Seeding here makes the selection's shuffles repeatable for a given seed. The comparison's
    // shuffles further down carry on from the state this loop leaves.
    c.gpMTState->SetSeed(static_cast<uint32_t>(f.iPermSeed));
    int16_t k0 = minK, k1 = maxK;
    progress->SetPosition(0);
    // Every test moves one end inward until both meet. From 0 against 3, a rejection leads to 1
    // against 3, an acceptance then to 1 against 2, and a further rejection ends at 2: three tests
    // for a range of three.
    while (k0 < k1 && P > 1 && !Cancelled(progress)) {
      pair.glCompPermState = 1;
      // Column 1 of gpmY stays the observed response, so every round can permute anew from the
      // model with k0 trendknots. Both searches below then fit the same P data sets, which makes
      // their SSEs comparable column by column.
      t.PermuteComp(k0, T, pmPred, pmResid, P);
      KnNullProgress quiet;
      if (!Cancelled(progress)) t.GridSearchComp(P, k0, pcvKNs, pcvParam, ssNull, g, pmSSGrd, quiet.GetInterface());
      if (Cancelled(progress)) progress->SetProcessText("Cancelling...");
      progress->SetPosition(PercentOf(++count, D));
      if (!Cancelled(progress)) t.GridSearchComp(P, k1, pcvKNs, pcvParam, ssFirst, g, pmSSGrd, quiet.GetInterface());
      if (Cancelled(progress)) progress->SetProcessText("Cancelling...");
      progress->SetPosition(PercentOf(++count, D));
      // Leaves before the test, since a cancelled search may not have filled its sums of squares.
      // The selection then stands at the k0 reached so far.
      if (Cancelled(progress)) break;
      // The level is split over the models still above k0: with dAlpha = 0.05 and maxK = 3 it is
      // 0.0167 at k0 = 0, 0.025 at k0 = 1 and 0.05 at k0 = 2. A p-value equal to the level counts
      // as a rejection and raises k0.
      const double a = maxK > k0 ? f.dAlpha / (maxK - k0) : f.dAlpha;
      knFTest test(k0, k1);
      test.SetAltNumKN(k1);
      test.SetNullNumKN(k0);
      const double p = t.FTestComp(k0, k1, a, P, ssNull, ssFirst, test);
      data.AddFTest(test);
      if (a < p)
        --k1;
      else
        ++k0;
    }
    best = k0;
  }
  data.SetBestFit(best);

  // The comparison test: joint model against separate fits.
  const int32_t Q = f.lPairwiseDataSets;
  const double level = f.dPairwiseAlpha;
  ssNull.ReSize(Q);
  ssFirst.ReSize(Q);
  ssSecond.ReSize(Q);
  // A search skipped after a cancel leaves its vector at this value rather than at sums from the
  // selection step.
  ssNull = knCalculator::kNoFitSSE;
  ssFirst = knCalculator::kNoFitSSE;
  ssSecond = knCalculator::kNoFitSSE;
  // State 2 makes PermuteComp swap residuals between the cohorts at the same x instead of
  // shuffling with the calculator's own Shuffle.
  pair.glCompPermState = 2;
  // The caller can raise the number of trendknots but not lower it: 1 from the caller and 2
  // selected gives 2. A number above maxK has no row in pmPred and is refused by PermuteComp.
  const int16_t kT = static_cast<int16_t>(std::max<int32_t>(iCallerK, best));
  t.PermuteComp(kT, T, pmPred, pmResid, Q);
  KnNullProgress quiet;
  if (!Cancelled(progress)) t.GridSearchComp(Q, kT, pcvKNs, pcvParam, ssNull, g, pmSSGrd, quiet.GetInterface());
  if (full && empQ && !Cancelled(progress)) {
    if (pGroup1 == nullptr || pGroup2 == nullptr)
      KnException::Generate("The comparison's empirical-quantile intervals need both cohorts' own fits.", kClass);
    // Has to run before the loop below, which replaces the stacked design, responses and weights
    // by those of a single cohort.
    knCalculatorIntervals(c).Compute_APC_AAPC_CIs_TwoGroup(data, progress, 0, f.bEmpQFinalModelOnly, *pGroup1,
                                                           *pGroup2, D);
  }
  if (full)
    progress->SetPosition(PercentOf(++count, D));
  else
    progress->SetPosition(PercentOf(count + 1, D));

  // A copy, because the loop overwrites gpmY. Splitting the same columns gives data set j of the
  // separate fits exactly the values that the joint model was fitted to.
  const kn::Matrix allY = *c.gpmY;
  for (int32_t cohort = 0; cohort < 2; ++cohort) {
    c.gwMBeta = 2;
    // The size, the design and the weights must all be the cohort's before its grid is built and
    // PreCalcXWX runs.
    c.gwNObs = static_cast<int16_t>(n);
    *c.gpmX = cohort == 0 ? X1 : X2;
    *c.gpmY = cohort == 0 ? Rows(allY, 1, n) : Rows(allY, n + 1, n2);
    c.gpcvWgt = std::make_unique<kn::ColumnVector>(cohort == 0 ? *pair.gpcvComp1 : *pair.gpcvComp2);
    const int16_t gc = t.FindGridPointsComp(nEnd, nBetween, nMid);
    kn::Matrix Sg, Tg;
    c.WLSWgt(Sg, Tg, 0.0);
    c.PreCalcXWX();
    // The empirical-quantile form fits the second cohort even after a cancel.
    const bool fit = !Cancelled(progress) || (!full && cohort == 1);
    if (fit) {
      // Replaces the 2n x 2n root of the stacked data; the search would otherwise weight n rows
      // with a matrix of the wrong size.
      c.gmSqrtW = Sg;
      t.GridSearchComp(Q, kT, pcvKNs, pcvParam, cohort == 0 ? ssFirst : ssSecond, gc, pmSSGrd, quiet.GetInterface());
    }
    if (full) {
      if (cohort == 0)
        progress->SetPosition(PercentOf(++count, D));
      else
        progress->SetPosition(PercentOf(count + 1, D));
    }
  }
  knFTest test(kT, 1);
  test.SetAltNumKN(1);
  t.CompFTest(type, kT, static_cast<int16_t>(n2), ssNull, ssFirst, ssSecond, test);
  test.SetNullNumKN(kT);
  test.SetAlpha(level);
  data.AddFTest(test);
  // Puts the state back to the ordinary shuffle once the comparison's data sets are done.
  pair.glCompPermState = 1;
  if (!full) return;

  // Excluded points in the graphs: each model's blocks are half its rows;
  // a cohort's block grows with every point inserted into it.
  if (f.bHasExcludedPoints && iCohort1 >= 0 && iCohort2 >= 0) {
    const auto groups = s.GetEntireExcludedDataPointValueVector();
    const uint32_t ng = groups.GetNumElements();
    if (static_cast<uint32_t>(iCohort1) < ng && static_cast<uint32_t>(iCohort2) < ng) {
      for (int32_t m = 0; m < data.GetNumModels(); ++m) {
        knCalcData one;
        one.AddModel(data.GetModel(m));
        // Half the rows before anything is inserted. With h = 10 and two points for the first
        // cohort, the calls pass 10 and then 11; the count starts again at 0 for the second
        // cohort.
        const int32_t h = one.GetModel(0).GetGraphMatrix().Nrows() / 2;
        for (int32_t cohort = 0; cohort < 2; ++cohort) {
          int32_t inserted = 0;
          for (const ExcludedDataPointValue& e : groups.GetElement(cohort == 0 ? iCohort1 : iCohort2)) {
            // Such an entry is passed over without being counted, so the block size stays in step
            // with the rows really inserted.
            if (e.xValue == "invalid") continue;
            one.InsertComparisonGraphPoint(f.bLogModel, cohort == 1, h + inserted, LeadingNumber(e.xValue),
                                           LeadingNumber(e.yValue), LeadingNumber(e.thirdValue));
            ++inserted;
          }
        }
        data.GetModel(m) = one.GetModel(0);
      }
    }
  }
  progress->SetPosition(100);
}

}  // namespace

void knCalculatorTwoGroup::CompFTest(int16_t iType, int16_t k, int16_t nTotal, const kn::ColumnVector& cvNull,
                                     const kn::ColumnVector& cvFirst, const kn::ColumnVector& cvSecond, knFTest& test) {
  knCalculatorGuard("CompFTest()", "knCalculator::CompFTest()", [&] {
    // pA counts the parameters of one cohort's fit, p0 those of the joint model. For k = 1 and
    // nTotal = 40, pA = 4 and dfd = 32; the coincident model has p0 = 4 and dfn = 4, the parallel
    // one p0 = 5 and dfn = 3.
    const int32_t pA = 2 * k + 2;
    const int32_t p0 = iType == 1 ? 2 * k + 2 : 2 * k + 3;
    const int32_t dfn = 2 * pA - p0;
    const int32_t dfd = nTotal - 2 * pA;
    double f = 0.0, p = 1.0;
    // Without positive degrees of freedom F stays 0 and the p-value 1. ComparisonF then gives 0
    // for every data set as well, so the permutation p-value also comes out as 1.
    if (dfn > 0 && dfd > 0) {
      f = ComparisonF(cvNull(1), cvFirst(1), cvSecond(1), dfn, dfd);
      p = c_.FUpperTail(dfn, dfd, f);
    }
    test.SetFStat(f);
    test.SetStandardDegFdmNum(0, dfn);
    test.SetDegFdmDenom(dfd);
    test.SetFPVal(p);
    const int32_t M = c_.Settings().lPairwiseDataSets;
    test.SetNumPerm(M);
    if (M <= 1) return;
    if (cvNull.Nrows() < M || cvFirst.Nrows() < M || cvSecond.Nrows() < M)
      KnException::Generatef("The comparison's sums of squares hold fewer than its %d data sets.", kClass,
                             static_cast<int>(M));
    // The observed data set counts itself.
    int32_t count = 0;
    for (int32_t i = 1; i <= M; ++i)
      if (ComparisonF(cvNull(i), cvFirst(i), cvSecond(i), dfn, dfd) >= f) ++count;
    // Data set 1 gives the observed F again and meets the >= test, so the result is never below 1
    // / M: with M = 1000 the smallest p-value is 0.001.
    test.SetPermPVal(static_cast<double>(count) / static_cast<double>(M));
  });
}

double knCalculatorTwoGroup::FTestComp(int16_t k0, int16_t k1, double dLevel, int32_t lNumDataSets,
                                       const kn::ColumnVector& cvNull, const kn::ColumnVector& cvAlt, knFTest& test) {
  return knCalculatorGuard("FTestComp()", "knCalculator::FTestComp()", [&]() -> double {
    // Valid only while gwMBeta and gwNObs describe the stacked data. For mb = 3, k0 = 0, k1 = 3
    // and 40 rows: p0 = 3, p1 = 9, dfn = 6 and dfd = 31; SSEs of 20 and 10 give F = 1 * 31 / 6 =
    // 5.17.
    const int32_t p0 = c_.gwMBeta + 2 * k0;
    const int32_t p1 = c_.gwMBeta + 2 * k1;
    const int32_t dfn = p1 - p0;
    const int32_t dfd = c_.gwNObs - p1;
    double f = 0.0, p = 1.0;
    if (dfn > 0 && dfd > 0 && cvAlt(1) > 0.0) {
      f = ((cvNull(1) - cvAlt(1)) / cvAlt(1)) * (static_cast<double>(dfd) / static_cast<double>(dfn));
      p = c_.FUpperTail(dfn, dfd, f);
    }
    test.SetFStat(f);
    test.SetDegFdmDenom(dfd);
    test.SetStandardDegFdmNum(0, dfn);
    test.SetFPVal(p);
    // Two numerator degrees of freedom mean that the models differ by one trendknot. F times its
    // numerator degrees of freedom is fixed by the sums of squares, so F = 6 on 2 becomes 4 on 3.
    if (dfn == 2 && dfd > 0) {
      // The same sums of squares with 3 numerator degrees of freedom.
      const double f3 = 2.0 * f / 3.0;
      test.SetHasAltDegFdm(true);
      test.SetAltFStat(f3);
      test.SetStandardDegFdmNum(1, 3);
      test.SetAltFPVal(c_.FUpperTail(3, dfd, f3));
    }
    test.SetNumPerm(lNumDataSets);
    // With one data set there is nothing to rank: the permutation p-value and the level are not
    // set on the test, and the F results above stand alone.
    if (lNumDataSets <= 1) return 0.0;
    if (cvNull.Nrows() < lNumDataSets || cvAlt.Nrows() < lNumDataSets)
      KnException::Generatef("The sums of squares hold fewer than the test's %d data sets.", kClass,
                             static_cast<int>(lNumDataSets));
    const double ratio = dfn > 0 ? static_cast<double>(dfd) / static_cast<double>(dfn) : 0.0;
    int32_t count = 0;
    for (int32_t i = 1; i <= lNumDataSets; ++i) {
      // Unlike ComparisonF there is no floor, so a data set can have a negative F; an alternative
      // SSE of 0 counts as F = 0, as it does for the observed data.
      const double fi = cvAlt(i) > 0.0 ? ((cvNull(i) - cvAlt(i)) / cvAlt(i)) * ratio : 0.0;
      if (fi >= f) ++count;
    }
    const double pPerm = static_cast<double>(count) / static_cast<double>(lNumDataSets);
    test.SetPermPVal(pPerm);
    test.SetAlpha(dLevel);
    return pPerm;
  });
}

void knCalculatorTwoGroup::PermuteComp(int16_t k, const kn::Matrix& T, const kn::Matrix& pmPred,
                                       const kn::Matrix& pmResid, int32_t lNumDataSets) {
  knCalculatorGuard("PermuteComp()", "knCalculator::PermuteComp()", [&] {
    const int32_t n = c_.gwNObs;
    // All sizes are checked up front because the loops below address elements directly. Row k + 1
    // must exist in both matrices, and T must match the current gwNObs.
    if (k < 0 || k + 1 > pmPred.Nrows() || k + 1 > pmResid.Nrows() || pmPred.Ncols() < n || pmResid.Ncols() < n ||
        T.Nrows() != n || T.Ncols() != n || lNumDataSets < 1 || c_.gpmY->Nrows() != n)
      KnException::Generatef(
          "The joint fit with %d trendknots cannot be permuted over %d observations (fitted values %d x %d, "
          "residuals %d x %d, inverse root %d x %d, responses %d rows, %d data sets).",
          kClass, static_cast<int>(k), static_cast<int>(n), static_cast<int>(pmPred.Nrows()),
          static_cast<int>(pmPred.Ncols()), static_cast<int>(pmResid.Nrows()), static_cast<int>(pmResid.Ncols()),
          static_cast<int>(T.Nrows()), static_cast<int>(T.Ncols()), static_cast<int>(c_.gpmY->Nrows()),
          static_cast<int>(lNumDataSets));
    kn::ColumnVector e(n);
    for (int32_t i = 0; i < n; ++i) e.element(i) = pmResid.element(k, i);
    // T is block-diagonal; for diagonal weights T e is an elementwise product.
    const kn::EigenRowMatrix& t = T.eigen();
    // The tolerance is 0, so a single nonzero element off the diagonal selects the full product.
    // The shortcut costs n multiplications per data set instead of n * n.
    const bool diagonal = t.isDiagonal(0.0);
    kn::Matrix out(n, lNumDataSets);
    for (int32_t i = 0; i < n; ++i) out.element(i, 0) = c_.gpmY->element(i, 0);
    // The map shares e's storage, so every shuffle of e is seen through ev without copying.
    Eigen::Map<Eigen::VectorXd> ev(e.data(), n);
    Eigen::VectorXd te(n);
    for (int32_t j = 1; j < lNumDataSets; ++j) {
      // Each shuffle starts from the order the previous one left.
      if (p_.glCompPermState == 1)
        c_.Shuffle(e);
      else
        Shuffle2(e);
      if (diagonal) {
        // The residuals are shuffled in weighted form, and T brings them back to the response's
        // scale: a fitted value of 2, a diagonal element of 0.5 and a residual of 0.4 give 2.2.
        for (int32_t i = 0; i < n; ++i) out.element(i, j) = pmPred.element(k, i) + t(i, i) * ev(i);
      } else {
        te.noalias() = t * ev;
        for (int32_t i = 0; i < n; ++i) out.element(i, j) = pmPred.element(k, i) + te(i);
      }
    }
    *c_.gpmY = std::move(out);
  });
}

void knCalculatorTwoGroup::Shuffle2(kn::ColumnVector& e) {
  try {
    // gwNObs must still be the stacked count 2n here, so that m is the size of one cohort.
    const int32_t m = c_.gwNObs / 2;
    if (e.Nrows() < 2 * m)
      KnException::Generatef("The vector to shuffle holds %d values; the pair has %d observations.", kClass,
                             static_cast<int>(e.Nrows()), static_cast<int>(2 * m));
    double* v = e.data();
    // Positions i and i + m are the same observation of the two cohorts.
    for (int32_t i = 0; i < m; ++i)
      if (c_.GetRandomIndex(1, 2) == 2) std::swap(v[i], v[i + m]);
  } catch (KnException& ex) {
    ex.AddCallpath("Shuffle2()", "knCalc");
    throw;
  } catch (const std::exception& ex) {
    KnGenerateException(ex.what(), "knCalculator::Shuffle2()");
  }
}
