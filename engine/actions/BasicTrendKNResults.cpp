/*
 * Manages the record of one fitted trendknot model and derives the AAPC of an x range from it.
 * Copying, resetting and releasing go member by member, so a new member has to be added to each of
 * these by hand. calculateKNMParaResults fills paramResults, which the AAPC calculation then reads
 * together with cvTau and cvObsX; without it no AAPC is written. scaleBackXValues works on the
 * record passed in, not on the object it is called on.
 */
#include "engine/actions/BasicTrendKNResults.h"

#include <cmath>
#include <limits>

#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"

namespace {
constexpr const char* kClass = "BasicTrendKNResults";
}

BasicTrendKNResults::BasicTrendKNResults() { _initToDefault(); }

// Assignment skips the variant results, so in a copy made here they stay as their own constructors
// leave them.
BasicTrendKNResults::BasicTrendKNResults(const BasicTrendKNResults& other) {
  _initToDefault();
  *this = other;
}

BasicTrendKNResults::~BasicTrendKNResults() { _delete_Pointer(); }

BasicTrendKNResults& BasicTrendKNResults::operator=(const BasicTrendKNResults& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> BasicTrendKNResults& {
    // Needed for more than speed: the labels are released below before they are copied, so
    // self-assignment would lose them.
    if (this == &other) return *this;
    lKNNum = other.lKNNum;
    lMBETA = other.lMBETA;
    cvBetaDelta = other.cvBetaDelta;
    cvTau = other.cvTau;
    capcvPredY = other.capcvPredY;
    capcvErrors = other.capcvErrors;
    dRSS = other.dRSS;
    bPerfectFit = other.bPerfectFit;
    mXtWX = other.mXtWX;
    mXtWX2 = other.mXtWX2;
    cvJumpGammaInfo = other.cvJumpGammaInfo;
    cvJumpInterceptInfo = other.cvJumpInterceptInfo;
    cvJumpCompRatio = other.cvJumpCompRatio;
    mProfileSSE = other.mProfileSSE;
    mLimitsCI = other.mLimitsCI;
    dBIC = other.dBIC;
    dDegreeFreedom = other.dDegreeFreedom;
    lNumParam = other.lNumParam;
    dMSE = other.dMSE;
    dPhi = other.dPhi;
    paramResults = other.paramResults;
    dAlpha = other.dAlpha;
    dKNSigLevel = other.dKNSigLevel;
    dAPCSigLevel = other.dAPCSigLevel;
    dAAPCSigLevel = other.dAAPCSigLevel;
    dSpecialSigLevel = other.dSpecialSigLevel;
    cvObsX = other.cvObsX;
    cvGridX = other.cvGridX;
    mAAPCIntervals = other.mAAPCIntervals;
    mAPC = other.mAPC;
    mAAPC = other.mAAPC;
    mSpecialAAPC = other.mSpecialAAPC;
    mSpecialAPC = other.mSpecialAPC;
    mSpecialTauCI = other.mSpecialTauCI;
    castrIntervalLabels._release_AllocatedStorage();
    castrIntervalLabels._allocate_Storage_To_Pointer(other.castrIntervalLabels.Size);
    for (int32_t i = 0; i < other.castrIntervalLabels.Size.Dimension1; ++i)
      castrIntervalLabels[i] = other.castrIntervalLabels[i];
    actionData = other.actionData;
    actionOptions = other.actionOptions;
    lNumSpecialAAPCMethods = other.lNumSpecialAAPCMethods;
    lNumSpecialAPCMethods = other.lNumSpecialAPCMethods;
    return *this;
  });
}

// Both steps are needed: the release leaves the scalars alone, and the defaults leave arrays,
// paramResults, data and options alone.
BasicTrendKNResults& BasicTrendKNResults::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void BasicTrendKNResults::_initToDefault() {
  lKNNum = 0;
  lMBETA = 0;
  dRSS = 0.0;
  bPerfectFit = false;
  // Infinity makes a model without a computed BIC compare worse than one with a finite BIC, as
  // smaller is better.
  dBIC = std::numeric_limits<double>::infinity();
  dDegreeFreedom = 0.0;
  lNumParam = 0;
  dMSE = 0.0;
  dPhi = 0.0;
  dAlpha = 0.0;
  dKNSigLevel = 0.05;
  dAPCSigLevel = 0.05;
  dAAPCSigLevel = 0.05;
  dSpecialSigLevel = 0.05;
  lNumSpecialAAPCMethods = 10;
  lNumSpecialAPCMethods = 10;
  cvBetaDelta.CleanUp();
  cvTau.CleanUp();
  cvObsX.CleanUp();
  cvGridX.CleanUp();
  cvJumpGammaInfo.CleanUp();
  cvJumpInterceptInfo.CleanUp();
  cvJumpCompRatio.CleanUp();
  mXtWX.CleanUp();
  mXtWX2.CleanUp();
  mProfileSSE.CleanUp();
  mLimitsCI.CleanUp();
  mAAPCIntervals.CleanUp();
  mAPC.CleanUp();
  mAAPC.CleanUp();
  mSpecialAAPC.CleanUp();
  mSpecialAPC.CleanUp();
  mSpecialTauCI.CleanUp();
}

// The counts survive this call, so lKNNum may still name trendknots that cvTau no longer holds;
// use the integer assignment to get a consistent empty record.
void BasicTrendKNResults::_delete_Pointer() {
  cvBetaDelta.CleanUp();
  cvTau.CleanUp();
  capcvPredY._release_AllocatedStorage();
  capcvErrors._release_AllocatedStorage();
  mXtWX.CleanUp();
  mXtWX2.CleanUp();
  mProfileSSE.CleanUp();
  mLimitsCI.CleanUp();
  mAAPCIntervals.CleanUp();
  mAPC.CleanUp();
  mAAPC.CleanUp();
  mSpecialAAPC.CleanUp();
  mSpecialAPC.CleanUp();
  mSpecialTauCI.CleanUp();
  cvJumpGammaInfo.CleanUp();
  cvJumpInterceptInfo.CleanUp();
  cvJumpCompRatio.CleanUp();
  cvObsX.CleanUp();
  cvGridX.CleanUp();
  paramResults._delete_Pointer();
  castrIntervalLabels._release_AllocatedStorage();
  actionData._delete_Pointer();
  actionOptions._delete_Pointer();
}

void BasicTrendKNResults::_release_AllocatedStorage() { _delete_Pointer(); }

// calculateSpecialAAPC still works afterwards, since it reads the estimates and not the data copy.
void BasicTrendKNResults::release_StorageDataInfo() { actionData._delete_Pointer(); }

// Call it once per fit: nothing records that the shift was applied, so a second call would move
// everything again.
void BasicTrendKNResults::scaleBackXValues(OneDimensionArray<kn::ColumnVector>& x, BasicTrendKNResults& result,
                                           double shift) {
  RunEngineMember(kClass, "scaleBackXValues", [&] {
    for (int32_t g = 0; g < x.Size.Dimension1; ++g) {
      kn::ColumnVector& v = x[g];
      for (int32_t i = 1; i <= v.Nrows(); ++i) v(i) += shift;
    }
    kn::Matrix& lim = result.mLimitsCI;
    for (int32_t r = 1; r <= lim.Nrows(); ++r)
      for (int32_t c = 1; c <= lim.Ncols(); ++c) lim(r, c) += shift;
    for (int32_t j = 1; j <= result.cvTau.Nrows(); ++j) result.cvTau(j) += shift;
    // alpha on the data scale = alpha - shift * first slope.
    const int32_t p = result.lMBETA;
    // Follows from a + b(x - shift) = (a - shift b) + b x. With shift 1990, intercept 5 and slope
    // 0.02 the new intercept is 5 - 39.8 = -34.8. Slopes and slope changes stay, because x and the
    // trendknots move together.
    for (int32_t i = 1; i <= p - 1; ++i)
      result.cvBetaDelta(i) = result.cvBetaDelta(i) - shift * result.cvBetaDelta(p);
    if (result.actionOptions.lJumpModel != 0) result.actionOptions.dJumpPoint += shift;
  });
}

void BasicTrendKNResults::calculateKNMParaResults(const TrendKNActionData& data,
                                                  const TrendKNActionOptions& /*unusedOptions*/,
                                                  BasicTrendKNResults& result) {
  RunEngineMember(kClass, "calculateKNMParaResults", [&] {
    ForAllTrendKNAction action;
    // The options come from the result, so the tests match the settings of its own fit.
    action.actionData = data;
    action.actionOptions = result.actionOptions;
    action.calculateVarTStatPValueParam(result);
    // The action keeps the estimates in its own member, so they are copied out before it goes out
    // of scope.
    result.paramResults = action.paramResults;
  });
}

// With bounds 1990, 2000, 2010 the range 1995 to 2000 is inside a segment, but 1995 to 2005 is
// not. Fewer than two bounds give false.
bool BasicTrendKNResults::CheckIncludedInSegment(double start, double end, const kn::ColumnVector& bounds) {
  const int32_t m = bounds.Nrows();
  for (int32_t i = 1; i <= m - 1; ++i)
    if (start >= bounds(i) && bounds(i + 1) >= end) return true;
  return false;
}

void BasicTrendKNResults::calculateSpecialAAPC(const kn::ColumnVector& range, kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPC", [&] {
    result.ReSize(9);
    calculateSpecialAAPCOldMethod(range, result);
  });
}

void BasicTrendKNResults::calculateSpecialAAPCOldMethod(const kn::ColumnVector& range, kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPCOldMethod", [&] {
    if (paramResults.lMBETA <= 0) return;
    const int32_t K = lKNNum;
    const int32_t S = K + 1;
    const int32_t p = lMBETA;
    // K trendknots and the two ends of the observed x make K + 2 bounds for K + 1 segments. cvTau
    // and cvObsX must be on the same x scale, and so must the range.
    kn::ColumnVector bounds(K + 2);
    bounds(1) = cvObsX(1);
    for (int32_t j = 1; j <= K; ++j) bounds(j + 1) = cvTau(j);
    bounds(K + 2) = cvObsX(cvObsX.Nrows());
    kn::ColumnVector slope(S), se(S);
    const kn::Matrix& general = paramResults.capmGeneralPara[0];
    for (int32_t s = 1; s <= S; ++s) {
      // Segment slopes sit at every second entry from p on: for p = 2 these are entries 2, 4, 6.
      // Their standard errors are in rows 2, 4, 6 of the first group's matrix.
      slope(s) = paramResults.cvGeneralPara(p - 2 + 2 * s);
      se(s) = general(2 * s, 2);
    }
    const double df = paramResults.dDegreeFreedom;
    const double zq = getNormalQuantile(1.0 - dAAPCSigLevel / 2.0, 0.0, 1.0);
    const double tq = getTQuantile(1.0 - dAAPCSigLevel / 2.0, df);
    const double start = range(1), end = range(2);
    // len(s) = overlap of [start, end] with segment s; b = sum w(s) slope(s)
    // and var = sum (w(s) se(s))^2 with w = len / sum len.
    kn::ColumnVector len(S);
    double L = 0.0;
    for (int32_t s = 1; s <= S; ++s) {
      // For bounds 1990, 2000, 2010 and the range 1995 to 2005 both overlaps are 5, so each weight
      // is 0.5. A segment outside the range gives a negative difference, which is cut to 0.
      const double hi = end < bounds(s + 1) ? end : bounds(s + 1);
      const double lo = start > bounds(s) ? start : bounds(s);
      len(s) = hi - lo > 0.0 ? hi - lo : 0.0;
      L += len(s);
    }
    double b = 0.0, var = 0.0;
    // Guards the division when the range overlaps no segment. b and SE then stay 0, which gives an
    // AAPC of 0, flag 0 and p-value 1.
    if (L != 0.0) {
      for (int32_t s = 1; s <= S; ++s) {
        const double w = len(s) / L;
        b += w * slope(s);
        // With weights 0.5, slopes 0.02 and -0.01 and errors 0.004 and 0.003, b is 0.005 and var
        // is 0.00000625, so SE is 0.0025.
        var += (w * se(s)) * (w * se(s));
      }
    }
    // Inside one segment that segment has weight 1 and b is its slope, so the t quantile applies;
    // a range across a trendknot takes the normal one.
    const double crit = CheckIncludedInSegment(start, end, bounds) ? tq : zq;
    const double SE = std::sqrt(var);
    const double aapc = 100.0 * (std::exp(b) - 1.0);
    const double lower = 100.0 * (std::exp(b - crit * SE) - 1.0);
    const double upper = 100.0 * (std::exp(b + crit * SE) - 1.0);
    // A limit of exactly 0 does not count as significant.
    const double flag = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    const double stat = SE > 0.0 ? b / SE : 0.0;
    // Uses the normal distribution even where the limits use t, so with few degrees of freedom the
    // flag can be 0 although the p-value is below the level.
    const double pval = 2.0 * (1.0 - getNormalCDF(std::fabs(stat), 0.0, 1.0));
    result(1) = b;
    result(2) = SE;
    result(3) = df;
    result(4) = aapc;
    result(5) = lower;
    result(6) = upper;
    result(7) = flag;
    result(8) = stat;
    result(9) = pval;
  });
}
