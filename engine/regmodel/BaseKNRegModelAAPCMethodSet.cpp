// AAPC method set: the average of the segment slopes over one x range (the
// AAPC measure), its standard error, the AAPC with its interval, flag,
// statistic and p-value, by the parametric methods or from the resamples of
// the model.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

// Turns a fitted joinpoint model into one nine-place result row for the range in cvAAPCInterval.
// Two interface methods prepare a working record, call the worker calc_AAPC_MethodSet and widen
// its short row with the interval. The worker weights the segment slopes, picks a standard error
// by the method word and passes both to a shared routine for the remaining values. The resamples
// array belongs to the caller and is filled by the first empirical call that finds it empty, so it
// must be passed on for the same model and start empty for a new one.
constexpr const char* kClass = "BaseKNRegModel";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The match is exact and case-sensitive. It decides both whether resamples are drawn and whether
// residual degrees of freedom are demanded.
bool isEmpirical(const std::string& m) { return m == "EmpCDFT" || m == "EmpCDFZ" || m == "EmpCDFQuantile"; }

// The empirical quantiles at a / 2 and 1 - a / 2 (getEmpiricalQuantiles'
// values, by selection of the order statistics they need).
kn::ColumnVector twoSidedQuantiles(const kn::ColumnVector& x, double a) {
  // The selection works on a copy, so the sample keeps its order for the p-value and the dump that
  // follow.
  std::vector<double> work(x.data(), x.data() + x.Nrows());
  // With a = 0.05 the two probabilities are 0.025 and 0.975.
  const double p[2] = {a / 2.0, 1.0 - a / 2.0};
  double q[2];
  getEmpiricalQuantilesBySelection(work.data(), x.Nrows(), p, 2, q);
  return kn::ColumnVector::FromList({q[0], q[1]});
}

// Settings are changed on w and not on the const input, because the worker and the resampling take
// a record they may write to.
BaseKNRegModel_MethodSetInput interfaceCopy(const BaseKNRegModel_MethodSetInput& in) {
  BaseKNRegModel_MethodSetInput w = in;
  BaseKNRegModel::transform_configs_stringtonumber(w.lIndicatorModelType, w.lIndicatorLogModel, w.lSearchMethod,
                                                   w.strModelType, w.strLogModel, w.strSearchMethod);
  w.lFittingMethods = 0;
  // The predefined trendknots and their switch are cleared together, so the record never asks for
  // knots it no longer holds.
  w.cvTauPredefined.CleanUp();
  w.bUseTauPredefined = false;
  w.dShiftXOutSide = 0.0;
  w.lResultsCalc = 0;
  return w;
}

// Writes the inputs before the worker computes anything. Labels and field names can differ: dRSS
// shows dSumSqErrors. Only the first parameter matrix is written, and an empty array is passed
// over.
void dumpParameters(KnDump& dump, const BaseKNRegModel_MethodSetInput& w) {
  UnitTest_AddLine_Function(dump, "calc_AAPC_MethodSet");
  UnitTest_AddLine_SectionType(dump, "Parameters");
  UnitTest_AddLine_ColumnVector(dump, "cvAAPCInterval", w.cvAAPCInterval);
  UnitTest_AddLine_LongVariable(dump, "lNumDiffCurve", w.lNumDiffCurve);
  UnitTest_AddLine_LongVariable(dump, "lKNNum", w.lKNNum);
  UnitTest_AddLine_DoubleVariable(dump, "dDF", w.dDF);
  if (w.capmBetaChPTParam.Size.Dimension1 > 0)
    UnitTest_AddLine_Matrix(dump, "capmBetaChPTParam[0]", w.capmBetaChPTParam[0]);
  UnitTest_AddLine_ColumnVector(dump, "cvBetaChPTParam", w.cvBetaChPTParam);
  UnitTest_AddLine_ColumnVector(dump, "cvMaxMinX", w.cvMaxMinX);
  UnitTest_AddLine_ColumnVector(dump, "cvTau", w.cvTau);
  UnitTest_AddLine_Matrix(dump, "mHatSigma", w.mHatSigma);
  UnitTest_AddLine_DoubleVariable(dump, "dAAPCSigLevel", w.dAAPCSigLevel);
  UnitTest_AddLine_String(dump, "strAAPCMethod", w.strAAPCMethod);
  UnitTest_AddLine_DoubleVariable(dump, "dSeed", w.dSeed);
  UnitTest_AddLine_LongVariable(dump, "lNumPerm", w.lNumPerm);
  UnitTest_AddLine_ColumnVector(dump, "cvBetaDelta", w.cvBetaDelta);
  UnitTest_AddLine_DoubleVariable(dump, "dRSS", w.dSumSqErrors);
  UnitTest_AddLine_DoubleVariable(dump, "dDegreeFreedom", w.dDegreeFreedom);
  UnitTest_AddLine_LongVariable(dump, "lCohortNumber", w.lCohortNumber);
  UnitTest_AddLine_LongVariable(dump, "iModel", w.iModel);
  UnitTest_AddLine_LongVariable(dump, "iAAPCIndex", w.iAAPCIndex);
  UnitTest_AddLine_BoolVariable(dump, "bNewModel", w.bNewModel);
  UnitTest_AddLine_String(dump, "strSpecialTest", w.strSpecialTest);
  UnitTest_AddLine_String(dump, "strSkipRandomSeed", w.strSkipRandomSeed);
}

}  // namespace

kn::ColumnVector BaseKNRegModel::calc_AAPC_MethodSet_Interface(const BaseKNRegModel_MethodSetInput& in,
                                                               OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                               KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_AAPC_MethodSet_Interface", [&] {
    BaseKNRegModel_MethodSetInput w = interfaceCopy(in);
    return convert_AAPCResults_shorttolong(calc_AAPC_MethodSet(w, resamples, dump, bValid), w.cvAAPCInterval);
  });
}

// Takes the same steps as calc_AAPC_MethodSet_Interface and differs only in the member name given
// to the guard. Both therefore draw missing resamples through resample_new_compact.
kn::ColumnVector BaseKNRegModel::calc_AAPC_MethodSet_TwoGroup_Interface(
    const BaseKNRegModel_MethodSetInput& in, OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
    KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_AAPC_MethodSet_TwoGroup_Interface", [&] {
    BaseKNRegModel_MethodSetInput w = interfaceCopy(in);
    return convert_AAPCResults_shorttolong(calc_AAPC_MethodSet(w, resamples, dump, bValid), w.cvAAPCInterval);
  });
}

// Places in the short row: 1 slope, 2 standard error, 3 degrees of freedom, 4 percent change, 5
// and 6 its limits, 7 flag, 8 statistic, 9 p-value. bValid is set on both return paths that follow
// its test.
kn::ColumnVector BaseKNRegModel::calc_AAPC_MethodSet(BaseKNRegModel_MethodSetInput& w,
                                                     OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                     KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_AAPC_MethodSet", [&] {
    const int32_t K = w.lKNNum;
    const int32_t c = w.lNumDiffCurve;
    const std::string& method = w.strAAPCMethod;
    if (bUnitTestOutput) dumpParameters(dump, w);
    // Element 0 is read without a size test, so the caller must have filled it. Segment s has its
    // intercept in row 2s - 1 and its slope in row 2s, with estimates in column 1 and standard
    // errors in column 2.
    const kn::Matrix& P = w.capmBetaChPTParam[0];
    const double start = w.cvAAPCInterval(1), end = w.cvAAPCInterval(2);

    // Bounds u = (min x, tau_1 .. tau_K, max x) and the share of the range
    // in each segment.
    kn::ColumnVector u;
    prepare_NewTau(u, w.cvMaxMinX, w.cvTau);
    // Slopes 0.01 and 0.03 with weights 0.4 and 0.6 give a mean of 0.022.
    const kn::ColumnVector wts = calc_WeightsIntervals_sumone(u, start, end);
    kn::ColumnVector b(K + 1), se(K + 1), theta(2 * (K + 1));
    for (int32_t s = 1; s <= K + 1; ++s) {
      b(s) = P(2 * s, 1);
      se(s) = P(2 * s, 2);
      theta(2 * s - 1) = P(2 * s - 1, 1);
      theta(2 * s) = P(2 * s, 1);
    }
    // bbar = sum_s w_s b_s
    double bbar = calc_AAPCValue(b, wts);

    // Unknown method words, and empirical methods without residual degrees
    // of freedom, give no interval (not a zero standard error).
    const bool bKnown = method == "UncorrelatedVariance" || method == "FirstLastT" || isEmpirical(method);
    // Written as a negated comparison so that a NaN count of degrees of freedom is refused like
    // zero.
    bValid = bKnown && !(isEmpirical(method) && !(w.dDegreeFreedom > 0.0));
    if (!bValid) {
      // Leaves before any resampling, so a refused call does not fill the resamples array. A slope
      // of 0.02 still reports 100 (exp(0.02) - 1) = 2.02 percent; the places without a value stay
      // NaN.
      kn::ColumnVector v(9);
      v = kNaN;
      v(1) = bbar;
      v(3) = w.dDF;
      v(4) = 100.0 * (std::exp(bbar) - 1.0);
      v(7) = 0.0;
      return v;
    }

    kn::ColumnVector cvBarB;
    double sdbar = 0.0;
    if (isEmpirical(method)) {
      // A filled array is taken as it is, even if the significance level or range index has
      // changed since it was drawn.
      if (resamples.Size.Dimension1 == 0) resample_new_compact(resamples, w, w.dAAPCSigLevel, w.iAAPCIndex);
      handle_resampleresults(cvBarB, &sdbar, resamples, w.cvAAPCInterval, c, K, w.lNumPerm, bbar);
    }

    double seUsed = 0.0;
    std::string testType = "TValue";
    if (method == "UncorrelatedVariance") {
      // Segment slopes taken as uncorrelated: var = sum (w_s se_s)^2. t
      // inside one segment, normal across trendknots.
      double var = 0.0;
      // With weights 0.4 and 0.6 and standard errors 0.01 and 0.02, var is 0.004^2 + 0.012^2 =
      // 0.00016 and the standard error about 0.0126.
      calc_AAPCWithUncorrVar(bbar, var, b, se, wts, 1.0, K + 1);
      seUsed = std::sqrt(var);
      testType = CheckIncludedInSegment(start, end, u) ? "TValue" : "ZValue";
    } else if (method == "FirstLastT") {
      // Slope of the line from the fitted value at start (segment f) to the
      // fitted value at end (segment l + 1), with the delta-method SE from
      // the 4 x 4 covariance of their intercepts and slopes.
      const kn::ColumnVector idx = find_IndexInfo_tau(w.cvAAPCInterval, K, u);
      // The end segment is l + 1, not l: with one trendknot between start and end, f = 1 and l =
      // 1, and rows 1 to 4 are used.
      const int32_t f = static_cast<int32_t>(idx(6));
      const int32_t l = static_cast<int32_t>(idx(7));
      const double delta = end - start;
      // Replaces the weighted mean. Fitted values 1.0 and 1.3 over a range of 15 give 0.3 / 15 =
      // 0.02. The range must have a length above zero, since delta divides here and in the
      // standard error.
      bbar = ((theta(2 * l + 1) + theta(2 * l + 2) * end) - (theta(2 * f - 1) + theta(2 * f) * start)) / delta;
      const int32_t rows[4] = {2 * f - 1, 2 * f, 2 * l + 1, 2 * l + 2};
      // Derivatives of the numerator by the four parameters, in the order of rows; mHatSigma must
      // use the same parameter order as theta. When both ends lie in one segment the rows repeat,
      // the intercept terms cancel and q / delta^2 is just that slope's variance.
      const double L[4] = {-1.0, -start, 1.0, end};
      double q = 0.0;
      for (int32_t i = 0; i < 4; ++i) {
        double r = 0.0;
        for (int32_t j = 0; j < 4; ++j) r += w.mHatSigma(rows[i], rows[j]) * L[j];
        q += L[i] * r;
      }
      seUsed = std::sqrt(q / delta / delta);
    } else if (method == "EmpCDFZ") {
      seUsed = sdbar;
      testType = "ZValue";
    } else {
      // Reached by EmpCDFT and EmpCDFQuantile, which both keep the t test.
      seUsed = sdbar;
    }

    kn::ColumnVector v = calc_AAPCInfo_generic(bbar, seUsed, w.dDF, w.dAAPCSigLevel, testType, w.strSpecialTest);
    // Only the limits, flag and p-value are replaced; the standard error and the statistic stay
    // those of the generic routine.
    if (method == "EmpCDFQuantile") {
      const double a = w.dAAPCSigLevel;
      const kn::ColumnVector Q = twoSidedQuantiles(cvBarB, a);
      // exp is increasing, so transforming the slope quantiles gives the quantiles of the percent
      // change.
      v(5) = 100.0 * (std::exp(Q(1)) - 1.0);
      v(6) = 100.0 * (std::exp(Q(2)) - 1.0);
      // The flag is 1 when zero lies strictly outside the limits: 0.4 to 2.1 gives 1, while -0.3
      // to 2.1 or a limit of exactly 0 gives 0.
      v(7) = (v(5) > 0.0 || v(6) < 0.0) ? 1.0 : 0.0;
      v(9) = calc_EmpCDFPValue(cvBarB);
      if (bUnitTestOutput) {
        UnitTest_AddLine_SectionType(dump, "EmpCDFQuantile Final Values");
        UnitTest_AddLine_DoubleVariable(dump, "dAAPCLower", v(5));
        UnitTest_AddLine_DoubleVariable(dump, "dAAPCUpper", v(6));
        UnitTest_AddLine_DoubleVariable(dump, "dSlope", bbar);
        UnitTest_AddLine_DoubleVariable(dump, "dSE", seUsed);
        UnitTest_AddLine_ColumnVector(dump, "cvBarB", cvBarB);
        UnitTest_AddLine_ColumnVector(dump, "QuantileValues", Q);
      }
    }
    return v;
  });
}
