// knCalculator: the single-cohort model selection: every number of
// trendknots fitted and tabled, the final model chosen (information
// criterion, sequential permutation test or data-dependent rule, with the
// MADWD condition and the exact-fit rule), then the intervals.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorCompRatio.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorIntervals.h"
#include "engine/calculator/knCalculatorJump.h"
#include "engine/calculator/knFitSettings.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/TrendKNActionData.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/ExcludedDataPointValue.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"
#include "stats/MTRandomState.h"

namespace {

// Takes one cohort from raw observations to a chosen number of trendknots. SelMod prepares the
// weights, the shifted x, the grid and X'WX in calculator members, then fits each k from minK to
// maxK and appends one table per k to the results record. The tables stay in order of k, so a
// model is found at index k - minK. SelectFinalModel reads those tables and, for permutation
// tests, calls back into SelMod through two step functions to permute and refit. It must follow
// the fitting loop, and the optional interval and comparability passes come after it.
constexpr const char* kClass = "knCalculator";

// knTable BIC types.
constexpr int32_t kBIC = 0, kBIC3 = 1, kWBIC = 2, kModifiedBIC = 3;

// The cancel query of the grid searches: the cohort tracker's reference to
// the run's cancel flag (and its parent's answer).
class TrackerCancel : public KnNullProgress {
 public:
  // The tracker is borrowed, not owned, and may be null; a run without a tracker is then never
  // reported as cancelled.
  explicit TrackerCancel(knBackgroundProgressTrackerWithBar* p) : tracker_(p) {}
  bool GetIsCancelled() override {
    return tracker_ != nullptr && (tracker_->IsCancelRequested() || tracker_->GetIsCancelled());
  }

 private:
  knBackgroundProgressTrackerWithBar* tracker_;
};

// The same test as TrackerCancel for code that holds the bare tracker pointer; a null tracker
// counts as no cancel.
bool CancelPending(knBackgroundProgressTrackerWithBar* p) {
  return p != nullptr && (p->IsCancelRequested() || p->GetIsCancelled());
}

// A text read as a decimal number from its leading characters; 0 when it
// does not begin with one (the numeric locale is always "C").
double LeadingNumber(const KnString& s) { return std::strtod(s.GetCString(), nullptr); }

// The session's excluded-point records of the analysis (none when the
// session holds no group for it).
KnVector<ExcludedDataPointValue> ExcludedRecords(const knSession& s, const knFitSettings& f, int32_t a) {
  const int32_t c = f.CohortOfAnalysis(a);
  const KnVector<KnVector<ExcludedDataPointValue>> all = s.GetEntireExcludedDataPointValueVector();
  // A cohort index that is negative or past the last group gives an empty list, so the caller
  // takes nothing off its observation count and adds no graph points.
  if (c < 0 || static_cast<uint32_t>(c) >= all.GetNumElements()) return {};
  return all.GetElement(static_cast<uint32_t>(c));
}

// The model engine's DeltaBIC rule on the two candidates (x one group,
// unshifted; S the square-root weight matrix).
knCalculator::DeltaBICDecision EngineDeltaBICRule(const kn::ColumnVector& x, const kn::Matrix& S,
                                                  const kn::ColumnVector& bBIC, const kn::ColumnVector& bBIC3,
                                                  const kn::ColumnVector& tBIC, const kn::ColumnVector& tBIC3,
                                                  int16_t kBICc, int16_t kBIC3c, double dCMSE) {
  // The engine expects x split by group, so the single cohort is wrapped as an array of one.
  OneDimensionArray<kn::ColumnVector> xs(1);
  xs[0] = x;
  double dMean = 0.0, dA = 0.0, dB = 0.0, dLow = 0.0, dHigh = 0.0;
  int32_t lChosen = 0;
  bool bChoseA = false;
  BestKNRegModel::find_BestKNRegModelByDeltaBIC(dMean, lChosen, xs, S, bBIC, bBIC3, tBIC, tBIC3, kBICc, kBIC3c,
                                                dCMSE, bChoseA, dA, dB, dLow, dHigh);
  knCalculator::DeltaBICDecision d;
  d.wChosen = static_cast<int16_t>(lChosen);
  d.bBICChosen = bChoseA;
  d.dMeanDelta = dMean;
  d.dBICDelta = dA;
  d.dBIC3Delta = dB;
  // The engine's last two outputs are carried as the threshold and the D value in that order,
  // whatever their local names suggest.
  d.dThreshold = dLow;
  d.dDValue = dHigh;
  return d;
}

// Coefficients (intercept and slope of segment 1, then the c slope
// differences) and trendknots of a model with c trendknots.
void CandidateVectors(const knTable& t, int16_t c, kn::ColumnVector& b, kn::ColumnVector& tau) {
  // Vectors count from 1 and the table's getters from 0, hence the i - 1 below. For c = 2, b is
  // (intercept, first slope, first difference, second difference) and tau holds two places; for c
  // = 0, tau is empty and the loop does not run.
  b.ReSize(c + 2);
  tau.ReSize(c);
  b(1) = t.GetLineSegment(0).GetIntercept().GetBHat();
  b(2) = t.GetLineSegment(0).GetSlope().GetBHat();
  for (int32_t i = 1; i <= c; ++i) {
    b(i + 2) = t.GetSlopeDiff(static_cast<uint32_t>(i - 1)).GetBHat();
    tau(i) = t.GetTrendknot(static_cast<uint32_t>(i - 1)).GetValue();
  }
}

}  // namespace

// Turns the session's method code into the rule, the BIC type to minimise and whether the weight
// must be computed. Both the fitting loop and the final selection look the code up here, so a
// change to a row affects both.
knCalculator::SelectionMethod knCalculator::SelectionMethodOf(int32_t iModelSelection) {
  struct Row {
    knSession::ModelSelTests code;
    SelectionMethod method;
  };
  // WBIC-Alt (5) is retired: its models get the weight computed, and it
  // selects by the plain BIC. The WBIC weight is the largest partial
  // R-squared (the engine's second weighted BIC).
  using E = KNSelectionMethod;
  static const Row kTable[] = {
      {knSession::SEL_PERMUTATION, {SelectionRule::kPermutationTest, kBIC, false, E::Permutation}},
      {knSession::SEL_BIC, {SelectionRule::kCriterion, kBIC, false, E::BIC}},
      {knSession::SEL_MBIC, {SelectionRule::kCriterion, kModifiedBIC, false, E::ModifiedBIC}},
      {knSession::SEL_BIC3, {SelectionRule::kCriterion, kBIC3, false, E::BIC3}},
      {knSession::SEL_DATA_DEPENDENT, {SelectionRule::kDataDependent, kBIC, false, E::DataDriven}},
      {knSession::SEL_WBIC_ALT, {SelectionRule::kCriterion, kBIC, true, E::BIC}},
      {knSession::SEL_WBIC, {SelectionRule::kCriterion, kWBIC, true, E::WeightedBIC2}},
  };
  for (const Row& r : kTable)
    if (r.code == iModelSelection) return r.method;
  // An unknown code gets no rule: the models are still fitted and tabled, but SelectFinalModel
  // sets a best fit only if one of them was exact.
  return {SelectionRule::kNone, kBIC, false, E::BIC};
}

// Settles between the BIC and BIC3 candidates by the delta rule and records the winner together
// with the figures behind it. The tables must be stored from wMinK upwards without gaps, because
// all three lookups subtract wMinK.
void knCalculator::SelectByDeltaBIC(knCalcData& data, int32_t /*iUnused*/, int16_t kBICc, int16_t kBIC3c,
                                    int16_t wMinK, int16_t wMaxK, const kn::ColumnVector& cvX, const kn::Matrix& S) {
  // The error estimate is that of the largest model, not of either candidate, so both are judged
  // against the same figure.
  const double cmse = data.GetModel(wMaxK - wMinK).GetCMSE();
  kn::ColumnVector bB, tB, b3, t3;
  CandidateVectors(data.GetModel(kBICc - wMinK), kBICc, bB, tB);
  CandidateVectors(data.GetModel(kBIC3c - wMinK), kBIC3c, b3, t3);
  // A rule installed in gfnDeltaBICRule replaces the engine's; without one the engine rule above
  // is used.
  const DeltaBICRule& rule = gfnDeltaBICRule ? gfnDeltaBICRule : DeltaBICRule(EngineDeltaBICRule);
  // Both coefficient vectors go first, then both trendknot vectors. They share one type, so a swap
  // would compile unnoticed.
  const DeltaBICDecision d = rule(cvX, S, bB, b3, tB, t3, kBICc, kBIC3c, cmse);
  data.SetBestFit(d.wChosen);
  // Stores which of the two criteria won, since the session's method code alone does not tell.
  data.SetSelectedModelSelTest(d.bBICChosen ? knSession::SEL_BIC : knSession::SEL_BIC3);
  data.SetSelectedModelBICBestKNNum(kBICc);
  data.SetSelectedModelBIC3BestKNNum(kBIC3c);
  data.SetSelectedModelBICDelta(d.dBICDelta);
  data.SetSelectedModelBIC3Delta(d.dBIC3Delta);
  data.SetSelectedModelThreshold(d.dThreshold);
  data.SetSelectedModelDValue(d.dDValue);
}

// Uses the delta rule as a switch between two criterion values of a single model: dFirst if the
// rule sides with BIC, dSecond otherwise.
double knCalculator::DeltaBICCriterion(const knTable& model, double dFirst, double dSecond,
                                       const kn::ColumnVector& cvX, const kn::Matrix& S) {
  const int16_t c = static_cast<int16_t>(model.GetNumTrendknots());
  kn::ColumnVector b, t;
  CandidateVectors(model, c, b, t);
  const DeltaBICRule& rule = gfnDeltaBICRule ? gfnDeltaBICRule : DeltaBICRule(EngineDeltaBICRule);
  // The model is passed as both candidates and the counts are given as 0, because only bBICChosen
  // is read from the answer.
  const DeltaBICDecision d = rule(cvX, S, b, b, t, t, 0, 0, model.GetCMSE());
  return d.bBICChosen ? dFirst : dSecond;
}

// Picks the best fit from tables already in data, which must cover in.wMinK to in.wMaxK without
// gaps. An exact fit overrides every rule. The steps are called only for permutation tests, so
// other methods may pass them empty, and countUnit may be empty too.
void knCalculator::SelectFinalModel(knCalcData& data, const FinalSelectionInput& in, const PermutationSteps& steps,
                                    const kn::ColumnVector& cvX, knBackgroundProgressTrackerWithBar* pTracker,
                                    const std::function<void()>& countUnit) {
  const SelectionMethod method = SelectionMethodOf(in.iModelSelection);
  const int16_t minK = in.wMinK, maxK = in.wMaxK;
  auto model = [&](int16_t k) -> knTable& { return data.GetModel(k - minK); };

  // MADWD: from k down, the first model whose adjoining segments all differ
  // by at least the minimum; minK itself is never tested.
  auto madwd = [&](int16_t k) -> int16_t {
    // Cleared before each test, so the stored rows are those of the last model tested; they are
    // empty when the search starts at minK.
    ForAllTrendKNAction::MADWDList list;
    bool passed = false;
    while (k > minK && !passed && !CancelPending(pTracker)) {
      const knTable& t = model(k);
      // Rebuilds the coefficients as intercept, first slope and slope differences. With k = 2 and
      // segment slopes 1, 3 and 2, B is (intercept, 1, 2, -1).
      kn::Matrix B(k + 2, 1);
      B(1, 1) = t.GetLineSegment(0).GetIntercept().GetBHat();
      B(2, 1) = t.GetLineSegment(0).GetSlope().GetBHat();
      for (int32_t s = 2; s <= k + 1; ++s)
        B(s + 1, 1) = t.GetLineSegment(static_cast<uint32_t>(s - 1)).GetSlope().GetBHat() -
                      t.GetLineSegment(static_cast<uint32_t>(s - 2)).GetSlope().GetBHat();
      kn::ColumnVector pass;
      list.clear();
      passed = ForAllTrendKNAction::ComputeMADWDValues(B, pass, in.dMinPPD, &list);
      // Each tested model keeps its own verdict; models the walk never reaches are not marked.
      model(k).SetPassedMADWD(passed);
      if (!passed) --k;
    }
    knCalcData::DoubleRows rows;
    for (const std::vector<double>& r : list) {
      KnVector<double> row;
      for (double v : r) row.AddElement(v);
      rows.AddElement(row);
    }
    // Recorded even when no model was tested, so the results show that the condition was in force.
    data.SetMADWD(true);
    data.SetMADWDValue(in.dMinPPD);
    data.SetMADWDResults(rows);
    // Without a pass, whether all tested models failed or a cancel ended the walk, the answer is
    // minK.
    return passed ? k : minK;
  };

  // Under the data-dependent rule candidateBIC ends as the k with the smallest BIC and candidate
  // as the one with the smallest BIC3. Under a single criterion the two are made equal after the
  // loop.
  int16_t candidate = minK, candidateBIC = minK;
  if (method.eRule == SelectionRule::kCriterion || method.eRule == SelectionRule::kDataDependent) {
    // Ties keep the smaller k (a later model must be strictly smaller).
    double best = 0.0, best3 = 0.0;
    for (int16_t k = minK; k <= maxK; ++k) {
      if (CancelPending(pTracker)) break;
      const double v = model(k).GetBICValue(method.iCriterion);
      // The k == minK test seeds the minimum, so the initial 0.0 is never compared with a real
      // value, which may be negative. Values 2.0, 1.5, 1.5 for k = 0, 1, 2 choose k = 1.
      if (k == minK || v < best) {
        best = v;
        candidateBIC = k;
      }
      if (method.eRule == SelectionRule::kDataDependent) {
        const double v3 = model(k).GetBICValue(kBIC3);
        if (k == minK || v3 < best3) {
          best3 = v3;
          candidate = k;
        }
      }
    }
    if (method.eRule == SelectionRule::kCriterion) candidate = candidateBIC;
    if (in.bMADWD) {
      candidate = madwd(candidate);
      candidateBIC = candidate;
    }
  }

  // Placed after the criterion block, so the MADWD results of those methods are still recorded
  // although the exact fit decides. A permutation run returns here before any test is made.
  if (in.wFirstExactFit >= 0) {
    data.SetBestFit(in.wFirstExactFit);
    return;
  }
  switch (method.eRule) {
    case SelectionRule::kCriterion:
      data.SetBestFit(candidate);
      return;
    case SelectionRule::kDataDependent:
      // The BIC candidate goes before the BIC3 one. gmSqrtW must already hold this cohort's
      // square-root weights, which the caller sets before fitting.
      SelectByDeltaBIC(data, 0, candidateBIC, candidate, minK, maxK, cvX, gmSqrtW);
      return;
    case SelectionRule::kNone:
      return;
    case SelectionRule::kPermutationTest:
      break;
  }

  // Sequential permutation test: (minK, maxK), then the null gains a
  // trendknot on rejection and the alternative loses one otherwise.
  const int32_t P = in.lNumDataSets;
  gpMTState->SetSeed(static_cast<uint32_t>(in.iPermSeed));  // negative seeds modulo 2^32
  int16_t k0 = minK, k1 = maxK;
  // At least one element, so that a P below 1 still gives a valid vector; the loop below does not
  // run in that case.
  kn::ColumnVector cvNull(P < 1 ? 1 : P), cvAlt(P < 1 ? 1 : P);
  // Each of the two fits of a test counts as one progress unit, and a cancel is shown to the user
  // as soon as the fit returns.
  auto step = [&]() {
    if (countUnit) countUnit();
    if (CancelPending(pTracker) && pTracker != nullptr) pTracker->SetProcessText("Cancelling...");
  };
  // Each test closes the gap between k0 and k1 by one, so a full run takes maxK - minK tests. From
  // (0, 3), a rejection leads to (1, 3), an acceptance to (1, 2), and a further rejection gives k0
  // = 2, where it stops. P of 1, as after an exact fit, means no test at all.
  while (k0 < k1 && P > 1 && !CancelPending(pTracker)) {
    // Permuting comes before both fits, because the null and the alternative have to be fitted to
    // the same permuted data sets.
    steps.permute(k0);
    if (!CancelPending(pTracker)) steps.fit(k0, cvNull);
    step();
    if (!CancelPending(pTracker)) steps.fit(k1, cvAlt);
    step();
    // A cancelled fit may leave its sums incomplete, so the test is dropped without being recorded
    // or moving k0 or k1.
    if (CancelPending(pTracker)) break;
    // The level is divided by the distance from the null to maxK, not to k1, so it changes only on
    // a rejection. With alpha 0.05 and maxK 3 it is 0.0167 for k0 = 0, 0.025 for k0 = 1 and 0.05
    // for k0 = 2.
    const double level = in.dAlpha / static_cast<double>(maxK - k0);
    knFTest test(k0, k1);
    const double p = FTest(k0, k1, level, P, cvNull, cvAlt, test);
    data.AddFTest(test);
    // A p-value equal to the level counts as a rejection.
    if (level >= p)
      ++k0;
    else
      --k1;
  }
  // After a cancel this is the null reached so far, not a settled answer.
  candidate = k0;
  if (in.bMADWD) candidate = madwd(k0);
  data.SetBestFit(candidate);
}

// Runs the whole selection for one cohort and leaves its outcome in pData. The calculator must
// already hold the cohort's x, y, weights and standard errors. x in gpmX is shifted in place and
// not shifted back here, so later readers must add glXRescale to get original values.
void knCalculator::SelMod(knCalcData* pData, knBackgroundProgressTrackerWithBar* pTracker, int32_t iAnalysis,
                          int32_t lCohortNumber, knCalcDataHandler* pHolder) {
  knCalculatorGuard("SelMod()", "knCalculator::SelMod()", [&] {
    BorrowedVarCovar varCovar(gpmVarCovar);
    // The handler below only clears the tracker's started flag and rethrows, so a failed cohort
    // does not stay marked as running.
    try {
      if (pData == nullptr) KnException::Generate("No results record for the cohort.", kClass);
      if (!gpmX || !gpmY || !gpcvWgt || !gpmSE || gwNObs < 1)
        KnException::Generate("The cohort's data have not been handed to the calculator.", kClass);
      knCalcData& data = *pData;
      if (pTracker != nullptr) pTracker->SetStarted(true);
      if (data.GetHasVarCovar()) gpmVarCovar = data.GetWeightMatrix();
      // The column of X that holds the x values; the group arrays and the X0 call below read it.
      gwMBeta = 2;

      const knSession& s = Session();
      const knFitSettings f = Settings();
      const SelectionMethod method = SelectionMethodOf(f.iModelSelection);
      const bool jumpRun = data.IsCohortJumpRun();
      const bool crRun = data.IsCohortComparabilityRun();

      int32_t n = GetNumObsForAnalysis(&s, iAnalysis);
      const KnVector<ExcludedDataPointValue> excluded =
          f.bHasExcludedPoints ? ExcludedRecords(s, f, iAnalysis) : KnVector<ExcludedDataPointValue>();
      // Only the limit on trendknots uses this reduced count: 12 observations with 2 excluded are
      // limited as 10. The matrices are sized by gwNObs instead.
      n -= static_cast<int32_t>(excluded.GetNumElements());
      const int16_t minK = f.wMinK;
      const int16_t maxK = f.MaxKnotsFor(n);
      if (maxK < minK)
        KnException::Generatef("The largest number of trendknots (%d) is below the smallest (%d).", kClass,
                               static_cast<int>(maxK), static_cast<int>(minK));
      if (maxK > kMaxGridSearchTrendknots)
        KnException::Generatef("The grid search places at most %d trendknots; %d were asked for.", kClass,
                               static_cast<int>(kMaxGridSearchTrendknots), static_cast<int>(maxK));

      // Not constant: an exact fit lowers it to 1 further down, and the permute and fit steps see
      // the lowered value because they capture it by reference.
      int32_t P = f.lNumDataSets;
      const int32_t nObs = gwNObs;
      kn::ColumnVector pcvKNs, pcvParam, pcvSSMin(P);
      kn::Matrix pmSSGrd, pmPred(maxK + 1, nObs), pmResid(maxK + 1, nObs);

      // phi has to be known before WLSWgt builds the weights. Error model 1 estimates it at maxK,
      // 0 leaves it at zero, and any other model takes it from the settings; acType records which
      // for the tables.
      double phi = 0.0;
      int32_t acType = 0;
      if (f.iErrorModel == 1) {
        phi = CaculateAutoParamPhi(maxK);
        acType = 1;
      } else if (f.iErrorModel != 0) {
        phi = f.dPhi;
        acType = 2;
      }
      kn::Matrix S, T;
      WLSWgt(S, T, phi);
      // Kept in a member because the delta rule reads it after the models are fitted.
      gmSqrtW = S;
      gmVarT = kn::Matrix(kn::EigenRowMatrix(T.eigen().transpose() * T.eigen()));

      // x shift by the whole part of the smallest x.
      kn::Matrix& X = *gpmX;
      double xmin = X(1, 2);
      for (int32_t i = 2; i <= X.Nrows(); ++i)
        if (X(i, 2) < xmin) xmin = X(i, 2);
      // Years 1975 to 2000 become 0 to 25, which keeps their squares in X'WX small. Truncation
      // goes towards zero, so a smallest x of 1975.5 becomes 0.5, while -3.7 becomes -0.7.
      const int32_t lXRescale = static_cast<int32_t>(std::trunc(xmin));
      glXRescale = lXRescale;
      // Must come before the grid, X0 and X'WX are built, since they all have to be on the shifted
      // scale.
      for (int32_t i = 1; i <= X.Nrows(); ++i) X(i, 2) = X(i, 2) - lXRescale;
      // The jump point moves with x; left on the original scale it would fall in the wrong place
      // among the observations.
      gdJumpPoint = f.dJumpLocation - lXRescale;

      const int16_t G = FindGridPoints(f.wMinObsEnd, f.lMinObsBetween, f.wGridPointsBetween);
      {
        TrendKNActionOptions options;
        options.lIndicatorModelType = 0;
        options.lJumpModel = jumpRun ? 1 : 0;
        options.dJumpPoint = gdJumpPoint;
        OneDimensionArray<kn::ColumnVector> xs(1), ys(1);
        xs[0].ReSize(nObs);
        ys[0].ReSize(nObs);
        for (int32_t i = 1; i <= nObs; ++i) {
          xs[0](i) = X(i, gwMBeta);
          ys[0](i) = (*gpmY)(i, 1);
        }
        kn::ColumnVector grid(G), allX, allY;
        // Copies just the G points in use out of the grid member.
        for (int32_t g = 1; g <= G; ++g) grid(g) = (*gpcvGrid)(g);
        kn::Matrix X0;
        ForAllTrendKNAction::calculateX0AllXAllY(gwMBeta, xs, ys, options, grid, X0, allX, allY);
        *gpmX0 = std::move(X0);
      }
      PreCalcXWX();

      // Progress: T units (d + 1 fits, 2d permutation fits, the intervals);
      // after unit u the bar shows trunc(100 u / (1.1 T)).
      const int32_t d = maxK - minK;
      // For minK 0 and maxK 3 a permutation run counts 4 fits and 6 permutation fits, so T is 10
      // and the divisor 11. The tenth unit then shows 90, and 100 appears only when everything is
      // done.
      int32_t total = method.eRule == SelectionRule::kPermutationTest ? 3 * d + 1 : d + 1;
      if (f.EmpiricalQuantileIntervals()) total += f.bEmpQFinalModelOnly ? 1 : d + 1;
      if (total <= 0) total = 1;
      const double progressTotal = 1.1 * total;
      int32_t units = 0;
      auto countUnit = [&] {
        ++units;
        if (pTracker == nullptr) return;
        const double pos = std::trunc(100.0 * units / progressTotal);
        pTracker->SetPosition(pos > 100.0 ? 100 : static_cast<int32_t>(pos));
      };
      TrackerCancel cancel(pTracker);

      // The table's method word (a code without one reads as parametric).
      const char* word = knTable::CIMethodWord(f.iCIMethod);
      const KnString methodName(word != nullptr ? word : "UncorrelatedVariance");
      TrendKNActionData fitData;
      fitData.capstrGroupID = OneDimensionArray<KnString>(1);
      fitData.capcvX = OneDimensionArray<kn::ColumnVector>(1);
      fitData.capcvY = OneDimensionArray<kn::ColumnVector>(1);
      fitData.capcvX[0].ReSize(nObs);
      fitData.capcvY[0].ReSize(nObs);
      for (int32_t i = 1; i <= nObs; ++i) {
        // The tables carry x on its original scale, so the shift is added back.
        fitData.capcvX[0](i) = X(i, 2) + lXRescale;
        fitData.capcvY[0](i) = (*gpmY)(i, 1);
      }
      fitData.smV = kn::SymmetricMatrix::FromLower(gmVarT);

      // Writes zeros unless the model is logarithmic and all seven values are present; the length
      // check also keeps v from reading past the end.
      auto setCR = [&](knTable& t) {
        const bool use = f.bLogModel && gcvCompRatioInfo.Nrows() >= 7;
        auto v = [&](int32_t i) { return use ? gcvCompRatioInfo(i) : 0.0; };
        t.SetComparabilityRatio(v(1));
        t.SetComparabilitySE(v(2));
        t.SetComparabilityStat(v(3));
        t.SetComparabilityPValue(v(4));
        t.SetComparabilityLowerCI(v(5));
        t.SetComparabilityUpperCI(v(6));
        t.SetComparabilityIsSig(v(7));
      };

      const knCalculatorCompRatio compRatio(*this);
      knCalculatorJump jump(*this);
      int16_t firstExact = -1;
      // The loop itself does not stop on a cancel, which the searches receive through their
      // progress argument. Each k therefore gets its table, and index k - minK stays valid for the
      // selection.
      for (int16_t k = minK; k <= maxK; ++k) {
        if (jumpRun)
          jump.GridSearch_WithJumpModel(1, k, pcvKNs, pcvParam, pcvSSMin, G, pmSSGrd, 1, &cancel);
        else
          GridSearch(1, k, pcvKNs, pcvParam, pcvSSMin, G, pmSSGrd, &cancel);
        knTable table;
        table.SetAutocorr(phi, acType);
        table.SetAAPCMethodName(methodName);
        table.GetFitData() = fitData;
        table.GetModelWord(0) = f.iComparisonType == 1 ? "Identical" : "Parallel";
        table.GetModelWord(1) = "Log";
        table.GetModelWord(2) = "GridSearch";
        table.SetGridCounts(f.wMinObsEnd, f.lMinObsBetween, f.wGridPointsBetween);
        table.SetNumResamples(P);
        Table(false, k, pcvKNs, pcvSSMin, pcvParam, G, pmSSGrd, table, f.iModelSelection, lXRescale);
        // Tested before jumpRun: a cohort flagged as both is searched with the jump model but
        // tabled as a comparability run.
        if (crRun) {
          compRatio.Calculate_Resids_Comp_Ratio(k, S, pcvParam, pcvKNs, pmPred, pmResid, table);
          // Must precede setCR, which copies gcvCompRatioInfo into the table.
          compRatio.Calculate_Comparability_Ratio_CI(gcvCompRatioInfo, f.dComparabilityRatio, f.dCRVariance,
                                                     f.dJumpCRSigLevel);
          setCR(table);
        } else if (jumpRun) {
          // Read before the residual step, while j below reads the member after it, so the table
          // receives the values as that step leaves them.
          const double jv = gcvJumpInfo.Nrows() >= 1 ? gcvJumpInfo(1) : 0.0;
          jump.Resids_JumpModel_Final(k, lXRescale, S, pcvParam, pcvKNs, pmPred, pmResid, table, gdJumpPoint, jv);
          auto j = [&](int32_t i) { return gcvJumpInfo.Nrows() >= i ? gcvJumpInfo(i) : 0.0; };
          table.SetJumpLocation(gdJumpPoint);
          table.SetJumpValue(j(1));
          table.SetJumpSE(j(2));
          table.SetJumpStat(j(3));
          table.SetJumpPValue(j(4));
          table.SetJumpLowerCI(j(5));
          table.SetJumpUpperCI(j(6));
          table.SetJumpIsSig(j(7));
          setCR(table);
        } else {
          Resids(k, lXRescale, S, pcvParam, pcvKNs, pmPred, pmResid, table);
        }
        // Has to come before AddModel, because it works on the local table that is about to be
        // stored.
        if (method.bWeightedBIC) CalculateWeightedBICR2(f.iModelSelection, table, k, false, pcvSSMin(1));
        data.SetPHI(phi);
        data.AddModel(table);
        // Larger models are still fitted and tabled after an exact fit, but only the first, and so
        // the smallest, exact k is remembered.
        if (pcvSSMin(1) == 0.0) {
          // An exact fit: no permutation test from here on.
          P = 1;
          if (firstExact < 0) firstExact = k;
        }
        countUnit();
      }

      FinalSelectionInput in;
      in.iModelSelection = f.iModelSelection;
      in.wMinK = minK;
      in.wMaxK = maxK;
      in.bMADWD = f.bMADWD;
      in.dMinPPD = f.dMinPPD;
      in.wFirstExactFit = firstExact;
      in.lNumDataSets = P;
      in.dAlpha = f.dAlpha;
      in.iPermSeed = f.iPermSeed;
      in.bJumpRun = jumpRun;
      PermutationSteps steps;
      // Permutes from the predictions and residuals the fitting loop left behind, so every k that
      // can become the null must have been fitted first.
      steps.permute = [&](int16_t k0) { Permute(k0, T, pmPred, pmResid, P); };
      // These fits overwrite the shared trendknot and parameter vectors, which is harmless to the
      // results because the observed-data tables are already stored. The jump search serves
      // ordinary cohorts as well, with its flag at 0.
      steps.fit = [&](int16_t k, kn::ColumnVector& sse) {
        jump.GridSearch_WithJumpModel(P, k, pcvKNs, pcvParam, sse, G, pmSSGrd, jumpRun ? 1 : 0, &cancel);
      };
      kn::ColumnVector xUnshifted(nObs);
      // The delta rule takes x on the original scale, like the trendknots in the tables.
      for (int32_t i = 1; i <= nObs; ++i) xUnshifted(i) = X(i, 2) + lXRescale;
      SelectFinalModel(data, in, steps, xUnshifted, pTracker, countUnit);

      // Follows the selection, since the intervals may be wanted for the final model only. The
      // divisor is handed on so the bar continues on the same scale.
      if (f.EmpiricalQuantileIntervals() && !CancelPending(pTracker))
        knCalculatorIntervals(*this).Compute_APC_AAPC_CIs(data, pTracker, lCohortNumber, f.bEmpQFinalModelOnly,
                                                          progressTotal);
      // A second pass over the stored tables, made once the final model and any intervals are
      // settled; a cancel leaves the remaining tables as they are.
      if (crRun)
        for (int16_t k = minK; k <= maxK && !CancelPending(pTracker); ++k)
          compRatio.Calculate_Comp_Ratio(k, lXRescale, pmPred, data.GetModel(k - minK), gdJumpPoint);

      if (pTracker != nullptr) pTracker->SetPosition(100);
      if (pHolder != nullptr) pHolder->AddCalcData(pData);
      // The excluded points took no part in the fits and are added for the graph alone.
      for (const ExcludedDataPointValue& e : excluded) {
        if (e.xValue == "invalid") continue;
        data.InsertGraphPoint(f.bLogModel, LeadingNumber(e.xValue), LeadingNumber(e.yValue),
                              LeadingNumber(e.thirdValue));
      }
      if (pTracker != nullptr) pTracker->SetStarted(false);
    } catch (...) {
      if (pTracker != nullptr) pTracker->SetStarted(false);
      throw;
    }
  });
}
