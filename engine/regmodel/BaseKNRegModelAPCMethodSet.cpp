// APC method set of one cohort and of the two-cohort comparison model: per
// segment the slope, its standard error, the APC with its interval, flag,
// statistic and p-value, and per trendknot an interval of its location, by
// the parametric method or from the resamples of the model.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

// Builds one nine-place row per segment and one four-place row per trendknot from a fitted
// joinpoint model. The interface methods prepare a working record, go through a guarded member to
// the shared worker apcMethodSet and widen the segment rows; the trendknot rows go back through
// VcvTauResults unchanged. The worker first settles whether the method can give intervals, then
// collects the samples if it is empirical, and only then fills the rows. The resamples array is
// shared between calls for one model, so the first empirical call decides what later ones read.
constexpr const char* kClass = "BaseKNRegModel";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact, case-sensitive match; the worker uses it both to refuse a call without degrees of freedom
// and to decide whether samples are gathered.
bool isEmpirical(const std::string& m) { return m == "EmpCDFT" || m == "EmpCDFZ" || m == "EmpCDFQuantile"; }

// The empirical quantiles at a / 2 and 1 - a / 2 (getEmpiricalQuantiles'
// values, by selection of the order statistics they need); work is reused.
kn::ColumnVector twoSidedQuantiles(const kn::ColumnVector& x, double a, std::vector<double>& work) {
  // The copy protects the order of x, whose first place has a special meaning. assign keeps the
  // buffer's capacity, so a run of samples of equal length allocates once.
  work.assign(x.data(), x.data() + x.Nrows());
  const double p[2] = {a / 2.0, 1.0 - a / 2.0};
  double q[2];
  getEmpiricalQuantilesBySelection(work.data(), x.Nrows(), p, 2, q);
  return kn::ColumnVector::FromList({q[0], q[1]});
}

// Sample SD of x(2..N) (the resamples), as the resample handlers form it.
double resampleSD(const kn::ColumnVector& x) {
  const int32_t N = x.Nrows();
  // x(1) holds the observed estimate and is left out, so the spread is that of the resamples
  // alone. For N of 0 or 1 an empty vector is passed on. With x = (5, 1, 3) the deviation is taken
  // over 1 and 3.
  kn::ColumnVector v(N > 1 ? N - 1 : 0);
  for (int32_t i = 2; i <= N; ++i) v(i - 1) = x(i);
  return getStandardDeviation(v);
}

// The interface's fixed settings on its own copy of the caller's record.
BaseKNRegModel_MethodSetInput interfaceCopy(const BaseKNRegModel_MethodSetInput& in) {
  BaseKNRegModel_MethodSetInput w = in;
  BaseKNRegModel::transform_configs_stringtonumber(w.lIndicatorModelType, w.lIndicatorLogModel, w.lSearchMethod,
                                                   w.strModelType, w.strLogModel, w.strSearchMethod);
  w.lFittingMethods = 0;
  // Knots and switch are cleared as a pair, so that the resampling, which receives this record, is
  // not told to use predefined knots.
  w.cvTauPredefined.CleanUp();
  w.bUseTauPredefined = false;
  w.dShiftXOutSide = 0.0;
  w.lResultsCalc = 0;
  return w;
}

// c comes as its own argument because the two-group worker uses 1 whatever lNumDiffCurve says; the
// dump shows the count in use.
void dumpParameters(KnDump& dump, const BaseKNRegModel_MethodSetInput& w, int32_t c) {
  UnitTest_AddLine_Function(dump, "calc_APC_MethodSet");
  UnitTest_AddLine_SectionType(dump, "Parameters");
  UnitTest_AddLine_ColumnVector(dump, "cvAPCInterval", w.cvAPCInterval);
  UnitTest_AddLine_LongVariable(dump, "lNumDiffCurve", c);
  UnitTest_AddLine_LongVariable(dump, "lKNNum", w.lKNNum);
  UnitTest_AddLine_DoubleVariable(dump, "dDF", w.dDF);
  if (w.capmBetaChPTParam.Size.Dimension1 > 0)
    UnitTest_AddLine_Matrix(dump, "capmBetaChPTParam[0]", w.capmBetaChPTParam[0]);
  UnitTest_AddLine_ColumnVector(dump, "cvBetaChPTParam", w.cvBetaChPTParam);
  UnitTest_AddLine_ColumnVector(dump, "cvMaxMinX", w.cvMaxMinX);
  UnitTest_AddLine_ColumnVector(dump, "cvTau", w.cvTau);
  UnitTest_AddLine_Matrix(dump, "mLimitsCI", w.mLimitsCI);
  UnitTest_AddLine_Matrix(dump, "mHatSigma", w.mHatSigma);
  UnitTest_AddLine_DoubleVariable(dump, "dAPCSigLevel", w.dAPCSigLevel);
  UnitTest_AddLine_String(dump, "strAPCMethod", w.strAPCMethod);
  UnitTest_AddLine_LongVariable(dump, "lIndicatorModelType", w.lIndicatorModelType);
  UnitTest_AddLine_LongVariable(dump, "lIndicatorLogModel", w.lIndicatorLogModel);
  UnitTest_AddLine_LongVariable(dump, "lSearchMethod", w.lSearchMethod);
  UnitTest_AddLine_LongVariable(dump, "lJumpModel", w.lJumpModel);
  UnitTest_AddLine_DoubleVariable(dump, "dJumpPoint", w.dJumpPoint);
  UnitTest_AddLine_DoubleVariable(dump, "dAlpha", w.dAlpha);
  UnitTest_AddLine_DoubleVariable(dump, "dKNSigLevel", w.dKNSigLevel);
  UnitTest_AddLine_DoubleVariable(dump, "dAAPCSigLevel", w.dAAPCSigLevel);
  UnitTest_AddLine_DoubleVariable(dump, "dClstSigLevel", w.dClstSigLevel);
  UnitTest_AddLine_DoubleVariable(dump, "dSeed", w.dSeed);
  UnitTest_AddLine_LongVariable(dump, "lNumPerm", w.lNumPerm);
  UnitTest_AddLine_ColumnVector(dump, "cvBetaDelta", w.cvBetaDelta);
  UnitTest_AddLine_DoubleVariable(dump, "dRSS", w.dSumSqErrors);
  UnitTest_AddLine_DoubleVariable(dump, "dDegreeFreedom", w.dDegreeFreedom);
  UnitTest_AddLine_LongVariable(dump, "lEmpiricalQuantileMethod", w.lEmpiricalQuantileMethod);
  UnitTest_AddLine_LongVariable(dump, "lCohortNumber", w.lCohortNumber);
  UnitTest_AddLine_LongVariable(dump, "iModel", w.iModel);
  UnitTest_AddLine_String(dump, "strSpecialTest", w.strSpecialTest);
  UnitTest_AddLine_String(dump, "strSkipRandomSeed", w.strSkipRandomSeed);
}

// The worker of both sets; bTwoGroup: one intercept and two-group resampling.
OneDimensionArray<kn::ColumnVector> apcMethodSet(BaseKNRegModel& model, BaseKNRegModel_MethodSetInput& w,
                                                 OneDimensionArray<kn::ColumnVector>& VcvTauResults,
                                                 OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                 KnDump& dump, bool& bValid, bool bTwoGroup) {
  const int32_t K = w.lKNNum;
  // Besides the dump, c is needed only when resamples are unpacked by the handler; the compact
  // store is read without it.
  const int32_t c = bTwoGroup ? 1 : w.lNumDiffCurve;
  const std::string& method = w.strAPCMethod;
  // K trendknots make K + 1 segments, so K = 0 still gives one row and leaves the trendknot
  // results empty.
  OneDimensionArray<kn::ColumnVector> result(K + 1);
  for (int32_t s = 0; s <= K; ++s) result[s].ReSize(9);
  // Drops what an earlier call left in the caller's array. This happens before the validity test,
  // so a refused call also returns K trendknot rows of the right size.
  VcvTauResults._release_AllocatedStorage();
  VcvTauResults.initialize(K, nullptr);
  for (int32_t j = 0; j < K; ++j) VcvTauResults[j].ReSize(4);
  if (model.bUnitTestOutput) dumpParameters(dump, w, c);

  const kn::Matrix& P = w.capmBetaChPTParam[0];
  // Zero-based, while the matrix is one-based: segment s is b[s - 1], taken from row 2s with the
  // estimate in column 1 and its standard error in column 2. For segment 2 that is b[1] and row 4.
  std::vector<double> b(static_cast<size_t>(K) + 1), se(static_cast<size_t>(K) + 1);
  for (int32_t s = 1; s <= K + 1; ++s) {
    b[s - 1] = P(2 * s, 1);
    se[s - 1] = P(2 * s, 2);
  }

  // A method this set does not know (or "FirstLastT", an AAPC method) and
  // an empirical method without residual degrees of freedom give no
  // interval: the rows keep the estimate and are marked not valid, rather
  // than a zero standard error that would read as "significant".
  const bool bKnown = method == "UncorrelatedVariance" || isEmpirical(method);
  // The negated comparison also refuses a NaN count of degrees of freedom. The parametric method
  // is not held to this test.
  bValid = bKnown && !(isEmpirical(method) && !(w.dDegreeFreedom > 0.0));
  if (!bValid) {
    // Place 1 is the slope, 3 the degrees of freedom, 4 the percent change and 7 the flag.
    // Standard error, limits, statistic and p-value stay NaN, and no resamples are drawn on this
    // path.
    for (int32_t s = 1; s <= K + 1; ++s) {
      kn::ColumnVector& v = result[s - 1];
      v = kNaN;
      v(1) = b[s - 1];
      v(3) = w.dDF;
      v(4) = 100.0 * (std::exp(b[s - 1]) - 1.0);
      v(7) = 0.0;
    }
    for (int32_t j = 1; j <= K; ++j) {
      // The whole row is set to NaN first and the location then put back, so the order of these
      // two lines matters.
      VcvTauResults[j - 1] = kNaN;
      VcvTauResults[j - 1](1) = w.cvTau(j);
    }
    return result;
  }

  OneDimensionArray<kn::ColumnVector> B;
  std::vector<double> sd, sdTau;
  std::vector<kn::ColumnVector> tauSample;  // per trendknot: observed, then the resamples'
  // N counts the observed fit as well: N = 1000 means one observed value and 999 resamples.
  const int32_t N = w.lNumPerm;
  if (isEmpirical(method)) {
    // The first empirical call of a model resamples it; later calls reuse
    // the array (and leave the generator alone).
    if (resamples.Size.Dimension1 == 0) {
      // Both calls use the segment significance level. The array they fill is later read in either
      // storage form, so the branch below tests the form and not bTwoGroup.
      if (bTwoGroup)
        model.resample_new_TwoGroup(resamples, w, w.dAPCSigLevel, -1);
      else
        model.resample_new_compact(resamples, w, w.dAPCSigLevel, -1);
    }
    tauSample.resize(static_cast<size_t>(K));
    if (BaseKNRegModel::is_CompactResamples(resamples)) {
      // Straight from the compact store's columns (the handler's values).
      const kn::Matrix& S = resamples[0].mResampleSlopes;
      const kn::Matrix& T = resamples[0].mResampleTau;
      // Checked before the columns are read by index. The store may have more than N rows, but its
      // columns must match the K + 1 slopes and K trendknots of this model, which catches an array
      // kept from a model of another size.
      if (N > S.Nrows() || S.Ncols() != K + 1 || T.Ncols() != K)
        kn::ThrowMatrixSizeError("calc_APC_MethodSet", S.Nrows(), S.Ncols(), N, K + 1);
      B.initialize(K + 1, nullptr);
      for (int32_t s = 1; s <= K + 1; ++s) {
        kn::ColumnVector& col = B[s - 1];
        col.ReSize(N);
        // The observed slope takes place 1 and row 1 of the store is not read. It therefore counts
        // in the quantiles and the p-value, but not in the standard deviation.
        if (N >= 1) col(1) = b.at(static_cast<size_t>(s - 1));
        for (int32_t i = 2; i <= N; ++i) col(i) = S(i, s);
        sd.push_back(resampleSD(col));
      }
      for (int32_t j = 1; j <= K; ++j) {
        kn::ColumnVector& col = tauSample[static_cast<size_t>(j - 1)];
        col.ReSize(N);
        // Same layout as the slopes, with the fitted location in front.
        if (N >= 1) col(1) = w.cvTau(j);
        for (int32_t i = 2; i <= N; ++i) col(i) = T(i, j);
        sdTau.push_back(resampleSD(col));
      }
    } else {
      std::vector<std::vector<double> > T;
      // The other storage form is unpacked by the handler, which also supplies both sets of
      // standard deviations. After this branch B, sd, tauSample and sdTau have the same meaning as
      // after the compact one.
      BaseKNRegModel::handle_resampleresults_APC(B, sd, resamples, c, K, N, b, w.cvTau, T, sdTau);
      for (int32_t j = 1; j <= K; ++j) {
        kn::ColumnVector& col = tauSample[static_cast<size_t>(j - 1)];
        col.ReSize(N);
        // T is ordered by resample and then trendknot; it is turned round so that each trendknot
        // has one contiguous sample for the quantile routine.
        for (int32_t r = 1; r <= N; ++r) col(r) = T[r - 1][j - 1];
      }
    }
  }

  // The empirical quantiles of every segment's slopes and every trendknot's
  // locations (and the slopes' p-values) are independent: they are formed
  // first, a sample a piece, on the pool's idle threads.
  std::vector<double> segQ(2 * (static_cast<size_t>(K) + 1)), segP(static_cast<size_t>(K) + 1);
  // Two places per trendknot, lower quantile first, as in segQ for the segments. The vectors get
  // their full size before the parallel loop, so no task moves the storage under another.
  std::vector<double> knotQ(2 * static_cast<size_t>(K));
  if (method == "EmpCDFQuantile") {
    // Tasks 0 to K are the slopes and K + 1 to 2K the trendknots. With K = 2 there are five: 0, 1,
    // 2 are segments 1 to 3, and 3 and 4 are trendknots 1 and 2. Each task writes only its own
    // places, so no lock is needed. Dump lines are left to the serial loop below, which keeps them
    // in segment order.
    KnAssistBoard::ForRange(2 * K + 1, 1, [&](int32_t begin, int32_t end) {
      // The work buffer belongs to one call of the lambda; sharing it between threads would mix
      // their samples.
      std::vector<double> own;
      for (int32_t i = begin; i < end; ++i) {
        const bool slope = i <= K;
        const kn::ColumnVector& x = slope ? B[i] : tauSample[static_cast<size_t>(i - K - 1)];
        // Slopes and trendknots have separate significance levels, so their intervals can differ
        // in coverage.
        const kn::ColumnVector Q = twoSidedQuantiles(x, slope ? w.dAPCSigLevel : w.dKNSigLevel, own);
        double* q = slope ? &segQ[2 * static_cast<size_t>(i)] : &knotQ[2 * static_cast<size_t>(i - K - 1)];
        q[0] = Q(1);
        q[1] = Q(2);
        if (slope) segP[static_cast<size_t>(i)] = BaseKNRegModel::calc_EmpCDFPValue(x);
      }
    });
  }

  // Stays TValue for UncorrelatedVariance and for EmpCDFQuantile, which falls to the last branch
  // below; only EmpCDFZ switches to the normal test.
  std::string testType = "TValue";
  for (int32_t s = 1; s <= K + 1; ++s) {
    double seUsed = 0.0;
    if (method == "UncorrelatedVariance") {
      seUsed = se[s - 1];
    } else if (method == "EmpCDFT") {
      seUsed = sd[s - 1];
      testType = "TValue";
    } else if (method == "EmpCDFZ") {
      seUsed = sd[s - 1];
      testType = "ZValue";
    } else {
      seUsed = sd[s - 1];
    }
    // Fills the complete row. For the quantile method, the limits, flag and p-value are then
    // overwritten, while the standard error and statistic remain based on the resample deviation.
    kn::ColumnVector v =
        BaseKNRegModel::calc_APCInfo_generic(b[s - 1], seUsed, w.dDF, w.dAPCSigLevel, testType, w.strSpecialTest);
    if (method == "EmpCDFQuantile") {
      // Limits from the empirical quantiles of all N slopes (no cap);
      // p-value from their signs.
      const kn::ColumnVector Q = kn::ColumnVector::FromList({segQ[2 * (s - 1)], segQ[2 * (s - 1) + 1]});
      // Quantiles of the slope become percent limits: 0.01 and 0.03 give about 1.01 and 3.05.
      // Since exp is increasing, the order of the limits is kept.
      v(5) = 100.0 * (std::exp(Q(1)) - 1.0);
      v(6) = 100.0 * (std::exp(Q(2)) - 1.0);
      // Set when zero lies strictly outside the limits, so 1.01 to 3.05 gives 1 and a limit of
      // exactly 0 gives 0. A NaN limit fails its comparison and cannot set the flag.
      v(7) = (v(5) > 0.0 || v(6) < 0.0) ? 1.0 : 0.0;
      v(9) = segP[static_cast<size_t>(s - 1)];
      if (model.bUnitTestOutput) {
        UnitTest_AddLine_SectionType(dump, "EmpCDFQuantile Final Values");
        UnitTest_AddLine_LongVariable(dump, "KNNum", s);
        UnitTest_AddLine_DoubleVariable(dump, "dAPCLower", v(5));
        UnitTest_AddLine_DoubleVariable(dump, "dAPCUpper", v(6));
        UnitTest_AddLine_DoubleVariable(dump, "dSlope", b[s - 1]);
        // The fit's own standard error, written beside dSE, the resample deviation used for the
        // row.
        UnitTest_AddLine_DoubleVariable(dump, "dSESlope", se[s - 1]);
        UnitTest_AddLine_DoubleVariable(dump, "dSE", seUsed);
        UnitTest_AddLine_ColumnVector(dump, "cvB", B[s - 1]);
        UnitTest_AddLine_ColumnVector(dump, "QuantileValues", Q);
      }
    }
    result[s - 1] = v;
  }

  for (int32_t j = 1; j <= K; ++j) {
    // Places in the trendknot row are 1 location, 2 a spread value, 3 lower limit and 4 upper
    // limit.
    const double tau = w.cvTau(j);
    kn::ColumnVector& t = VcvTauResults[j - 1];
    if (method == "UncorrelatedVariance") {
      // Without the fit's limits (an empty matrix) the rows are skipped.
      if (w.mLimitsCI.Nrows() < 2 || w.mLimitsCI.Ncols() < K) continue;
      // The rows of mLimitsCI are taken in reverse: row 2 goes to place 3 and row 1 to place 4.
      t = kn::ColumnVector::FromList({tau, 0.01, w.mLimitsCI(2, j), w.mLimitsCI(1, j)});
    } else if (method == "EmpCDFT" || method == "EmpCDFZ") {
      // The interval is built from the deviation of the resampled locations, at the trendknot
      // level and not the segment level.
      t = BaseKNRegModel::calc_TauCI(tau, sdTau[j - 1], w.dKNSigLevel);
    } else {
      // Place 2 is a fixed 0 here, because the limits come straight from the quantiles and not
      // from a standard error.
      t = kn::ColumnVector::FromList({tau, 0.0, knotQ[2 * (j - 1)], knotQ[2 * (j - 1) + 1]});
    }
  }
  return result;
}

// Widens each segment row with the converter of the AAPC set, using the same interval for each and
// keeping segment order. Both sets thus share one long layout, and a change to the converter
// affects both.
OneDimensionArray<kn::ColumnVector> toLong(const OneDimensionArray<kn::ColumnVector>& shortRows,
                                           const kn::ColumnVector& interval) {
  OneDimensionArray<kn::ColumnVector> out(shortRows.Size.Dimension1);
  for (int32_t s = 0; s < shortRows.Size.Dimension1; ++s)
    out[s] = BaseKNRegModel::convert_AAPCResults_shorttolong(shortRows[s], interval);
  return out;
}

}  // namespace

OneDimensionArray<kn::ColumnVector> BaseKNRegModel::calc_APC_MethodSet_Interface(
    const BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_APC_MethodSet_Interface", [&] {
    BaseKNRegModel_MethodSetInput w = interfaceCopy(in);
    return toLong(calc_APC_MethodSet(w, VcvTauResults, resamples, dump, bValid), w.cvAPCInterval);
  });
}

// Works directly on the record it is given, with no copy and none of the interface's fixed
// settings; a direct caller must have the record ready.
OneDimensionArray<kn::ColumnVector> BaseKNRegModel::calc_APC_MethodSet(
    BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_APC_MethodSet", [&] {
    return apcMethodSet(*this, in, VcvTauResults, resamples, dump, bValid, false);
  });
}

OneDimensionArray<kn::ColumnVector> BaseKNRegModel::calc_APC_MethodSet_TwoGroup_Interface(
    const BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_APC_MethodSet_TwoGroup_Interface", [&] {
    BaseKNRegModel_MethodSetInput w = interfaceCopy(in);
    // The worker already uses 1 for itself, but the resampling gets the whole record, so the field
    // has to agree.
    w.lNumDiffCurve = 1;
    return toLong(calc_APC_MethodSet_TwoGroup(w, VcvTauResults, resamples, dump, bValid), w.cvAPCInterval);
  });
}

// The last argument selects resample_new_TwoGroup and the single intercept. If resamples already
// holds entries, no two-group resampling takes place and those entries are used.
OneDimensionArray<kn::ColumnVector> BaseKNRegModel::calc_APC_MethodSet_TwoGroup(
    BaseKNRegModel_MethodSetInput& in, OneDimensionArray<kn::ColumnVector>& VcvTauResults,
    OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples, KnDump& dump, bool& bValid) {
  return RunEngineMember(kClass, "calc_APC_MethodSet_TwoGroup", [&] {
    return apcMethodSet(*this, in, VcvTauResults, resamples, dump, bValid, true);
  });
}

