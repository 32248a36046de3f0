// Fit of one model with a given number of trendknots, its R-squared sums and
// APC/AAPC tables, and the preliminary fit of error model 1 that the model
// preparation calls through its registered hook.

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DiagnosticDumpsAndTextTools.h"
#include "stats/KNRegModelPreparation.h"
#include "stats/SortingAndSummaryStatistics.h"

namespace {

// Fits one model from a copy of its settings: x is shifted to start at 0, the design is prepared
// or taken over from the caller, and a single search places the trendknots. Counts and error
// variance follow, then the estimates are moved back to the original x. With lResultsCalc 0 the
// parameter statistics come next, and the APC/AAPC tables and R-squared sums are built from them,
// so that order matters. The same fit, run with identity weights, also serves model preparation
// through a function pointer registered during static initialisation.
constexpr const char* kClass = "BaseKNRegModel";

void addToAll(OneDimensionArray<kn::ColumnVector>& a, double d) {
  for (int32_t g = 0; g < a.Size.Dimension1; ++g) a[g].eigen().array() += d;
}

// Residuals of a fit of the data with uncorrelated errors of equal variance
// (the four error-model matrices the identity): the preliminary fit from
// which error model 1 estimates its autocorrelation.
void preliminaryFitResiduals(const TrendKNActionData& data, const PhiFitSettings& settings,
                             OneDimensionArray<kn::ColumnVector>& residuals) {
  // The weight matrices span all groups stacked, so n sums the group sizes: groups of 10 and 12
  // observations need 22 x 22 identities.
  int32_t n = 0;
  for (int32_t g = 0; g < data.capcvX.Size.Dimension1; ++g) n += data.capcvX[g].Nrows();
  BaseKNRegModel_ModelInfo info;
  info.cTrendKNActionData = data;
  // The copied data still carry the caller's smV, so it is replaced as well and agrees with the
  // identity matrices below.
  info.cTrendKNActionData.smV = kn::SymmetricMatrix::FromLower(kn::Identity(n));
  info.mW = kn::Identity(n);
  info.mV = kn::Identity(n);
  info.mSqrtW = kn::Identity(n);
  info.mSqrtV = kn::Identity(n);
  info.cvTauPredefined = settings.cvTauPredefined;
  info.bUseTauPredefined = settings.bUseTauPredefined;
  info.lIndicatorModelType = settings.lIndicatorModelType;
  info.lKNNum = settings.lKNNum;
  info.lSearchMethod = settings.lSearchMethod;
  info.lJumpModel = settings.lJumpModel;
  info.lNEnd = settings.lNEnd;
  info.lNBetwn = settings.lNBetwn;
  info.lNMidpt = settings.lNMidpt;
  info.lIndicatorLogModel = settings.lIndicatorLogModel;
  info.dJumpPoint = settings.dJumpPoint;
  info.dAlpha = settings.dAlpha;
  info.lFittingMethods = 0;
  info.dShiftX = 0.0;
  info.dKNSigLevel = -1.0;
  info.dAPCSigLevel = -1.0;
  info.dAAPCSigLevel = -1.0;
  info.dClstSigLevel = -1.0;
  BaseKNRegModel model;
  BaseKNRegModel_ModelOutput out;
  // Passing 1 skips the statistics, tables and R-squared sums, and "NO" skips the per-segment
  // slopes; only the residuals are wanted here.
  model.fit_BaseKNRegModel(out, info, 1, "NO", nullptr);
  residuals = out.capcvErrors;
}

// Registered when the fit is linked into a program.
const bool kPreliminaryFitRegistered = (BaseKNRegModel::registerPreliminaryFit(), true);

}  // namespace

// preliminaryFitResiduals has internal linkage, so this pointer is how the preparation code
// reaches it. The initialiser of kPreliminaryFitRegistered makes the call.
void BaseKNRegModel::registerPreliminaryFit() {
  KNRegModelPreparation::setPreliminaryFitResiduals(&preliminaryFitResiduals);
}

void BaseKNRegModel::fit_BaseKNRegModel(BaseKNRegModel_ModelOutput& out, const BaseKNRegModel_ModelInfo& info,
                                        int32_t lResultsCalc, std::string strCalcOption,
                                        knBackgroundProgressTrackerWithBar* pProgress) {
  (void)kPreliminaryFitRegistered;
  RunEngineMember(kClass, "fit_BaseKNRegModel", [&] {
    // Working copies: the data D, the further responses and the settings M.
    TrendKNActionData D = info.cTrendKNActionData;
    const OneDimensionArray<kn::ColumnVector>& multipleY = info.capcvY;
    // M keeps the unshifted x in its own cTrendKNActionData; only D is shifted below.
    BaseKNRegModel_ModelInfo M = info;

    // The jump stays on only strictly inside the x range.
    const double xmin = getMinOfArray(D.capcvX);
    const double xmax = getMaxOfArray(D.capcvX);
    // Tested before the shift, while the jump point and x share a scale. With x from 1975 to 2000,
    // a jump at 1975 or 2000 is switched off, and so is a NaN.
    if (!(xmin < M.dJumpPoint && M.dJumpPoint < xmax)) M.lJumpModel = 0;

    // Search on x - xmin (unless this thread keeps x unshifted).
    const bool bShift = xmin != 0.0 && !bKeepXUnshifted;
    if (bShift) {
      addToAll(D.capcvX, -xmin);
      // The jump point and predefined trendknots must move with x or they would miss the search
      // grid: with xmin 1975, a jump at 1990 becomes 15.
      M.dJumpPoint -= xmin;
      M.cvTauPredefined.eigen().array() -= xmin;
    }

    BaseKNRegModel_FittingData fd;
    // A non-empty mX0 means the caller supplies a prepared design. It must come from the same data
    // and settings, on the shifted x, because the results are scaled back by xmin either way.
    if (M.cBaseKNRegModel_FittingData.mX0.Nrows() >= 1) {
      fd = M.cBaseKNRegModel_FittingData;
    } else {
      // The preparation call takes no weight matrices as arguments, so they are placed in fd
      // first.
      fd.mW = M.mW;
      fd.mV = M.mV;
      fd.mSqrtW = M.mSqrtW;
      fd.mSqrtV = M.mSqrtV;
      prepare_BaseKNRegModel_FittingData(fd, D, multipleY, M.cvTauPredefined, M.bUseTauPredefined,
                                         M.lIndicatorModelType, M.lJumpModel, M.dJumpPoint, M.lNEnd, M.lNBetwn,
                                         M.lNMidpt, M.lSearchMethod);
    }
    out.cvGrid = fd.cvGrid;
    out.cvDistinctX = fd.cvDistinctX;

    // One search over every response vector. The search leaves the record
    // alone when there is no admissible placement at all (more trendknots
    // than grid points): start from "none found", SSE +infinity, so such a
    // fit never looks like an exact one.
    const int32_t K = M.lKNNum > 0 ? M.lKNNum : 0;
    out.bTauFound = false;
    out.dSumSqErrors = std::numeric_limits<double>::infinity();
    // The design and its cross-product mX0WX0 do not depend on the responses, so one set serves
    // them all. lJumpModel is passed as possibly switched off above.
    findTheBestTau(out, D.capcvX, fd.capcvY, fd.cvGrid, fd.cvGridIndex, M.lKNNum, fd.lMBETA, M.dKNSigLevel,
                   M.lJumpModel, fd.mW, fd.mX0WX0, fd.mX0, fd.mX0WY, fd.capdYWY, M.lSearchMethod, KnString(strCalcOption),
                   pProgress);
    // A cancelled search leaves before the counts and estimates are set, so out must not be read
    // as a finished fit.
    if (pProgress != nullptr && pProgress->IsCancelRequested()) {
      out.release_StorageDataInfo();
      return;
    }

    // Counts: p = lMBETA + 2K (+1 with the jump in force), df = n - p.
    const int32_t n = fd.cvAllY.Nrows();
    out.bExactFit = out.dSumSqErrors == 0.0;
    // Each trendknot costs two parameters, its position and its slope change. With lMBETA 2, two
    // trendknots and no jump, p = 2 + 4 = 6, and 25 observations leave 19 degrees of freedom.
    out.lNumParameters = fd.lMBETA + 2 * K + (M.lJumpModel != 0 ? 1 : 0);
    out.dDegreeFreedom = static_cast<double>(n - out.lNumParameters);
    // Without positive degrees of freedom or a placement, dMSE keeps the value it had.
    if (out.dDegreeFreedom > 0.0 && out.bTauFound) out.dMSE = out.dSumSqErrors / out.dDegreeFreedom;
    out.lNumObs = n;
    out.cBaseKNRegModel_ModelInfo = M;
    out.cBaseKNRegModel_ModelInfo.cBaseKNRegModel_FittingData._delete_Pointer();
    // fd is not read after this point; later steps take lMBETA and the grid results from out.
    fd._delete_Pointer();
    M.cBaseKNRegModel_FittingData._delete_Pointer();
    // Without any placement there are no estimates to derive.
    if (!out.bTauFound) {
      out.release_StorageDataInfo();
      return;
    }
    if (bShift) scaleBack(out, xmin);

    if (lResultsCalc == 0) {
      // Back to the caller's own x scale (x + dShiftX).
      scaleBack_data(out.cBaseKNRegModel_ModelInfo.cTrendKNActionData.capcvX, M.dShiftX);
      // Second of two shifts: a trendknot found at 12 with xmin 1975 is already 1987 here, and
      // dShiftX is added to that.
      scaleBack(out, M.dShiftX);
      // Must precede the table call, which reads the parameters and degrees of freedom through
      // par.
      calculateVarTStatPValueParam(out);
      const KNMParameterResults& par = out.cKNMParameterResults;
      // lMBETA counts the intercepts plus the first slope, so lMBETA - 1 is the number of
      // intercepts.
      calculateAPCAAPC(out.mAPC, out.mAAPCIntervals, out.mAAPC, par.capmGeneralPara, par.cvGeneralPara,
                       out.lMBETA - 1, K, par.dDegreeFreedom, out.cvDistinctX, out.cvTau, M.dAPCSigLevel,
                       M.dAAPCSigLevel);
      kn::ColumnVector cvAllY;
      cat_columnvectors(cvAllY, D.capcvY);
      calculateRSquares(out, out.capcvPredY, out.capcvErrors, cvAllY, M.mSqrtW, out.lNumParameters);
    }
    if (strCalcOption == "CalcForResampling") {
      // Turns each response's slope changes into segment slopes: a first slope of 2 and a change
      // of -3 give 2 and -1.
      BaseKNRegModel fresh;
      fresh.calc_capcvBeta(out.capcvBeta, out.lMBETA - 1, K, out.capcvBetaDelta);
    }
    out.release_StorageDataInfo();
  });
}

void BaseKNRegModel::calculateAPCAAPC(kn::Matrix& mAPC, kn::Matrix& mAAPCIntervals, kn::Matrix& mAAPC,
                                      const OneDimensionArray<kn::Matrix>& capmGeneralPara,
                                      const kn::ColumnVector& cvGeneralPara, int32_t c, int32_t lKNNum, double dDF,
                                      const kn::ColumnVector& cvDistinctX, const kn::ColumnVector& cvTau,
                                      double dAPCSigLevel, double dAAPCSigLevel) {
  RunEngineMember(kClass, "calculateAPCAAPC", [&] {
    kn::ColumnVector slopes, ses, bounds;
    // Slopes, standard errors and segment bounds are derived once and feed both tables, so
    // cvDistinctX and cvTau must be on the same x scale.
    prepare_BetaSEofLineSegs(slopes, ses, bounds, capmGeneralPara, cvGeneralPara, c, lKNNum, cvDistinctX, cvTau);
    calc_mAPC(mAPC, lKNNum, bounds, slopes, ses, dAPCSigLevel, dDF);
    mAAPCIntervals = calc_AAPCIntervals(cvDistinctX);
    calc_mAAPC_uncorrelated(mAAPC, mAAPCIntervals, lKNNum, dDF, bounds, slopes, ses, dAAPCSigLevel);
  });
}


void BaseKNRegModel::calculateRSquares(BaseKNRegModel_ModelOutput& out,
                                       const OneDimensionArray<kn::ColumnVector>& capcvPredY,
                                       const OneDimensionArray<kn::ColumnVector>& capcvErrors,
                                       const kn::ColumnVector& cvAllY, const kn::Matrix& mSqrtW,
                                       int32_t lNumParameters) {
  RunEngineMember(kClass, "calculateRSquares", [&] {
    out.cvYAll = cvAllY;
    cat_columnvectors(out.cvPredYAll, capcvPredY);
    cat_columnvectors(out.cvErrorsAll, capcvErrors);
    out.lNumRowsAll = out.cvErrorsAll.Nrows();
    kn::ColumnVector ones(out.lNumRowsAll);
    ones = 1.0;
    // u = SqrtW 1: the weighted mean's regressor.
    const kn::ColumnVector u = mSqrtW * ones;
    // Regressing on u without an intercept removes the weighted mean. With identity weights, y =
    // 1, 2, 3 has mean 2 and gives a sum of 2.
    out.dSumSqTotal = calculateSumSqErrors(mSqrtW * out.cvYAll, u);
    out.dSumSqModel = calculateSumSqErrors(mSqrtW * out.cvPredYAll, u);
    // Residuals are also taken about their weighted mean, so this equals the plain weighted error
    // sum only when that mean is zero.
    out.dSumSqResid = calculateSumSqErrors(mSqrtW * out.cvErrorsAll, u);
    // Rebuilds the predictions as y minus error; the resulting sum is a cross-check and does not
    // enter R-squared.
    out.cvPredYCheck = substractCV(out.cvYAll, out.cvErrorsAll);
    out.dSumSqModelCheck = calculateSumSqErrors(mSqrtW * out.cvPredYCheck, u);
    // The denominator is model plus residual, not dSumSqTotal: 8 and 2 give 0.8.
    out.dRSquare = out.dSumSqModel / (out.dSumSqModel + out.dSumSqResid);
    // Needs more rows than parameters. With R-squared 0.9, 25 rows and 6 parameters: 0.9 - 5 * 0.1
    // / 19, about 0.874.
    out.dAdjRSquare = out.dRSquare - (lNumParameters - 1) * (1.0 - out.dRSquare) /
                                         static_cast<double>(out.lNumRowsAll - lNumParameters);
  });
}


void BaseKNRegModel::output_CovarMatrix(const KnString& folder, std::string strTag, int32_t lKNNum, double dSSE,
                                        const double* pdDF, const kn::Matrix& mX,
                                        const kn::Matrix& mAdjustedWeightM, const kn::Matrix& mW,
                                        const kn::Matrix& mSigma) {
  RunEngineMember(kClass, "output_CovarMatrix", [&] {
    // No separator is inserted, so folder must end with one: "out/", "A" and 2 give
    // "out/ANumKN2.txt".
    const KnString file = KnString(std::string(folder.GetCString()) + strTag + "NumKN" + std::to_string(lKNNum) + ".txt");
    const std::string fmt = "%.10f";
    clearOutputFile(file);
    // Scalars go through a reused 1 x 1 matrix, so they share the matrix writer and its ten
    // decimals.
    kn::Matrix one(1, 1);
    one(1, 1) = lKNNum;
    writeMatrixToFile(file, "lKNNum is", one, fmt);
    one(1, 1) = dSSE;
    writeMatrixToFile(file, "dSSE is", one, fmt);
    // pdDF is dereferenced here, so it must point to a value.
    one(1, 1) = *pdDF;
    writeMatrixToFile(file, "*pdDF is", one, fmt);
    writeMatrixToFile(file, "mX", mX, fmt);
    writeMatrixToFile(file, "mAdjustedWeightM", mAdjustedWeightM, fmt);
    writeMatrixToFile(file, "mW", mW, fmt);
    writeMatrixToFile(file, "mSigma", mSigma, fmt);
  });
}
