// Comparability tests of the fitting action: can G groups observed at the
// same x share one model with k trendknots (identical, or parallel with an
// intercept per group), against one k-trendknot model per group? The
// statistic is
//   F = ((L_0 - S) / df1) / (S / df2),  S = L_1 + ... + L_G,
// with L_0 the weighted SSE of the shared model and L_g that of group g's
// own model; its null distribution comes from data sets made of the shared
// model's fitted values plus its whitened residuals exchanged among the
// groups position by position.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "engine/actions/ComparabilityTestResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

using tk_action_detail::QuadraticForm;
using tk_action_detail::RunAction;
using tk_action_detail::ToKnArray;

namespace {

// One model of the test: the pooled groups (slot 0) or one group alone.
struct Slot {
  OneDimensionArray<kn::ColumnVector> x, y;
  int32_t offset = 0;  // rows before the slot's first observation
  int32_t rows = 0;
  int32_t p = 0;       // fixed design columns
  kn::Matrix W, sqrtW, sqrtV, V;
  GridPoints grid;
  kn::Matrix X0, A, H, B;
  OneDimensionArray<kn::ColumnVector> responses;
  OneDimensionArray<double> q;
  std::vector<double> sse;
};

// The test for all groups of the action; bDump writes the diagnostic lines.
void comparabilityTest(ForAllTrendKNAction& act, ClassesRandomFuns::RandomZeroToOne* pRandom, int32_t lK,
                       ComparabilityTestResults* pResults, const kn::ColumnVector& errorsY0,
                       const kn::ColumnVector& predY0, const char* source, bool bDump) {
  const TrendKNActionOptions& opt = act.actionOptions;
  const int32_t G = act.actionData.capcvX.Size.Dimension1;
  const int32_t P = opt.lNumPerm;
  const int32_t ac = opt.lIndicatorAutoCorr;
  if (P < 1) KnException::Generatef("The number of permutations %d is below 1.", source, static_cast<int>(P));
  if (pResults == nullptr) KnException::Generate("No result record for the comparability test.", source);
  const OneDimensionArray<kn::ColumnVector> xs = ToKnArray(act.actionData.capcvX);
  const OneDimensionArray<kn::ColumnVector> ys = ToKnArray(act.actionData.capcvY);
  int32_t N0 = 0;
  for (int32_t g = 0; g < G; ++g) N0 += xs[g].Nrows();
  if (errorsY0.Nrows() != N0 || predY0.Nrows() != N0)
    KnException::Generatef("The shared model's residuals (%d) and fitted values (%d) do not have the %d rows of the "
                           "data.",
                           source, static_cast<int>(errorsY0.Nrows()), static_cast<int>(predY0.Nrows()),
                           static_cast<int>(N0));
  for (int32_t g = 1; g < G; ++g)
    if (xs[g].Nrows() != xs[0].Nrows())
      KnException::Generatef("Group %d has %d observations and group 1 has %d: the groups must be of equal length.",
                             source, static_cast<int>(g + 1), static_cast<int>(xs[g].Nrows()),
                             static_cast<int>(xs[0].Nrows()));

  // Slot 0 pools the groups; slot g is group g alone.
  std::vector<Slot> slots(static_cast<size_t>(G + 1));
  const kn::Matrix Vall = act.actionData.smV.ToMatrix();
  int32_t offset = 0;
  for (int32_t s = 0; s <= G; ++s) {
    Slot& sl = slots[static_cast<size_t>(s)];
    if (s == 0) {
      sl.x = xs;
      sl.y = ys;
      sl.rows = N0;
    } else {
      sl.x = OneDimensionArray<kn::ColumnVector>(1);
      sl.y = OneDimensionArray<kn::ColumnVector>(1);
      sl.x[0] = xs[s - 1];
      sl.y[0] = ys[s - 1];
      sl.offset = offset;
      sl.rows = xs[s - 1].Nrows();
      offset += sl.rows;
    }
    const int32_t groups = sl.x.Size.Dimension1;
    kn::ColumnVector d(sl.rows);
    for (int32_t i = 1; i <= sl.rows; ++i) d(i) = Vall(sl.offset + i, sl.offset + i);
    ForAllTrendKNAction::getSqrtWSqrtVW(sl.sqrtW, sl.sqrtV, sl.W, sl.V, d, 0.0, ac);
    sl.grid.capcvX = sl.x;
    sl.grid.cTrendKNActionOptions = opt;
    sl.grid.prepare_GridPoints();
    sl.p = opt.lIndicatorModelType == 1 ? 2 : groups + 1;
    kn::ColumnVector allX, allY;
    ForAllTrendKNAction::calculateX0AllXAllY(sl.p, sl.x, sl.y, act.actionOptions, sl.grid.cvGrid, sl.X0, allX, allY);
    sl.rows = sl.X0.Nrows();
    sl.A = act.SpecialMatrixMultiplication(sl.X0.t(), sl.W, ac);
    sl.H = sl.A * sl.X0;
    sl.responses = OneDimensionArray<kn::ColumnVector>(P);
    sl.q = OneDimensionArray<double>(P);
    sl.responses[0] = allY;
    sl.q[0] = QuadraticForm(allY, sl.W, ac == 0);
    sl.B.ReSize(sl.X0.Ncols(), P);
    const kn::Matrix c = sl.A * allY;
    for (int32_t r = 1; r <= c.Nrows(); ++r) sl.B(r, 1) = c(r, 1);
  }

  // Whitened residuals of the shared model, permuted in place step by step.
  const Slot& pooled = slots[0];
  kn::ColumnVector sw = act.SpecialMatrixMultiplication(errorsY0.t(), pooled.sqrtW.t(), ac).t();
  const kn::ColumnVector swOriginal = sw;
  const kn::Matrix sqrtVt = pooled.sqrtV.t();
  for (int32_t i = 1; i <= P - 1; ++i) {
    ForAllTrendKNAction::ShuffleComparabilityTest(pRandom, sw, G);
    const kn::ColumnVector ystar = predY0 + kn::ColumnVector(act.SpecialMatrixMultiplication(sw.t(), sqrtVt, ac).t());
    for (int32_t s = 0; s <= G; ++s) {
      Slot& sl = slots[static_cast<size_t>(s)];
      kn::ColumnVector y(sl.rows);
      for (int32_t r = 1; r <= sl.rows; ++r) y(r) = ystar(sl.offset + r);
      sl.q[i] = QuadraticForm(y, sl.W, ac == 0);
      const kn::Matrix c = sl.A * y;
      for (int32_t r = 1; r <= c.Nrows(); ++r) sl.B(r, i + 1) = c(r, 1);
      sl.responses[i] = y;
    }
  }

  // Every data set of a slot in one search.
  KnNullProgress noProgress;
  for (int32_t s = 0; s <= G; ++s) {
    Slot& sl = slots[static_cast<size_t>(s)];
    OneDimensionArray<BasicTrendKNResults> fits;
    act.findTheBestTau(sl.x, sl.responses, sl.grid, opt, lK, sl.p, sl.H, sl.X0, sl.B, sl.q, fits, sl.W, &noProgress);
    sl.sse.resize(static_cast<size_t>(P));
    for (int32_t j = 0; j < P; ++j) sl.sse[static_cast<size_t>(j)] = fits[j].dRSS;
  }

  // Degrees of freedom: (2k + 2)(G - 1) for the identical model, one fewer
  // per extra group for the parallel one; N - (2k + 2) G.
  const int32_t df1 = opt.lIndicatorModelType == 1 ? (2 * lK + 2) * (G - 1) : (2 * lK + 1) * (G - 1);
  int32_t nSingles = 0;
  for (int32_t s = 1; s <= G; ++s) nSingles += slots[static_cast<size_t>(s)].rows;
  const int32_t df2 = nSingles - (2 * lK + 2) * G;
  pResults->lK = lK;
  pResults->lNumeratorDF = df1;
  pResults->lDenominatorDF = df2;
  pResults->lNumAllPerm = P;
  pResults->dAlpha = opt.dAlpha;

  std::vector<double> F(static_cast<size_t>(P), 0.0);
  double S0 = 0.0;
  for (int32_t j = 0; j < P; ++j) {
    double S = 0.0;
    for (int32_t s = 1; s <= G; ++s) S += slots[static_cast<size_t>(s)].sse[static_cast<size_t>(j)];
    if (j == 0) S0 = S;
    if (S > 0.0) F[static_cast<size_t>(j)] = ((pooled.sse[static_cast<size_t>(j)] - S) / df1) / (S / df2);
  }

  if (bDump && KnDebugSinkEnabled()) {
    std::ostringstream os;
    os.precision(10);
    os << "doComparabilityTest: lK = " << lK << ", lNumPerm = " << P << "\n";
    for (int32_t s = 0; s <= G; ++s) {
      const Slot& sl = slots[static_cast<size_t>(s)];
      os << "slot " << s << " dRSS:";
      for (int32_t j = 0; j < P; ++j) os << " " << sl.sse[static_cast<size_t>(j)];
      os << "\nslot " << s << " first values:";
      for (int32_t j = 0; j < P && j < 30; ++j) os << " " << sl.responses[j](1);
      os << "\n";
    }
    os << "cvOriginalSqrtWErrors:";
    for (int32_t i = 1; i <= swOriginal.Nrows(); ++i) os << " " << swOriginal(i);
    os << "\ncvPreditYOfY0:";
    for (int32_t i = 1; i <= predY0.Nrows(); ++i) os << " " << predY0(i);
    os << "\n";
    KnDebugSinkWrite(os.str());
  }

  // No statistic without positive denominator df, or when the separate fits
  // of the observed data are exact (S = 0): F would be infinite or not a
  // number and the p-value meaningless. The record says so, and its
  // statistic, p-values and rejection keep their defaults.
  if (df1 <= 0 || df2 <= 0 || !(S0 > 0.0)) {
    pResults->bComputable = false;
    return;
  }
  pResults->dF = F[0];
  pResults->dPFromDistrib = getFUpperTailProb(F[0], df1, df2);
  int32_t count = 0;
  for (int32_t j = 0; j < P; ++j)
    if (F[static_cast<size_t>(j)] >= F[0]) ++count;
  pResults->dPValue = static_cast<double>(count) / P;
  pResults->bRejected = pResults->dPValue <= pResults->dAlpha;
  pResults->bComputable = true;
}

}  // namespace

void ForAllTrendKNAction::ShuffleComparabilityTest(ClassesRandomFuns::RandomZeroToOne* pRandom, kn::ColumnVector& cv,
                                                   int32_t lNumGroups) {
  RunAction("ShuffleComparabilityTest", [&] {
    const int32_t G = lNumGroups;
    const int32_t n = cv.Nrows();
    if (G < 1 || n % G != 0)
      KnException::Generatef("A vector of %d values cannot be read as %d groups of equal length.",
                             "ForAllTrendKNAction::ShuffleComparabilityTest()", static_cast<int>(n),
                             static_cast<int>(G));
    const int32_t m = n / G;
    kn::ColumnVector t(G);
    for (int32_t i = 1; i <= m; ++i) {
      for (int32_t g = 0; g < G; ++g) t(g + 1) = cv(i + g * m);
      Shuffle(t, pRandom);
      for (int32_t g = 0; g < G; ++g) cv(i + g * m) = t(g + 1);
    }
  });
}

void ForAllTrendKNAction::doComparabilityTest(ClassesRandomFuns::RandomZeroToOne* pRandom, int32_t lK,
                                              ComparabilityTestResults* pResults, const kn::ColumnVector& errorsY0,
                                              const kn::ColumnVector& predY0) {
  RunAction("doComparabilityTest", [&] {
    const char* source = "ForAllTrendKNAction::doComparabilityTest()";
    if (actionData.capcvX.Size.Dimension1 != 2)
      KnException::Generatef("The two-group comparability test needs two groups; the data hold %d.", source,
                             static_cast<int>(actionData.capcvX.Size.Dimension1));
    comparabilityTest(*this, pRandom, lK, pResults, errorsY0, predY0, source, bWriteDebugLog);
  });
}

void ForAllTrendKNAction::doComparabilityTestMultipleGroups(ClassesRandomFuns::RandomZeroToOne* pRandom, int32_t lK,
                                                            ComparabilityTestResults* pResults,
                                                            const kn::ColumnVector& errorsY0,
                                                            const kn::ColumnVector& predY0) {
  RunAction("doComparabilityTestMultipleGroups", [&] {
    const char* source = "ForAllTrendKNAction::doComparabilityTestMultipleGroups()";
    if (actionData.capcvX.Size.Dimension1 < 2)
      KnException::Generatef("The comparability test needs at least two groups; the data hold %d.", source,
                             static_cast<int>(actionData.capcvX.Size.Dimension1));
    comparabilityTest(*this, pRandom, lK, pResults, errorsY0, predY0, source, false);
  });
}
