// Fits of the fitting action through the base regression model, and the
// grid-search procedure of jump models that uses them.

#include <cmath>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "engine/actions/BestLocationSearchKernel.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

using tk_action_detail::FinishPermutationTest;
using tk_action_detail::MakePermutedSets;
using tk_action_detail::MarkUnplaced;
using tk_action_detail::QuadraticForm;
using tk_action_detail::RunAction;
using tk_action_detail::Stack;
using tk_action_detail::StartPermutationTest;
using tk_action_detail::TakeFit;
using tk_action_detail::ToKnArray;

namespace {

// Stands in for the SSE of a response without a returned value, and is the starting value of the
// best criterion in the procedure below.
const double kInf = std::numeric_limits<double>::infinity();

// out[i]: response i's smallest SSE with p and k; out[0]: the full fit of
// the observed response.
void unpackBaseFit(OneDimensionArray<BasicTrendKNResults>& out, const BaseKNRegModel_ModelOutput& fit, int32_t m,
                   double knSigLevel) {
  // m must be at least 1 because out[0] is filled unconditionally below; both callers return early
  // when there are no responses.
  out._allocate_Storage_To_Pointer(OneDimensionSize(m));
  for (int32_t i = 0; i < m; ++i) {
    // The SSE vector counts from 1. If m = 5 but only 3 values came back, out[3] and out[4] get
    // infinity and so can never pass for a good fit.
    out[i].dRSS = fit.cvSumSqErrors.Nrows() >= i + 1 ? fit.cvSumSqErrors(i + 1) : kInf;
    out[i].lMBETA = fit.lMBETA;
    out[i].lKNNum = fit.lKNNum;
  }
  BasicTrendKNResults& r = out[0];
  r.mProfileSSE = fit.mProfileSumSqErrors;
  // Replaces the value the loop stored for the first response with the SSE of the full fit, so
  // that it belongs to the coefficients and residuals copied around it.
  r.dRSS = fit.dSumSqErrors;
  r.cvBetaDelta = fit.cvBetaDelta;
  r.mXtWX = fit.mXWX;
  r.mXtWX2 = fit.mXWX;
  r.cvTau = fit.cvTau;
  r.capcvPredY = fit.capcvPredY;
  r.capcvErrors = fit.capcvErrors;
  r.dKNSigLevel = knSigLevel;
  r.cvJumpGammaInfo = fit.cvJumpPara;
  r.cvJumpInterceptInfo = fit.cvJumpIntercept;
  r.cvJumpCompRatio = fit.cvCompRatio;
  r.mLimitsCI = fit.mTauLimits;
  r.paramResults = fit.cKNMParameterResults;
  r.mAAPCIntervals = fit.mAAPCIntervals;
  r.mAPC = fit.mAPC;
  r.mAAPC = fit.mAAPC;
}

}  // namespace

// Runs a complete base-model fit from cross-products the caller has already formed, so they must
// all belong to the same X0 and W: A = X0'W, B = X0'W X0, C = X0'W Y and q = Y'W Y. The result for
// the first response is complete; any further responses get only their SSE, p and k.
void ForAllTrendKNAction::fit_byBaseKNRegModel(
    OneDimensionArray<BasicTrendKNResults>& out, const TrendKNActionData& data, const kn::ColumnVector& tauPredefined,
    bool useTauPredefined, const OneDimensionArray<kn::ColumnVector>& responses, const kn::Matrix& W,
    const kn::Matrix& V, const kn::Matrix& sqrtW, const kn::Matrix& sqrtV, int32_t modelType, int32_t k,
    int32_t /*unused12*/, int32_t searchMethod, int32_t jumpModel, double jumpPoint, int32_t nEnd, int32_t nBetwn,
    int32_t nMidpt, int32_t logModel, double alpha, double knSigLevel, double apcSigLevel, double aapcSigLevel,
    double clstSigLevel, bool madwd, double minPPD, const kn::Matrix& B, const kn::Matrix& X0, const kn::Matrix& C,
    const OneDimensionArray<double>& q, const kn::ColumnVector& grid, const kn::ColumnVector& gridNext,
    const kn::ColumnVector& distinctX, int32_t p, const kn::ColumnVector& allX, const kn::ColumnVector& allY,
    const kn::Matrix& A, double shift, int32_t /*unused39*/, int32_t /*unused40*/) {
  RunAction("fit_byBaseKNRegModel", [&] {
    const int32_t m = responses.Size.Dimension1;
    // With no responses the function leaves before touching out, which then keeps its earlier
    // contents.
    if (m == 0) return;
    BaseKNRegModel_ModelInfo info;
    BaseKNRegModel_FittingData& fd = info.cBaseKNRegModel_FittingData;
    fd.cvGrid = grid;
    fd.cvGridIndex = gridNext;
    fd.cvDistinctX = distinctX;
    fd.mW = W;
    fd.mV = V;
    fd.mSqrtW = sqrtW;
    fd.mSqrtV = sqrtV;
    fd.lMBETA = p;
    fd.cvAllX = allX;
    fd.cvAllY = allY;
    fd.mX0 = X0;
    fd.mX0W = A;
    fd.mX0WX0 = B;
    fd.mX0WY = C;
    // The responses and the four error matrices are set twice, here in the prepared fitting data
    // and below in the model information. A change to one place has to be made in the other as
    // well.
    fd.capcvY = responses;
    fd.capdYWY = q;
    info.cTrendKNActionData = data;
    info.cvTauPredefined = tauPredefined;
    info.bUseTauPredefined = useTauPredefined;
    info.capcvY = responses;
    info.mW = W;
    info.mV = V;
    info.mSqrtW = sqrtW;
    info.mSqrtV = sqrtV;
    // The amount the caller subtracted from x; it has to match the centring of data, grid and X0.
    info.dShiftX = shift;
    info.lIndicatorModelType = modelType;
    info.lKNNum = k;
    info.lFittingMethods = 0;
    info.lSearchMethod = searchMethod;
    info.lJumpModel = jumpModel;
    info.dJumpPoint = jumpPoint;
    info.lNEnd = nEnd;
    info.lNBetwn = nBetwn;
    info.lNMidpt = nMidpt;
    info.lIndicatorLogModel = logModel;
    info.dAlpha = alpha;
    info.dKNSigLevel = knSigLevel;
    info.dAPCSigLevel = apcSigLevel;
    info.dAAPCSigLevel = aapcSigLevel;
    info.dClstSigLevel = clstSigLevel;
    info.bMADWD = madwd;
    info.dMinPPD = minPPD;
    BaseKNRegModel model;
    BaseKNRegModel_ModelOutput fit;
    model.fit_BaseKNRegModel(fit, info, 0, "NO", nullptr);
    unpackBaseFit(out, fit, m, knSigLevel);
  });
}

// Runs only the location search for many responses at once, without building the model information
// of a full fit. The permutation tests below use it for their resampled sets and read nothing but
// dRSS from the records.
void ForAllTrendKNAction::findTheBestTau_byBaseKNRegModel(
    OneDimensionArray<BasicTrendKNResults>& out, const OneDimensionArray<kn::ColumnVector>& x,
    const OneDimensionArray<kn::ColumnVector>& responses, const kn::ColumnVector& grid,
    const kn::ColumnVector& gridNext, int32_t k, int32_t p, double knSigLevel, int32_t jumpModel, const kn::Matrix& W,
    const kn::Matrix& B, const kn::Matrix& X0, const kn::Matrix& C, const OneDimensionArray<double>& q,
    int32_t searchMethod) {
  RunAction("findTheBestTau_byBaseKNRegModel", [&] {
    const int32_t m = responses.Size.Dimension1;
    if (m == 0) return;
    BaseKNRegModel_ModelOutput fit;
    BaseKNRegModel::findTheBestTau(fit, x, responses, grid, gridNext, k, p, knSigLevel, jumpModel, W, B, X0, C, q,
                                   searchMethod, KnString("NO"), nullptr);
    unpackBaseFit(out, fit, m, knSigLevel);
  });
}

void ForAllTrendKNAction::output_intermediateRes(KnString /*logFile*/) {}

// Fits each number of trendknots by itself with the base model, then selects one by the criterion
// or by a sequence of permutation tests. The work is done on x values centred at their minimum,
// while the results are stored with the original data and jump point. The random generator is used
// only by the tests.
void ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure_jumpmodel_old(ClassesRandomFuns::RandomZeroToOne* random,
                                                                           double phi) {
  RunAction("findBestFitTrendknotsBasicProcedure_jumpmodel_old", [&] {
    // Reset; every option read goes through the working copy L.
    capResults._release_AllocatedStorage();
    capPermResults._release_AllocatedStorage();
    lSelectedKN = -1;
    TrendKNActionOptions L = actionOptions;
    const int32_t kmin = L.lMinNumKN, kmax = L.lMaxNumKN;
    const int32_t K = kmax - kmin + 1;
    const int32_t P = L.lNumPerm;
    const int32_t ac = L.lIndicatorAutoCorr;
    const bool bic = L.bBICOption;
    const char* source = "ForAllTrendKNAction::findBestFitTrendknotsBasicProcedure_jumpmodel_old()";
    // The options are checked before K and P are used to size any storage.
    tk_action_detail::CheckProcedureOptions(L, source);

    // Centring by s; the jump stays on only strictly inside the x range.
    TrendKNActionData work = actionData;
    OneDimensionArray<kn::ColumnVector> xs = ToKnArray(work.capcvX);
    OneDimensionArray<kn::ColumnVector> ys = ToKnArray(work.capcvY);
    const int32_t groups = xs.Size.Dimension1;
    const double s = findMin(xs);
    const double xmax = findMax(xs);
    // The comparison needs the jump point and both limits on the data's scale, so it must come
    // before the centring. With x from 1990 to 2010, a jump at 1990 or 2010 is switched off; one
    // at 2000 stays on and becomes 10 below.
    if (!(s < L.dJumpPoint && L.dJumpPoint < xmax)) L.lJumpModel = 0;
    for (int32_t g = 0; g < groups; ++g)
      for (int32_t i = 1; i <= xs[g].Nrows(); ++i) {
        // Both copies need the same shift: the grid, the design and the location search use xs,
        // while the full fit receives work.
        xs[g](i) -= s;
        work.capcvX[g](i) -= s;
      }
    L.dJumpPoint -= s;
    // Read only after the range check, so a jump that was switched off adds no parameter to the
    // counts further down.
    const bool jump = L.lJumpModel != 0;
    OneDimensionArray<BasicTrendKNResults> R0(K);

    GridPoints grid;
    grid.capcvX = xs;
    grid.cTrendKNActionOptions = L;
    // The grid is prepared from the centred x and the options with the centred jump point, so both
    // shifts have to be finished by now.
    grid.prepare_GridPoints();
    const int32_t nGrid = grid.cvGrid.Nrows();

    const int32_t nObs = work.smV.Nrows();
    kn::ColumnVector d(nObs);
    for (int32_t i = 1; i <= nObs; ++i) d(i) = work.smV(i, i);
    kn::Matrix sqrtW, sqrtV, W, V;
    getSqrtWSqrtVW(sqrtW, sqrtV, W, V, d, phi, ac);

    // The shared model has 2 fixed columns, an intercept and a slope. Otherwise each group has its
    // own intercept beside the common slope: 3 groups give p = 4.
    const int32_t p = L.lIndicatorModelType == 1 ? 2 : groups + 1;
    kn::Matrix X0;
    kn::ColumnVector allX, allY;
    calculateX0AllXAllY(p, xs, ys, L, grid.cvGrid, X0, allX, allY);
    const int32_t n = allX.Nrows();

    // A = X0'W is kept because it serves three times: for B, for the observed response in C and
    // for all permuted sets in the tests.
    const kn::Matrix A = SpecialMatrixMultiplication(X0.t(), W, ac);
    const kn::Matrix B = A * X0;
    // The second cross-product of the options: M2'W M2, M2 the design on the
    // unshifted scale. Carried to the results through their options copies.
    {
      const kn::Matrix M2 = L.mSpare2;
      L.mSpare1 = SpecialMatrixMultiplication(M2.t(), W, ac) * M2;
    }
    OneDimensionArray<kn::ColumnVector> Y0(1);
    Y0[0] = allY;
    OneDimensionArray<double> q0(1);
    q0[0] = QuadraticForm(allY, W, ac == 0);
    const kn::Matrix C = A * allY;

    // Numbers of trendknots without an admissible placement are never
    // selected; kTop is the largest that has one.
    int32_t kTop = kmin - 1;
    for (int32_t k = kmin; k <= kmax; ++k)
      if (k <= nGrid && BestLocationSearchKernel::CountPlacements(grid.cvGridIndex.data(), nGrid, k) > 0) kTop = k;
    if (kTop < kmin)
      KnException::Generatef("No admissible placement of %d trendknots on a grid of %d points.", source,
                             static_cast<int>(kmin), static_cast<int>(nGrid));
    const int32_t extra = jump ? 1 : 0;
    // Fitted values and residuals of each fit, indexed by k - kmin; the tests build their
    // resampled data from them. Entries above kTop stay empty and are not used, since k1 starts at
    // kTop.
    std::vector<kn::ColumnVector> F(K), E(K);
    // exact, first, best and selected carry the state of the selection from one TakeFit call to
    // the next, so the fits must go through it in order of k.
    bool exact = false, first = true;
    int32_t selected = -1;
    double best = kInf;
    auto criterion = [&](const BasicTrendKNResults& f) { return getCriterionByMethod(L.lKNBICMethod, f, n); };
    for (int32_t k = kmin; k <= kmax; ++k) {
      BasicTrendKNResults& r = R0[k - kmin];
      if (k > kTop) {
        // The record is still marked, so capResults keeps one entry per number of trendknots and
        // the index k - kmin stays valid.
        MarkUnplaced(r, k, p, phi);
        continue;
      }
      OneDimensionArray<BasicTrendKNResults> out;
      fit_byBaseKNRegModel(out, work, L.cvTauPredefined, L.bUseTauPredefined, Y0, W, V, sqrtW, sqrtV,
                           L.lIndicatorModelType, k, 0, L.lSearchMethod, L.lJumpModel, L.dJumpPoint, L.lNEnd,
                           L.lNBetwn, L.lNMidpt, L.lIndicatorLogModel, L.dAlpha, L.dKNSigLevel, L.dAPCSigLevel,
                           L.dAAPCSigLevel, L.dClstSigLevel, L.bMADWD, L.dMinPPD, B, X0, C, q0, grid.cvGrid,
                           grid.cvGridIndex, grid.cvDistinctX, p, allX, allY, A, s, 0, 0);
      r = out[0];
      // phi is set after the assignment from out[0], which would otherwise overwrite it.
      r.dPhi = phi;
      F[k - kmin] = Stack(r.capcvPredY);
      E[k - kmin] = Stack(r.capcvErrors);
      // The parameter count is p, two for each trendknot (its location and the change of slope)
      // and one for a jump: p = 2, k = 2 with a jump gives 2 + 4 + 1 = 7.
      TakeFit(r, k, p + 2 * k + extra, n, bic, criterion, exact, first, best, selected);
    }

    // The tests are skipped when the criterion has decided or an exact fit was found; selected
    // then keeps the value TakeFit gave it.
    if (!exact && !bic) {
      // The tests start with kTop - kmin + 1 candidates and each one removes a single candidate,
      // so kTop - kmin records are enough.
      capPermResults._allocate_Storage_To_Pointer(OneDimensionSize(kTop - kmin));
      int32_t k0 = kmin, k1 = kTop, t = 0;
      // The observed data count as one of the P sets, so only P - 1 are resampled; with P = 1 the
      // searches below are skipped.
      const int32_t m = P - 1;
      OneDimensionArray<kn::ColumnVector> Yp(m);
      OneDimensionArray<double> qp(m);
      kn::Matrix M(n, m);
      const kn::Matrix sqrtWt = sqrtW.t(), sqrtVt = sqrtV.t();
      std::vector<double> sse0(static_cast<size_t>(P)), sse1(static_cast<size_t>(P));
      auto mult = [&](const kn::Matrix& a, const kn::Matrix& b) -> const kn::Matrix& {
        return SpecialMatrixMultiplication(a, b, ac);
      };
      // Draws from the caller's generator itself, so the stream moves on with every test and
      // results depend on the order of the tests.
      auto shuffle = [&](kn::ColumnVector& v) { Shuffle(v, random); };
      while (k0 < k1) {
        // The level is divided by the number of steps from k0 to kTop. With dAlpha = 0.05 and kTop
        // = 3 it is 0.0167 at k0 = 0, 0.025 at k0 = 1 and 0.05 at k0 = 2; lowering k1 does not
        // change it. k0 < k1 <= kTop keeps the divisor at 1 or more.
        const double alpha = L.dAlpha / (kTop - k0);
        PermutationResults& test = capPermResults[t];
        StartPermutationTest(test, k0, k1, n, L.lIndicatorModelType, groups, extra, P, alpha);

        // The sets are built from the fit with k0 trendknots, the null hypothesis of this test,
        // and are made anew whenever the pair changes. Yp, qp and M are reused as storage.
        MakePermutedSets(F[k0 - kmin], E[k0 - kmin], sqrtWt, sqrtVt, W, ac == 0, m, mult, shuffle, Yp, qp, M);
        // Index 0 holds the observed data, whose fits are already known from the loop above;
        // resampled set i goes to index i + 1.
        sse0[0] = R0[k0 - kmin].dRSS;
        sse1[0] = R0[k1 - kmin].dRSS;
        if (m > 0) {
          // One product gives X0'W y for all sets, a column each, and serves both searches.
          const kn::Matrix Cp = A * M;
          OneDimensionArray<BasicTrendKNResults> out0, out1;
          findTheBestTau_byBaseKNRegModel(out0, xs, Yp, grid.cvGrid, grid.cvGridIndex, k0, p, L.dKNSigLevel,
                                          L.lJumpModel, W, B, X0, Cp, qp, L.lSearchMethod);
          // The larger model is fitted to the same resampled sets as the smaller one, so each
          // ratio compares two fits of identical data.
          findTheBestTau_byBaseKNRegModel(out1, xs, Yp, grid.cvGrid, grid.cvGridIndex, k1, p, L.dKNSigLevel,
                                          L.lJumpModel, W, B, X0, Cp, qp, L.lSearchMethod);
          for (int32_t i = 0; i < m; ++i) {
            sse0[i + 1] = out0[i].dRSS;
            sse1[i + 1] = out1[i].dRSS;
          }
        }
        // r(i) = SSE(k0) / SSE(k1), 0 when SSE(k1) is not positive.
        std::vector<double> ratio(static_cast<size_t>(P));
        // A larger ratio speaks for k1: SSEs of 12 and 8 give 1.5, while equal SSEs give 1.
        for (int32_t i = 0; i < P; ++i) ratio[i] = sse1[i] > 0.0 ? sse0[i] / sse1[i] : 0.0;
        // Nothing else in the loop changes k0 or k1, so this call has to bring them together for
        // the loop to end.
        FinishPermutationTest(test, ratio, P, alpha, k0, k1);
        ++t;
      }
      // At this point k0 and k1 have met. If kTop equals kmin, no test was run and kmin is
      // selected.
      selected = k0;
    }
    output_intermediateRes(L.strLogFilePath);

    // Results: the fit has moved them to the data's x scale already.
    const OneDimensionArray<kn::ColumnVector> dataX = ToKnArray(actionData.capcvX);
    for (int32_t i = 0; i < K; ++i) {
      BasicTrendKNResults& r = R0[i];
      r.actionOptions = L;
      // L holds the centred jump point, so the original is put back. lJumpModel stays as used,
      // which shows when the jump was switched off.
      r.actionOptions.dJumpPoint = actionOptions.dJumpPoint;
      r.dAlpha = L.dAlpha;
      r.dKNSigLevel = L.dKNSigLevel;
      r.dAPCSigLevel = L.dAPCSigLevel;
      r.dAAPCSigLevel = L.dAAPCSigLevel;
      // The distinct copy dataX is read from the member data because xs is centred; the x values
      // of the first group are stored for every result.
      r.cvObsX = dataX[0];
      r.actionData = actionData;
    }
    // The fits and the selected number are stored only once everything has succeeded; an exception
    // before this leaves capResults released and lSelectedKN at -1.
    capResults = R0;
    lSelectedKN = selected;
  });
}
