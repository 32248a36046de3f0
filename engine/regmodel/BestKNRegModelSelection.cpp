// The model-selection fit of BestKNRegModel: one full single-model fit per
// number of trendknots, the criterion of each, the sequential permutation
// procedure and the data-driven (DeltaBIC) choice.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/KNSelectionMethod.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"
#include "stats/SortingAndSummaryStatistics.h"

namespace {

// Goes with a function name into every RunEngineMember call below, where it builds the call path
// and the source of matrix errors. The function names are plain strings, so a renamed method needs
// its string changed too.
constexpr const char* kClass = "BestKNRegModel";
constexpr double kInf = std::numeric_limits<double>::infinity();
// These two bounds leave find_BestKNRegModelByDeltaBIC as dThresholdLow and dThresholdHigh.
// chooseByDeltaBIC is not passed them, so a change here alone changes the reported bounds and not
// the arguments of the choice.
constexpr double kDeltaBICLow = 10.0;
constexpr double kDeltaBICHigh = 200.0;

// A null tracker means that nobody can cancel. Cancelling is cooperative: the loops below read
// this between steps and then stop by themselves.
bool Cancelled(const knBackgroundProgressTrackerWithBar* p) { return p != nullptr && p->IsCancelRequested(); }

// Shifts every group in place, so the caller must pass a working copy and not the input record.
void AddToAll(OneDimensionArray<kn::ColumnVector>& a, double d) {
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) a[g].eigen().array() += d;
}

}  // namespace

// Settles between two fits already made, the BIC choice and the BIC3 choice, by computing one
// DeltaBIC for each from the same data, weights and dMSE. The average is only reported; the
// decision takes the two separate values. For example, values of 4 and 8 give an average of 6.
void BestKNRegModel::find_BestKNRegModelByDeltaBIC(
    double& dDeltaBICAverage, int32_t& lSelectedNumKN, const OneDimensionArray<kn::ColumnVector>& capcvAllX,
    const kn::Matrix& mW, const kn::ColumnVector& cvBetaDelta_BIC, const kn::ColumnVector& cvBetaDelta_BIC3,
    const kn::ColumnVector& cvTau_BIC, const kn::ColumnVector& cvTau_BIC3, int32_t lBestKNNumBIC,
    int32_t lBestKNNumBIC3, double dMSE, bool& bChoseA, double& dDeltaBICA, double& dDeltaBICB,
    double& dThresholdLow, double& dThresholdHigh) {
  RunEngineMember(kClass, "find_BestKNRegModelByDeltaBIC", [&] {
    // The average and the flag get defined values first, so they are not stale if calc_DeltaBIC
    // throws. The other outputs are written only after both calls succeed.
    dDeltaBICAverage = 0.0;
    bChoseA = false;
    const double dA = BaseKNRegModel::calc_DeltaBIC(capcvAllX, mW, cvBetaDelta_BIC, cvTau_BIC, dMSE);
    const double dB = BaseKNRegModel::calc_DeltaBIC(capcvAllX, mW, cvBetaDelta_BIC3, cvTau_BIC3, dMSE);
    dDeltaBICA = dA;
    dDeltaBICB = dB;
    dDeltaBICAverage = (dA + dB) / 2.0;
    dThresholdLow = kDeltaBICLow;
    dThresholdHigh = kDeltaBICHigh;
    // Both small, or far apart: the BIC choice stands; else the BIC3 choice.
    bChoseA = chooseByDeltaBIC(dA, dB);
    lSelectedNumKN = bChoseA ? lBestKNNumBIC : lBestKNNumBIC3;
  });
}

// Fits every K from lMin to lMax on one prepared design, scores each fit as it is made, and keeps
// the best K so far. Permutation cannot be decided that way: it compares pairs of models, so its
// choice is made after the loop from the stored fits. The results are copied to out only at the
// end, so a fit or test that throws leaves the caller's record as it was.
void BestKNRegModel::fit_BestKNRegModel(BestKNRegModel_ModelOutput& out, const BestKNRegModel_ModelInfo& in,
                                        knBackgroundProgressTrackerWithBar* pProgress) {
  RunEngineMember(kClass, "fit_BestKNRegModel", [&] {
    // The method name wins over the code: "kDeltaStar" selects DataDriven whatever lKNBICMethod
    // holds. The range check works on the integer, before the value is used as an enum in the
    // switch.
    const int32_t iCode = static_cast<int32_t>(in.strKNBICMethod == "kDeltaStar" ? KNSelectionMethod::DataDriven
                                                                                  : in.lKNBICMethod);
    // Outside 0-9 no selection rule exists: refuse before any work.
    if (iCode < 0 || iCode > 9)
      KnException::Generatef("The model-selection method code %d is not one of 0 to 9.",
                             "BestKNRegModel::fit_BestKNRegModel()", static_cast<int>(iCode));
    const KNSelectionMethod eCode = static_cast<KNSelectionMethod>(iCode);
    const int32_t lMin = in.lMinNumKN;
    const int32_t lMax = in.lMaxNumKN;
    if (lMax < lMin)
      KnException::Generatef("The largest number of trendknots (%d) is below the smallest (%d).",
                             "BestKNRegModel::fit_BestKNRegModel()", static_cast<int>(lMax), static_cast<int>(lMin));

    // Working copies: the data, the template model input and the generator.
    TrendKNActionData D = in.cTrendKNActionData;
    BaseKNRegModel_ModelInfo B = in.cBaseKNRegModel_ModelInfo;
    // The input is const, so random draws advance this copy. Its final state goes back through
    // out; methods other than Permutation draw nothing here and return the state they were given.
    ClassesRandomFuns::RandomZeroToOne gen = in.cRandomZeroToOne;

    // The jump stays only strictly inside the x range.
    const double xmin = getMinOfArray(D.capcvX);
    const double xmax = getMaxOfArray(D.capcvX);
    // Written as a negated test so that a NaN jump point also turns the jump off. With x from 2 to
    // 10, a jump at 2 or 10 is dropped and one at 2.5 stays.
    if (!(xmin < B.dJumpPoint && B.dJumpPoint < xmax)) B.lJumpModel = 0;

    // Every fit sees x starting at 0 (unless this thread keeps x unshifted);
    // the single-model fit moves its results back by dShiftX.
    const bool bShift = xmin != 0.0 && !bKeepXUnshifted;
    const double dShiftX = bShift ? xmin : 0.0;
    // Data, jump point and predefined trendknots must move together, or the knots would no longer
    // match the x values. With xmin 1975, a predefined trendknot at 1990 becomes 15. The jump test
    // above has to come first, as it compares unshifted values.
    if (bShift) {
      AddToAll(D.capcvX, -xmin);
      B.dJumpPoint -= xmin;
      B.cvTauPredefined.eigen().array() -= xmin;
    }

    // One prepared design for all fits.
    const int32_t M = lMax - lMin + 1;
    OneDimensionArray<BaseKNRegModel_ModelOutput> fits(M);
    kn::ColumnVector cvCriterion(M);
    kn::ColumnVector cvBIC3(M);
    BaseKNRegModel_FittingData FD;
    FD.mW = in.mW;
    FD.mV = in.mV;
    FD.mSqrtW = in.mSqrtW;
    FD.mSqrtV = in.mSqrtV;
    // Prepared once, after the shift, because the grid and design depend on x but not on K. The
    // permutation tests reuse the same FD, so they search the same grid as the fits.
    BaseKNRegModel::prepare_BaseKNRegModel_FittingData(FD, D, OneDimensionArray<kn::ColumnVector>(),
                                                       B.cvTauPredefined, B.bUseTauPredefined,
                                                       B.lIndicatorModelType, B.lJumpModel, B.dJumpPoint, B.lNEnd,
                                                       B.lNBetwn, B.lNMidpt, B.lSearchMethod);

    BaseKNRegModel fitter;
    int32_t lSelected = -1;
    bool bExact = false;
    bool bCancelled = false;
    double dBest = 0.0;
    for (int32_t K = lMin; K <= lMax && !bCancelled; ++K) {
      const int32_t slot = K - lMin;
      // Each K starts from a fresh copy of the template, so nothing set for one model carries over
      // to the next. The fields assigned below replace whatever the template held, including its
      // data and matrices.
      BaseKNRegModel_ModelInfo I = B;
      I.cTrendKNActionData = D;
      I.capcvY = FD.capcvY;
      I.mW = in.mW;
      I.mV = in.mV;
      I.mSqrtW = in.mSqrtW;
      I.mSqrtV = in.mSqrtV;
      I.cBaseKNRegModel_FittingData = FD;
      I.dShiftX = dShiftX;
      I.lKNNum = K;
      I.dAlpha = in.dAlpha;
      BaseKNRegModel_ModelOutput& O = fits[slot];
      fitter.fit_BaseKNRegModel(O, I, 0, "NO", pProgress);

      // An exact fit takes the selection directly, whatever the method. For Permutation this is
      // the only selection made inside the loop, and it also stops the tests from running.
      if (O.bExactFit) {
        bExact = true;
        lSelected = K;
      }
      const int32_t n = O.lNumObs;
      const double Q = O.dSumSqErrors;
      const int32_t p = O.lNumParameters;
      const int32_t k = O.lKNNum;
      double dValue = kInf;
      switch (eCode) {
        // Permutation has no criterion per model, so the stored value is a placeholder and is kept
        // out of the comparison below.
        case KNSelectionMethod::Permutation:
          dValue = kInf;
          break;
        case KNSelectionMethod::ModifiedBIC:
          dValue = getModifiedBIC(O.mXWX, k, n, Q);
          break;
        case KNSelectionMethod::BIC:
        // DataDriven selects by BIC here and gathers BIC3 beside it in the same pass, so both
        // choices come from the same fits.
        case KNSelectionMethod::DataDriven:
          dValue = getBIC(p, n, Q);
          break;
        case KNSelectionMethod::MIC:
          dValue = getMIC(k, n, Q);
          break;
        case KNSelectionMethod::BIC3:
          dValue = getBIC3(p, k, n, Q);
          break;
        case KNSelectionMethod::WeightedBIC1:
        case KNSelectionMethod::WeightedBIC2:
        case KNSelectionMethod::WeightedBIC3:
        case KNSelectionMethod::WeightedBIC4: {
          kn::ColumnVector tau = O.cvTau;
          // Without trendknots there is no partial R-squared, so the weight stays 0 for K = 0.
          double w = 0.0;
          if (tau.Nrows() == 0) {
            // The fit sizes its trendknots with K; an empty vector for K > 0
            // is a state no correct fit leaves.
            if (k != 0)
              throw KnException("ERROR 1 in BestKNRegModel::fit_BestKNRegModel",
                                "BestKNRegModel::fit_BestKNRegModel()");
          } else {
            // The fitted trendknots are reported unshifted; the partial
            // R-squared works on the shifted data.
            if (bShift) tau.eigen().array() -= xmin;
            kn::ColumnVector r2(tau.Nrows());
            BaseKNRegModel::calc_partialR2(r2, D.capcvX, D.capcvY, FD.mSqrtW, tau);
            if (eCode == KNSelectionMethod::WeightedBIC1)
              w = r2.Minimum();
            else if (eCode == KNSelectionMethod::WeightedBIC2)
              w = r2.Maximum();
            else if (eCode == KNSelectionMethod::WeightedBIC3)
              w = r2.Sum();
            else
              w = sumOfRunningMinima(r2);
          }
          // Methods 1 and 2 weight by a single partial R-squared, the smallest or the largest;
          // methods 3 and 4 weight by a sum over the trendknots, which has its own formula.
          dValue = eCode == KNSelectionMethod::WeightedBIC1 || eCode == KNSelectionMethod::WeightedBIC2
                       ? getWBIC(k, n, w, Q)
                       : getWBIC3or4(k, n, w, Q);
          break;
        }
      }
      if (eCode == KNSelectionMethod::DataDriven) cvBIC3(slot + 1) = getBIC3(p, k, n, Q);
      cvCriterion(slot + 1) = dValue;
      // Strictly smaller only: a tie keeps the smaller K, a NaN never wins.
      // -infinity (an exact fit) is never undercut, and a later exact fit
      // took the selection above: the largest exact K is selected.
      if (eCode != KNSelectionMethod::Permutation && (K == lMin || dValue < dBest)) {
        // The K == lMin case fills dBest with a real criterion, so its starting 0.0 is never
        // compared. Criteria of 5.2, 3.1 and 3.1 for K = 0, 1 and 2 select 1.
        dBest = dValue;
        lSelected = K;
      }
      // Read after the model has been scored, so the K just fitted keeps its criterion.
      bCancelled = Cancelled(pProgress);
    }

    OneDimensionArray<PermutationResults> permResults;
    if (eCode == KNSelectionMethod::Permutation && !bExact && !bCancelled) {
      OneDimensionArray<kn::ColumnVector> predY(M), errors(M);
      OneDimensionArray<double> Q(M);
      for (int32_t i = 0; i < M; ++i) {
        // The tests work on all observations as one vector, so the per-group predictions and
        // errors are joined here. Both must be joined in the same group order, because the test
        // adds them to get back the observed response.
        BaseKNRegModel::cat_columnvectors(predY[i], fits[i].capcvPredY);
        BaseKNRegModel::cat_columnvectors(errors[i], fits[i].capcvErrors);
        Q[i] = fits[i].dSumSqErrors;
      }
      lSelected = do_HypoFromRange(gen, permResults, FD, D.capcvX, predY, errors, Q, lMax, lMin, in.dAlpha,
                                   in.lNumPerm, B.lJumpModel, B.dKNSigLevel, B.lSearchMethod, pProgress);
    }

    // Stays -1 for every method but DataDriven, as 0 is a valid number of trendknots.
    int32_t lBIC3 = -1;
    if (eCode == KNSelectionMethod::DataDriven) {
      int32_t idx = 1;
      getMinAndIndex(cvBIC3, idx);
      // The index is 1-based: with lMin = 2, position 1 means K = 2 and position 3 means K = 4.
      lBIC3 = lMin - 1 + idx;
    }

    out.capcBaseKNRegModel_ModelOutput = fits;
    out.cvBICValues = cvCriterion;
    out.lFinalNumKN = lSelected;
    out.capcPermutationResults = permResults;
    out.lFitDone = 1;
    out.cRandomZeroToOne = gen;
    out.cvBIC3Values = cvBIC3;
    out.lBIC3NumKN = lBIC3;
    // Slimming comes last and acts on the copies in out; the permutation tests needed the full
    // predictions and errors of the fits.
    out.release_StorageDataInfo();
  });
}

// Narrows the range from both ends: a rejection raises K0, an acceptance lowers K1, and the number
// where they meet is returned. From 0 and 3, reject, accept, reject gives (1,3), (1,2), (2,2) and
// returns 2. Each test closes the gap by one, so exactly lKmax - lKmin tests run and the arrays
// can be sized beforehand. Equal ends run no test and return lKmin.
int32_t BestKNRegModel::do_HypoFromRange(ClassesRandomFuns::RandomZeroToOne& gen,
                                         OneDimensionArray<PermutationResults>& results,
                                         BaseKNRegModel_FittingData& fd, OneDimensionArray<kn::ColumnVector>& capcvX,
                                         OneDimensionArray<kn::ColumnVector>& capcvPredY,
                                         OneDimensionArray<kn::ColumnVector>& capcvErrors,
                                         OneDimensionArray<double>& capdQ, int32_t lKmax, int32_t lKmin,
                                         double dAlpha, int32_t lNumPerm, int32_t lJumpModel, double dKNSigLevel,
                                         int32_t lSearchMethod, knBackgroundProgressTrackerWithBar* pProgress) {
  return RunEngineMember(kClass, "do_HypoFromRange", [&] {
    int32_t K0 = lKmin;
    int32_t K1 = lKmax;
    const int32_t nTests = lKmax - lKmin > 0 ? lKmax - lKmin : 0;
    results.initialize(nTests, nullptr);
    capmSumSqErrors.initialize(nTests, nullptr);
    capcapcvPermutedY.initialize(nTests, nullptr);
    capcvSqrtWPredY.initialize(nTests, nullptr);
    capcvErrorsH0.initialize(nTests, nullptr);
    OneDimensionArray<int32_t> pair(2);
    for (int32_t t = 0; K0 < K1; ++t) {
      // The overall level over the numbers still above K0.
      const double dLevel = dAlpha / static_cast<double>(lKmax - K0);
      const int32_t i0 = K0 - lKmin;
      const int32_t i1 = K1 - lKmin;
      kn::ColumnVector cvQ(2);
      cvQ(1) = capdQ[i0];
      cvQ(2) = capdQ[i1];
      // Kept per test under the null model K0, whose predictions and errors are the ones permuted.
      capcvSqrtWPredY[t] = fd.mSqrtW * capcvPredY[i0];
      capcvErrorsH0[t] = capcvErrors[i0];
      pair[0] = K0;
      pair[1] = K1;
      do_HypoOnK0K1(gen, results[t], pair, fd, capcvX, capcvPredY[i0], capcvErrors[i0], cvQ, dLevel, lNumPerm,
                    lJumpModel, dKNSigLevel, lSearchMethod, pProgress);
      // do_HypoOnK0K1 refills these two members on each call, so they must be copied before the
      // next test.
      capcapcvPermutedY[t] = capcvPermutedY;
      capmSumSqErrors[t] = mSumSqErrors;
      if (!results[t].bAcceptH0)
        ++K0;
      else
        --K1;
    }
    return K0;
  });
}

// Tests K0 against K1 trendknots. New responses are made from the K0 fit, both models are refitted
// to each, and the p-value is the share of data sets whose ratio Q0 / Q1 is at least the observed
// one. Data set 0 is the observed response, so lNumPerm - 1 are generated. The details stay in
// capcvPermutedY and mSumSqErrors for the caller.
void BestKNRegModel::do_HypoOnK0K1(ClassesRandomFuns::RandomZeroToOne& gen, PermutationResults& result,
                                   OneDimensionArray<int32_t>& K, BaseKNRegModel_FittingData& fd,
                                   OneDimensionArray<kn::ColumnVector>& capcvX, kn::ColumnVector& cvPredY,
                                   kn::ColumnVector& cvErrors, kn::ColumnVector& cvQ, double dAlpha,
                                   int32_t lNumPerm, int32_t lJumpModel, double dKNSigLevel, int32_t lSearchMethod,
                                   knBackgroundProgressTrackerWithBar* pProgress) {
  RunEngineMember(kClass, "do_HypoOnK0K1", [&] {
    if (lNumPerm < 1)
      KnException::Generatef("The permutation test needs at least 1 data set; %d were asked for.",
                             "BestKNRegModel::do_HypoOnK0K1()", static_cast<int>(lNumPerm));
    bool bCancelled = Cancelled(pProgress);
    const int32_t n = fd.cvAllY.Nrows();
    const int32_t K0 = K[0];
    const int32_t K1 = K[1];
    result.lK0 = K0;
    result.lK1 = K1;
    result.lNumeratorDF = 2 * (K1 - K0);
    // With n = 30, K0 = 0, K1 = 2, lMBETA = 2 and no jump, the degrees of freedom are 4 and 30 - 4
    // - 2 = 24. A jump takes one more.
    result.lDenominatorDF = n - 2 * K1 - fd.lMBETA - (lJumpModel != 0 ? 1 : 0);
    result.lNumAllPerm = lNumPerm;
    result.dAlpha = dAlpha;

    capcvPermutedY.initialize(lNumPerm, nullptr);
    capcvPermutedY[0] = cvPredY + cvErrors;  // the observed response
    // Row 1 belongs to K0 and row 2 to K1; column 1 is the observed data and column j + 1 the j-th
    // generated set.
    mSumSqErrors.ReSize(2, lNumPerm);
    mSumSqErrors(1, 1) = cvQ(1);
    mSumSqErrors(2, 1) = cvQ(2);

    const int32_t nPermuted = lNumPerm - 1;
    kn::Matrix Ystar;
    generate_Permuteddata(gen, Ystar, cvPredY, cvErrors, fd.mSqrtW, fd.mSqrtV, nPermuted,
                          OneDimensionArray<OneDimensionArray<int32_t> >());

    // Responses and their y'Wy, then X0'W Y* for all of them at once.
    OneDimensionArray<kn::ColumnVector> Y(nPermuted);
    OneDimensionArray<double> yWy(nPermuted);
    const kn::EigenRowMatrix& W = fd.mW.eigen();
    Eigen::VectorXd Wy(n);
    for (int32_t j = 1; j <= nPermuted && !bCancelled; ++j) {
      kn::ColumnVector& y = Y[j - 1];
      y.ReSize(n);
      // Ystar and Y count the generated sets from 0, while capcvPermutedY keeps slot 0 for the
      // observed response, hence the offset of one.
      for (int32_t r = 0; r < n; ++r) y.element(r) = Ystar.element(r, j - 1);
      Wy.noalias() = W * y.eigen().col(0);
      double s = 0.0;
      for (int32_t r = 0; r < n; ++r) s += y.element(r) * Wy(r);
      yWy[j - 1] = s;
      capcvPermutedY[j] = y;
      bCancelled = Cancelled(pProgress);
    }

    // Q_m(j) of every permuted vector: one multi-response search per model.
    if (nPermuted > 0 && !bCancelled) {
      // Does not depend on the number of trendknots, so one product serves both searches.
      const kn::Matrix X0WY = fd.mX0W * Ystar;
      for (int32_t m = 0; m < 2 && !bCancelled; ++m) {
        BaseKNRegModel_ModelOutput o;
        BaseKNRegModel::findTheBestTau(o, capcvX, Y, fd.cvGrid, fd.cvGridIndex, K[m], fd.lMBETA, dKNSigLevel,
                                       lJumpModel, fd.mW, fd.mX0WX0, fd.mX0, X0WY, yWy, lSearchMethod, "NO",
                                       pProgress);
        for (int32_t j = 1; j <= nPermuted; ++j) mSumSqErrors(m + 1, j + 1) = o.cvSumSqErrors(j);
        bCancelled = Cancelled(pProgress);
      }
    }

    // R_j = Q0(j) / Q1(j); a data set fitted exactly under K1 gets 0. Data
    // sets not reached before a cancel stay NaN and never count.
    std::vector<double> R(lNumPerm, std::numeric_limits<double>::quiet_NaN());
    for (int32_t j = 0; j < lNumPerm && !bCancelled; ++j) {
      const double q0 = mSumSqErrors(1, j + 1);
      const double q1 = mSumSqErrors(2, j + 1);
      R[j] = q1 > 0.0 ? q0 / q1 : 0.0;
    }
    // The usual F statistic written with the ratio: (Q0 - Q1) / Q1 equals R - 1. A ratio of 1.5
    // with 4 and 24 degrees of freedom gives 0.5 * 24 / 4 = 3.
    result.dF = (R[0] - 1.0) * static_cast<double>(result.lDenominatorDF) / static_cast<double>(result.lNumeratorDF);
    // Reported for comparison only; acceptance rests on the permutation p-value below.
    result.dPFromDistrib = getFUpperTailProb(result.dF, result.lNumeratorDF, result.lDenominatorDF);
    int32_t count = 0;
    // The observed set counts itself, so a completed test cannot give a p-value below 1 /
    // lNumPerm. At level 0.0125, at least 80 data sets are needed before a rejection is possible.
    for (int32_t j = 0; j < lNumPerm; ++j)
      if (R[j] >= R[0]) ++count;
    result.dPValue = static_cast<double>(count) / static_cast<double>(lNumPerm);
    // A p-value equal to the level rejects.
    result.bAcceptH0 = result.dPValue > dAlpha;
    result.lFinalSelectedModel = result.bAcceptH0 ? K0 : K1;
  });
}
