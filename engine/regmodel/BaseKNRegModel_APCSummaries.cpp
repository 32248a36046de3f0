// BaseKNRegModel: APC and AAPC summaries of log-scale slopes. A slope b is
// an annual percent change of 100 (exp(b) - 1); limits are mapped the same
// way from b -/+ c SE.

#include <cmath>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

// Turns log-scale slopes and their standard errors into percent changes with confidence limits, a
// significance flag and a test. Ready-made estimates go through one shared helper that returns
// nine values and lets the caller choose t or normal. Ranges that may cross several segments are
// averaged by length first, then reported as ten-column rows. The single-interval methods build a
// one-row table with the table methods and hand that row back as a column. Results travel only
// through return values and reference arguments, with no member fields read or written here.
constexpr const char* kClass = "BaseKNRegModel";

// An upper limit above 80 on the log scale (exp overflows soon after) is
// reported as 1e50.
constexpr double kLogUpperCap = 80.0;
constexpr double kUnboundedUpper = 1e50;

// {b, SE, df, percent, lower, upper, flag, statistic, p-value}.
kn::ColumnVector summary(double b, double se, double df, double alpha, const KnString& type,
                         const KnString& option) {
  const bool forceZ = option == "UseZForCI";
  // The t distribution is used only for type "TValue" without "UseZForCI"; every other type string
  // selects the normal.
  const int useZ = !(type == "TValue") || forceZ ? 1 : 0;
  const kn::ColumnVector v = getTestStatPValueCI(b, se, df, alpha, 0.0, useZ);
  // Limits that could not be computed (t with df <= 0) stay "not computed".
  const bool noLimits = v(5) == kDistributionFailure;
  const double lower = noLimits ? kDistributionFailure : 100.0 * (std::exp(v(5)) - 1.0);
  const double upper = noLimits ? kDistributionFailure
                                : v(6) > kLogUpperCap ? kUnboundedUpper : 100.0 * (std::exp(v(6)) - 1.0);
  double stat = v(3);
  double p = v(4);
  // This matters for "TValue" with "UseZForPValue": the limits keep the t quantile while statistic
  // and p-value come from the normal. In the other cases that get here, the first call already
  // used the normal.
  if (option == "UseZForPValue" || forceZ) {
    const kn::ColumnVector z = getTestStatPValueCI(b, se, df, alpha, 0.0, 1);
    stat = z(3);
    p = z(4);
  }
  kn::ColumnVector out(9);
  out(1) = b;
  out(2) = se;
  out(3) = df;
  out(4) = 100.0 * (std::exp(b) - 1.0);
  out(5) = lower;
  out(6) = upper;
  // Flags an interval that excludes 0. With b = 0.02, SE = 0.005 and c = 1.96, the log limits
  // 0.0102 and 0.0298 become about 1.03 and 3.02 percent, so the flag is 1.
  out(7) = !noLimits && (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
  out(8) = stat;
  out(9) = p;
  return out;
}

}  // namespace

kn::ColumnVector BaseKNRegModel::calc_APCInfo_generic(double dB, double dSE, double dDF, double dAlpha,
                                                      const KnString& strIntervalType, const KnString& strOption) {
  return RunEngineMember(kClass, "calc_APCInfo_generic",
                         [&] { return summary(dB, dSE, dDF, dAlpha, strIntervalType, strOption); });
}

kn::ColumnVector BaseKNRegModel::calc_AAPCInfo_generic(double dB, double dSE, double dDF, double dAlpha,
                                                       const KnString& strIntervalType, const KnString& strOption) {
  return RunEngineMember(kClass, "calc_AAPCInfo_generic",
                         [&] { return summary(dB, dSE, dDF, dAlpha, strIntervalType, strOption); });
}

// w_i = l_i / L; AAPC = sum w_i b_i; variance = sum (w_i s_i)^2 (slopes
// taken as uncorrelated). L = 0 leaves both 0.
void BaseKNRegModel::calc_AAPCWithUncorrVar(double& dAAPC, double& dVariance, const kn::ColumnVector& cvBeta,
                                            const kn::ColumnVector& cvSE, const kn::ColumnVector& cvLengths,
                                            double dTotal, int32_t n) {
  RunEngineMember(kClass, "calc_AAPCWithUncorrVar", [&] {
    dAAPC = 0.0;
    dVariance = 0.0;
    if (dTotal == 0.0) return;
    for (int32_t i = 1; i <= n; ++i) {
      const double w = cvLengths(i) / dTotal;
      dAAPC += w * cvBeta(i);
      const double ws = w * cvSE(i);
      dVariance += ws * ws;
    }
  });
}

// Limits with t (df) when the range lies inside one segment, else the
// normal; the test always uses the normal. Upper limits are not capped.
void BaseKNRegModel::calc_mAAPC_uncorrelated(kn::Matrix& mAAPC, const kn::Matrix& mRanges, int32_t K, double dDF,
                                             const kn::ColumnVector& cvT, const kn::ColumnVector& cvBeta,
                                             const kn::ColumnVector& cvSE, double dAlpha) {
  RunEngineMember(kClass, "calc_mAAPC_uncorrelated", [&] {
    const double q = 1.0 - dAlpha / 2.0;
    const double z = getNormalQuantile(q, 0.0, 1.0);
    // May be the failure marker; that affects only rows whose range lies inside one segment.
    const double t = getTQuantile(q, dDF);
    const int32_t nr = mRanges.Nrows();
    mAAPC.ReSize(nr, 10);
    for (int32_t row = 1; row <= nr; ++row) {
      const double a = mRanges(row, 1);
      const double b = mRanges(row, 2);
      kn::ColumnVector l;
      double total = 0.0;
      calc_WeightsIntervals(l, total, cvT, a, b);
      double est = 0.0;
      double var = 0.0;
      for (int32_t i = 1; i <= K + 1; ++i) {
        // A range of zero total length gets zero weights instead of a division by zero, so its
        // estimate and SE are both 0.
        const double w = total != 0.0 ? l(i) / total : 0.0;
        est += w * cvBeta(i);
        const double ws = w * cvSE(i);
        var += ws * ws;
      }
      const double se = std::sqrt(var);
      const double c = CheckIncludedInSegment(a, b, cvT) ? t : z;
      const bool noCrit = c == kDistributionFailure;  // t with df <= 0
      const double lower = noCrit ? kDistributionFailure : 100.0 * (std::exp(est - c * se) - 1.0);
      const double upper = noCrit ? kDistributionFailure : 100.0 * (std::exp(est + c * se) - 1.0);
      // Because the test is normal even when the limits use t, flag and p-value can disagree: with
      // df = 5 (t about 2.57) and est/se = 2.2 the flag is 0, although 2.2 exceeds 1.96.
      const kn::ColumnVector test = getTestStatPValue(est, se, dDF, 0.0, 1);
      mAAPC(row, 1) = a;
      mAAPC(row, 2) = b;
      mAAPC(row, 3) = est;
      mAAPC(row, 4) = se;
      mAAPC(row, 5) = 100.0 * (std::exp(est) - 1.0);
      mAAPC(row, 6) = lower;
      mAAPC(row, 7) = upper;
      mAAPC(row, 8) = !noCrit && (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
      mAAPC(row, 9) = test(1);
      mAAPC(row, 10) = test(2);
    }
  });
}

kn::ColumnVector BaseKNRegModel::calc_APC_singleInterval(double dBeta, double dSE, double dDF,
                                                         const kn::Matrix& mInterval, double dAlpha) {
  return RunEngineMember(kClass, "calc_APC_singleInterval", [&] {
    kn::ColumnVector b(1);
    kn::ColumnVector se(1);
    b(1) = dBeta;
    se(1) = dSE;
    const kn::ColumnVector bounds(mInterval);
    kn::Matrix table;
    // K = 0 makes a single row, which reads two bounds, so the interval must hold start and end.
    // Unlike the AAPC table, limits and test here both use t.
    calc_mAPC(table, 0, bounds, b, se, dAlpha, dDF);
    return kn::ColumnVector(table.Row(1).t());
  });
}

kn::ColumnVector BaseKNRegModel::calc_AAPC_singleInterval(const kn::ColumnVector& cvRange,
                                                          const OneDimensionArray<kn::Matrix>& capmCoef,
                                                          const kn::ColumnVector& cvParameter, int32_t lOffset,
                                                          int32_t K, double dDF, const kn::Matrix& mRangeSource,
                                                          const kn::ColumnVector& cvTau, double dAlpha) {
  return RunEngineMember(kClass, "calc_AAPC_singleInterval", [&] {
    kn::ColumnVector b, se, T;
    // Must run first: it fills the slopes, SEs and segment bounds that the averaging below reads
    // for segments 1 to K + 1.
    prepare_BetaSEofLineSegs(b, se, T, capmCoef, cvParameter, lOffset, K, mRangeSource, cvTau);
    kn::Matrix ranges(1, 2);
    ranges(1, 1) = cvRange(1);
    ranges(1, 2) = cvRange(2);
    kn::Matrix table;
    calc_mAAPC_uncorrelated(table, ranges, K, dDF, T, b, se, dAlpha);
    return kn::ColumnVector(table.Row(1).t());
  });
}
