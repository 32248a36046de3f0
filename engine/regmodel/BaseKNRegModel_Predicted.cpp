// BaseKNRegModel: fitted values of a segmented line, simulated responses
// drawn from it, and the converters of AAPC result vectors.

#include <algorithm>
#include <cmath>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/ResampledErrors.h"
#include "records/IndexedValues.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

using ClassesRandomFuns::RandomZeroToOne;

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// Seed of the split of two-group errors: equal inputs split alike.
constexpr uint32_t kDivideSeed = 7652;

using resampled_errors::FittedValue;

// Splits the coefficient vector into the parts FittedValue takes: the first p0 entries are
// intercepts followed by the first slope at position p0, and the rest are slope changes. With p0 =
// 2 and beta = (1, 0.5, -0.2), a is 1, b is 0.5 and d is (-0.2).
kn::ColumnVector fittedValues(const kn::ColumnVector& tau, const kn::ColumnVector& beta, int32_t p0, int32_t s,
                              const kn::ColumnVector& x) {
  const int32_t nd = beta.Nrows() - p0;
  kn::ColumnVector d(nd > 0 ? nd : 0);
  for (int32_t i = 1; i <= d.Nrows(); ++i) d(i) = beta(p0 + i);
  const double b = beta(p0);
  // With p0 = 2 there is one intercept and s is ignored. Otherwise s, counted from 1, picks the
  // group's intercept: for p0 = 3, s = 2 takes beta(2) and the slope is beta(3). An s below 1
  // gives the line without an intercept.
  const double a = p0 == 2 ? beta(1) : (s < 1 ? 0.0 : beta(s));
  kn::ColumnVector y(x.Nrows());
  for (int32_t i = 1; i <= x.Nrows(); ++i) y(i) = FittedValue(tau, d, b, x(i), a);
  return y;
}

// Fitted values at x and the scaled errors e of the method word (e empty for
// an unknown word). Draws in x order.
void drawErrors(kn::ColumnVector& y, kn::ColumnVector& e, RandomZeroToOne& gen, const kn::ColumnVector& tau,
                const kn::ColumnVector& d, double a, double b, double sigma, const kn::Matrix& mSqrtV,
                const kn::ColumnVector& x, const kn::ColumnVector& r, double upper, double lower,
                int32_t lEmpiricalQuantileMethod, const KnString& method) {
  const int32_t n = x.Nrows();
  y.ReSize(n);
  e.ReSize(n);
  // At most one of these four flags is true, and the rest of the function branches on them alone.
  const bool normal = method == "Simulating";
  const bool quantile = method == "SimulatingQuantile";
  const bool ecdf = method == "SimulatingEmpiricalCDF";
  const bool connected = method == "SimulatingEmpiricalCDFConnectedLines";
  kn::ColumnVector V;
  // The support depends on r and the two bounds but not on x, so it is built once before the loop.
  // It has two more points than r, while the draw below is still passed nr, the number of
  // residuals.
  if (ecdf || connected) V = resampled_errors::EmpiricalSupport(r, upper, lower);
  kn::ColumnVector u1(1);
  const int32_t nr = r.Nrows();
  for (int32_t i = 1; i <= n; ++i) {
    y(i) = FittedValue(tau, d, b, x(i), a);
    if (normal) {
      // Turns one uniform number into a standard normal one through the inverse distribution
      // function; sigma is applied after the loop.
      e(i) = getNormalQuantile(gen.getRandom(), 0.0, 1.0);
    } else if (quantile) {
      // The quantile function takes a vector of probabilities, so the single uniform number
      // travels in a one-element vector and the first result is taken.
      u1(1) = gen.getRandom();
      e(i) = getEmpiricalQuantiles(r, u1, true)(1);
    } else if (ecdf || connected) {
      e(i) = resampled_errors::DrawEmpiricalCDF([&gen] { return gen.getRandom(); }, V.data(), nr,
                                                lEmpiricalQuantileMethod, connected);
    }
  }
  // An unknown method word has drawn nothing from gen, so the random sequence has not moved. The
  // empty e is the signal both callers test; y is already complete.
  if (!(normal || quantile || ecdf || connected)) {
    e.CleanUp();
    return;
  }
  // The whitened errors take the error covariance back: e = mSqrtV e
  // (times sigma for the normal draws).
  kn::ColumnVector scaled = mSqrtV * e;
  // Standard normal draws have unit spread and need sigma. The other three methods draw from the
  // residuals r, whose own spread already sets the size of the errors.
  if (normal)
    for (int32_t i = 1; i <= n; ++i) scaled(i) = sigma * scaled(i);
  e = scaled;
}

}  // namespace

// Extends the residuals by one point at each end, giving nr + 2 support points. r must be in
// ascending order and hold at least one value, because r(1) and r(nr) are taken as its extremes.
// For r = (-2, -1, 0, 1, 2) the median is 0 and the median absolute deviation 1, so D = 5.189 and
// the end points are -5.189 and 5.189.
kn::ColumnVector resampled_errors::EmpiricalSupport(const kn::ColumnVector& r, double dUpperQuadra,
                                                   double dLowerQuadra) {
  const int32_t nr = r.Nrows();
  const double m = getMedian(r);
  kn::ColumnVector absDev(nr);
  for (int32_t k = 1; k <= nr; ++k) absDev(k) = std::fabs(r(k) - m);
  const double D = 5.189 * getMedian(absDev);
  const double w = (2.0 / nr) * (dUpperQuadra - dLowerQuadra);
  kn::ColumnVector V(nr + 2);
  for (int32_t k = 1; k <= nr; ++k) V(k + 1) = r(k);
  // The end point has to lie outside the residuals. If r(1) is already at or beyond m - D, the
  // step w is taken from r(1) instead: with r = (-10, -1, 0, 1, 2) and bounds 1 and -1, w = 0.4 *
  // 2 = 0.8 and V(1) = -10.8.
  V(1) = m - D < r(1) ? m - D : r(1) - w;
  V(nr + 2) = r(nr) < m + D ? m + D : r(nr) + w;
  return V;
}

// The slope dB comes before dX and the intercept dA comes last, while the simulation methods below
// take dA before dB. Both are doubles, so the compiler does not notice a swap.
double BaseKNRegModel::calc_predictedY_singleGSingleX(const kn::ColumnVector& cvTau, const kn::ColumnVector& cvD,
                                                      double dB, double dX, double dA) {
  return RunEngineMember(kClass, "calc_predictedY_singleGSingleX",
                         [&] { return FittedValue(cvTau, cvD, dB, dX, dA); });
}

// lGroup counts from 1. findTheBestTau calls this with the trendknots themselves as cvX to get the
// fitted values at the joins.
kn::ColumnVector BaseKNRegModel::calc_predictedY_XValues(const kn::ColumnVector& cvTau,
                                                         const kn::ColumnVector& cvBetaDelta, int32_t lMBETA,
                                                         int32_t lGroup, const kn::ColumnVector& cvX) {
  return RunEngineMember(kClass, "calc_predictedY_XValues",
                         [&] { return fittedValues(cvTau, cvBetaDelta, lMBETA, lGroup, cvX); });
}

// Simulates one response: the fitted line plus errors of the chosen method. mSqrtV must have as
// many columns as cvX has rows, since it multiplies the error vector.
kn::ColumnVector BaseKNRegModel::calc_dY_singleGXValues(RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                                        const kn::ColumnVector& cvD, double dA, double dB,
                                                        double dSigma, const kn::Matrix& mSqrtV,
                                                        const kn::ColumnVector& cvX, const kn::ColumnVector& cvErrors,
                                                        double dUpperQuadra, double dLowerQuadra,
                                                        int32_t lEmpiricalQuantileMethod, int32_t /*lReplicate*/,
                                                        const KnString& strMethod) {
  return RunEngineMember(kClass, "calc_dY_singleGXValues", [&] {
    kn::ColumnVector y, e;
    drawErrors(y, e, gen, cvTau, cvD, dA, dB, dSigma, mSqrtV, cvX, cvErrors, dUpperQuadra, dLowerQuadra,
               lEmpiricalQuantileMethod, strMethod);
    // For an unknown method word the result is the fitted line without errors.
    if (e.Nrows() == 0) return y;
    // The explicit conversion gives both return statements the same type, which a lambda with a
    // deduced return type requires.
    return kn::ColumnVector(y + e);
  });
}

// Draws one error vector for all of cvX and shares it out between two groups. The simulated
// responses come back in cvDY1 and cvDY2; the return value is the fitted line without errors. With
// 5 rows in cvX, cvPredY1 must have 2 rows and cvPredY2 must have 3.
kn::ColumnVector BaseKNRegModel::calc_dY_singleGXValues_TwoGroup(
    RandomZeroToOne& gen, const kn::ColumnVector& cvTau, const kn::ColumnVector& cvD, double dA, double dB,
    double dSigma, const kn::Matrix& mSqrtV, const kn::ColumnVector& cvX, const kn::ColumnVector& cvErrors,
    double dUpperQuadra, double dLowerQuadra, int32_t lEmpiricalQuantileMethod, int32_t /*lReplicate*/,
    const KnString& strMethod, const kn::ColumnVector& cvPredY1, const kn::ColumnVector& cvPredY2,
    kn::ColumnVector& cvDY1, kn::ColumnVector& cvDY2) {
  return RunEngineMember(kClass, "calc_dY_singleGXValues_TwoGroup", [&] {
    kn::ColumnVector y, e;
    drawErrors(y, e, gen, cvTau, cvD, dA, dB, dSigma, mSqrtV, cvX, cvErrors, dUpperQuadra, dLowerQuadra,
               lEmpiricalQuantileMethod, strMethod);
    if (e.Nrows() == 0) {
      // No errors drawn: both halves are zeros.
      e.ReSize(y.Nrows());
    }
    kn::ColumnVector h1, h2;
    // The split uses its own generator, so gen advances only by the error draws.
    RandomlyDivideVector(e.Nrows(), e, h1, h2);
    cvDY1 = cvPredY1 + h1;
    cvDY2 = cvPredY2 + h2;
    return y;
  });
}

// Shuffles the positions 1 to n by sorting them on random keys, then cuts the order in two. The
// keys depend on n alone, so vectors of equal length are divided at the same positions whatever
// their values. cvValues needs at least n entries.
void BaseKNRegModel::RandomlyDivideVector(int32_t n, const kn::ColumnVector& cvValues, kn::ColumnVector& cvHalf1,
                                          kn::ColumnVector& cvHalf2) {
  RunEngineMember("ClassesKNRegModels", "RandomlyDivideVector", [&] {
    RandomZeroToOne gen;
    gen.setSeed(kDivideSeed);
    OneDimensionArray<IndexedValues> pairs(n > 0 ? n : 0);
    for (int32_t i = 0; i < n; ++i) {
      pairs[i].lIndex = i + 1;
      pairs[i].dValue = gen.getRandom();
    }
    sortPairsByValue(pairs);
    // Integer division sends the odd element to the second half: n = 5 gives 2 and 3.
    const int32_t h = n / 2;
    kn::ColumnVector a(h > 0 ? h : 0);
    kn::ColumnVector b(n - h > 0 ? n - h : 0);
    for (int32_t i = 0; i < n; ++i) {
      const double v = cvValues(pairs[i].lIndex);
      if (i < h)
        a(i + 1) = v;
      else
        b(i - h + 1) = v;
    }
    // The outputs are assigned after the last read of cvValues, so either of them may be the same
    // object as the input.
    cvHalf1 = a;
    cvHalf2 = b;
  });
}

// The long form is the range's two ends, then entries 1, 2 and 4 to 9 of the short form. Entry 3
// has no place in it and is dropped.
kn::ColumnVector BaseKNRegModel::convert_AAPCResults_shorttolong(const kn::ColumnVector& cvShort,
                                                                 const kn::ColumnVector& cvRange) {
  return RunEngineMember(kClass, "convert_AAPCResults_shorttolong", [&] {
    kn::ColumnVector l(10);
    l(1) = cvRange(1);
    l(2) = cvRange(2);
    l(3) = cvShort(1);
    l(4) = cvShort(2);
    for (int32_t i = 4; i <= 9; ++i) l(i + 1) = cvShort(i);
    return l;
  });
}

// Reverses convert_AAPCResults_shorttolong. The range is dropped, and the caller has to supply
// entry 3 because the long form does not carry it.
kn::ColumnVector BaseKNRegModel::convert_AAPCResults_longtoshort(const kn::ColumnVector& cvLong, double dValue3) {
  return RunEngineMember(kClass, "convert_AAPCResults_longtoshort", [&] {
    kn::ColumnVector s(9);
    s(1) = cvLong(3);
    s(2) = cvLong(4);
    s(3) = dValue3;
    for (int32_t i = 5; i <= 10; ++i) s(i - 1) = cvLong(i);
    return s;
  });
}

kn::ColumnVector BaseKNRegModel::get_predictedYInfo_SingleXValue(const kn::ColumnVector& cvTau,
                                                                 const kn::ColumnVector& cvBetaDelta, int32_t lMBETA,
                                                                 int32_t lGroup, double dAlpha, const kn::Matrix& mCov,
                                                                 double dX) {
  return RunEngineMember(kClass, "get_predictedYInfo_SingleXValue", [&] {
    kn::ColumnVector x1(1);
    x1(1) = dX;
    const double yhat = fittedValues(cvTau, cvBetaDelta, lMBETA, lGroup, x1)(1);
    // Contrast c of the fitted value: intercept, x, and x - tau_k past each
    // trendknot; var = c'Cc.
    const int32_t m = mCov.Ncols();
    // Entries not set below must remain zero. With lMBETA = 2, trendknots 5 and 8 and dX = 7, c
    // becomes (1, 7, 2, 0): the second trendknot lies beyond dX and contributes nothing.
    kn::ColumnVector c(m);
    // The choice of intercept must match the one in fittedValues, or the variance would belong to
    // a different line than yhat.
    if (lMBETA == 2)
      c(1) = 1.0;
    else if (lGroup >= 1)
      c(lGroup) = 1.0;
    c(lMBETA) = dX;
    // The columns of mCov after lMBETA pair with the trendknots in order, so cvTau needs at least
    // m - lMBETA entries.
    for (int32_t j = lMBETA + 1; j <= m; ++j) {
      const int32_t k = j - lMBETA;
      if (dX > cvTau(k)) c(j) = dX - cvTau(k);
    }
    double var = 0.0;
    for (int32_t i = 1; i <= m; ++i) {
      double s = 0.0;
      for (int32_t j = 1; j <= m; ++j) s += mCov(i, j) * c(j);
      var += c(i) * s;
    }
    return getTestStatPValueCI(yhat, std::sqrt(var), 0.0, dAlpha, 0.0, 1);
  });
}

// Widens the interval of the fitted value to that of a new observation by adding the error
// variance. Elements 1 and 2 of the first result serve as estimate and standard error; a standard
// error of 0.3 with dSigma = 0.4 gives 0.5.
kn::ColumnVector BaseKNRegModel::get_dYInfo_SingleXValue(const kn::ColumnVector& cvTau,
                                                         const kn::ColumnVector& cvBetaDelta, int32_t lMBETA,
                                                         int32_t lGroup, double dAlpha, const kn::Matrix& mCov,
                                                         double dSigma, double dX) {
  return RunEngineMember(kClass, "get_dYInfo_SingleXValue", [&] {
    const kn::ColumnVector v = get_predictedYInfo_SingleXValue(cvTau, cvBetaDelta, lMBETA, lGroup, dAlpha, mCov, dX);
    const double se = std::sqrt(v(2) * v(2) + dSigma * dSigma);
    return getTestStatPValueCI(v(1), se, 0.0, dAlpha, 0.0, 1);
  });
}

double BaseKNRegModel::calc_dY_singleGSingleX(RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                              const kn::ColumnVector& cvD, double dA, double dB, double dSigma,
                                              double dX) {
  return RunEngineMember(kClass, "calc_dY_singleGSingleX", [&] {
    const double yhat = FittedValue(cvTau, cvD, dB, dX, dA);
    return yhat + dSigma * getNormalQuantile(gen.getRandom(), 0.0, 1.0);
  });
}

// This overload takes no covariance root, so each error is an independent normal draw with
// standard deviation dSigma. It uses one uniform number per x in order, the same sequence as
// calling calc_dY_singleGSingleX for each x in turn.
kn::ColumnVector BaseKNRegModel::calc_dY_singleGXValues(RandomZeroToOne& gen, const kn::ColumnVector& cvTau,
                                                        const kn::ColumnVector& cvD, double dA, double dB,
                                                        double dSigma, const kn::ColumnVector& cvX) {
  return RunEngineMember(kClass, "calc_dY_singleGXValues", [&] {
    kn::ColumnVector y(cvX.Nrows());
    for (int32_t i = 1; i <= cvX.Nrows(); ++i) {
      const double yhat = FittedValue(cvTau, cvD, dB, cvX(i), dA);
      y(i) = yhat + dSigma * getNormalQuantile(gen.getRandom(), 0.0, 1.0);
    }
    return y;
  });
}
