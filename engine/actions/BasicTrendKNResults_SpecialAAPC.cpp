// Special AAPC methods of a fitted model: delta-method intervals that carry
// the uncertainty of the trendknot locations (the Muggeo method and its
// bias-adjusted and range-restricted forms, the end-line method), intervals
// from resampled fits, and six full-variance standard errors.
//
// Notation: K trendknots, nSeg = K + 1 segments with boundaries t_1 = min x,
// t_(j+1) = tau_j, t_(K+2) = max x; b0_j, b1_j the intercept and slope of
// segment j (log scale) from the general change-point estimates; V their
// covariance (row 2j - 1 intercept, 2j slope of segment j).

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/KnDebugSink.h"
#include "core/knDebugFiles.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"
#include "stats/MatrixHelpers.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BasicTrendKNResults";
constexpr double kLogUpperCap = 80.0;      // log-scale upper limit above which 1e50 is reported
constexpr double kUnboundedUpper = 1e50;
// A lower limit of exactly -100 % is reported as 100 (1e-6 - 1).
constexpr double kLowestLower = 100.0 * (1e-6 - 1.0);

double scalar(const kn::Matrix& m) { return m(1, 1); }

double flagOf(double lower, double upper) { return lower > 0.0 || upper < 0.0 ? 1.0 : 0.0; }

// The interval block of every special method with critical value c.
// bCapInfinity: an upper limit of +inf becomes 1e50 with a diagnostic line.
void intervalBlock(kn::ColumnVector& result, double b, double SE, double df, double c, bool bCapInfinity) {
  const double aapc = 100.0 * (std::exp(b) - 1.0);
  double lower = 100.0 * (std::exp(b - c * SE) - 1.0);
  double upper = b + c * SE > kLogUpperCap ? kUnboundedUpper : 100.0 * (std::exp(b + c * SE) - 1.0);
  const double flag = flagOf(lower, upper);
  const double stat = SE > 0.0 ? b / SE : 0.0;
  const double p = 2.0 * (1.0 - getNormalCDF(std::fabs(stat), 0.0, 1.0));
  if (lower == -100.0) lower = kLowestLower;
  if (bCapInfinity && std::isinf(upper) && upper > 0.0) {
    if (KnDebugSinkEnabled()) {
      std::ostringstream os;
      os << "dAAPCValue = " << aapc << ", dAAPCLower = " << lower << "\ndSlope = " << b << ", dSE = " << SE
         << ", dValue = " << c << "\ndAAPCUpper = " << upper << ", dSlope+dValue*dSE = " << b + c * SE
         << ", exp(dSlope+dValue*dSE) = " << std::exp(b + c * SE) << "\n";
      KnDebugSinkWrite(os.str());
    }
    upper = kUnboundedUpper;
  }
  result(1) = b;
  result(2) = SE;
  result(3) = df;
  result(4) = aapc;
  result(5) = lower;
  result(6) = upper;
  result(7) = flag;
  result(8) = stat;
  result(9) = p;
}

// A copy of v with entries 5 to 7 replaced by (lower, upper, flag).
kn::ColumnVector withLimits(const kn::ColumnVector& v, double lower, double upper) {
  kn::ColumnVector out = v;
  out(5) = lower;
  out(6) = upper;
  out(7) = flagOf(lower, upper);
  return out;
}

double minOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = v(i) < m ? v(i) : m;
  return m;
}

double maxOf(const kn::ColumnVector& v) {
  double m = v(1);
  for (int32_t i = 2; i <= v.Nrows(); ++i) m = v(i) > m ? v(i) : m;
  return m;
}

// Diagnostic dump of the intermediate matrices of a negative variance
// ("IntermData.txt" in the working folder; debug runs only).
void dumpNegativeVariance(const kn::Matrix& a, const kn::Matrix& b, const kn::Matrix& c, const kn::Matrix& d,
                          const kn::Matrix& xi11, const kn::Matrix& xi12, const kn::Matrix& xi22,
                          const kn::Matrix& d11, const kn::Matrix& d12, const kn::Matrix& d22) {
  if (!KnDebugSinkEnabled()) return;
  const KnString file("IntermData.txt");
  ClearFile(file);
  AppendMatrixToFile(file, "cvHatBeta.t() * mB1 * mXi1D11", a);
  AppendMatrixToFile(file, "cvHatWH.t() * mAH ", b);
  AppendMatrixToFile(file, "cvHatBeta.t() * mB1", c);
  AppendMatrixToFile(file, "cvHatBetaH.t() * mBh", d);
  AppendMatrixToFile(file, "mXi1D11", xi11);
  AppendMatrixToFile(file, "mXi1D12", xi12);
  AppendMatrixToFile(file, "mXi1D22", xi22);
  AppendMatrixToFile(file, "mD11", d11);
  AppendMatrixToFile(file, "mD12", d12);
  AppendMatrixToFile(file, "mD22", d22);
  KnDebugSinkWrite("Negative variance of a special AAPC: intermediate matrices in IntermData.txt\n");
}

// The delta-method AAPC of the range by method lMethod (see the header).
void muggeoMethod(BasicTrendKNResults& r, const kn::ColumnVector& range, kn::ColumnVector& result, int32_t lMethod) {
  if (r.paramResults.lMBETA <= 0) return;
  // The boundaries t, the range S..E, the segment intercepts b0 and slopes
  // b1 and their covariance.
  const int32_t K = r.lKNNum;
  const int32_t nSeg = K + 1;
  kn::ColumnVector t(K + 2);
  t(1) = minOf(r.cvObsX);
  for (int32_t j = 1; j <= K; ++j) t(j + 1) = r.cvTau(j);
  t(K + 2) = maxOf(r.cvObsX);
  const double S = range(1);
  const double E = range(2);
  const kn::ColumnVector& est = r.paramResults.cvGeneralPara;
  kn::ColumnVector b0(nSeg), b1(nSeg);
  for (int32_t j = 1; j <= nSeg; ++j) {
    b0(j) = est(r.lMBETA + 2 * j - 3);
    b1(j) = est(r.lMBETA + 2 * j - 2);
  }
  const kn::Matrix& V = r.paramResults.mCovariance;
  const double df = r.paramResults.dDegreeFreedom;
  const double a = r.dAAPCSigLevel;

  // Overlap weights of the segments with the range, normalised by the
  // covered length W.
  kn::ColumnVector wn(nSeg);
  double W = 0.0;
  for (int32_t j = 1; j <= nSeg; ++j) {
    const double hi = E < t(j + 1) ? E : t(j + 1);
    const double lo = S > t(j) ? S : t(j);
    wn(j) = hi - lo > 0.0 ? hi - lo : 0.0;
    W += wn(j);
  }
  for (int32_t j = 1; j <= nSeg; ++j) wn(j) = W != 0.0 ? wn(j) / W : 0.0;

  // Segments of the range and the trendknots tau_nA .. tau_nB inside the
  // closed range.
  int32_t segStart = 1, segEnd = 1;
  for (int32_t j = 1; j <= nSeg; ++j) {
    if (t(j) <= S) segStart = j;
    if (t(j) < E) segEnd = j;
  }
  const int32_t m = segEnd - segStart + 1;
  const int32_t flagStart = segStart > 1 && t(segStart) == S ? 1 : 0;
  const int32_t flagEnd = segEnd < nSeg && t(segEnd + 1) == E ? 1 : 0;
  const int32_t nA = segStart - flagStart;
  const int32_t nB = segEnd + flagEnd - 1;

  // In-range weights and slopes.
  kn::ColumnVector wH(m), sH(m);
  for (int32_t i = 1; i <= m; ++i) {
    wH(i) = wn(segStart + i - 1);
    sH(i) = b1(segStart + i - 1);
  }
  if (lMethod == 6 || lMethod == 8 || lMethod == 9) return;

  const double z = getNormalQuantile(1.0 - a / 2.0, 0.0, 1.0);
  if (lMethod == 7) {
    // b = ((E b1_(nB+1) + b0_(nB+1)) - (S b1_nA + b0_nA)) / (E - S): the
    // slope between the fitted lines at the range ends; var = g'V4 g / (E -
    // S)^2 with g = (-1, -S, 1, E).
    const double tq = getTQuantile(1.0 - a / 2.0, df);
    const double c = r.actionOptions.strQuantileType == "TValue" ? tq : z;
    const double b = ((E * b1(nB + 1) + b0(nB + 1)) - (S * b1(nA) + b0(nA))) / (E - S);
    const int32_t idx[4] = {2 * nA - 1, 2 * nA, 2 * nB + 1, 2 * nB + 2};
    const double g[4] = {-1.0, -S, 1.0, E};
    double q = 0.0;
    for (int32_t i = 0; i < 4; ++i) {
      double row = 0.0;
      for (int32_t j = 0; j < 4; ++j) row += V(idx[i], idx[j]) * g[j];
      q += g[i] * row;
    }
    // A negative variance is not corrected here: SE is then not a number.
    const double SE = std::sqrt(q / ((E - S) * (E - S)));
    intervalBlock(result, b, SE, df, c, false);
    // First order: e^b (1 -/+ c SE); second order adds h = (c SE)^2 / 2.
    const double eb = std::exp(b);
    r.cvSpecialAAPCAltDelta =
        withLimits(result, 100.0 * (eb * (1.0 - c * SE) - 1.0), 100.0 * (eb * (1.0 + c * SE) - 1.0));
    const double h = 0.5 * (c * SE) * (c * SE);
    r.capcvSpecialAAPCVariants[11] = withLimits(result, 100.0 * (eb * ((1.0 - c * SE) + h) - 1.0),
                                                100.0 * (eb * (1.0 + c * SE + h) - 1.0));
    return;
  }

  // D: derivatives of tau_j = (b0_j - b0_(j+1)) / (b1_(j+1) - b1_j) by
  // the parameters of its two segments (method 3 adds the bias terms).
  kn::Matrix D(K, 2 * nSeg);
  for (int32_t j = 1; j <= K; ++j) {
    const double dl = b1(j + 1) - b1(j);
    double c1 = 0.0, c2 = 0.0;
    if (lMethod == 3) {
      const double dl3 = dl * dl * dl;
      c1 = -(V(2 * j, 2 * j) + V(2 * j + 2, 2 * j + 2) - 2.0 * V(2 * j + 2, 2 * j)) / dl3;
      c2 = 2.0 * (V(2 * j + 2, 2 * j - 1) + V(2 * j + 1, 2 * j) - V(2 * j + 1, 2 * j + 2) - V(2 * j - 1, 2 * j)) /
           dl3;
    }
    const double tau = r.cvTau(j);
    D(j, 2 * j - 1) = 1.0 / dl + c1;
    D(j, 2 * j) = tau / dl + c2;
    D(j, 2 * j + 1) = -1.0 / dl - c1;
    D(j, 2 * j + 2) = -tau / dl - c2;
  }
  // Covariances of the trendknots and of trendknots with parameters.
  const kn::Matrix DV = D * V;
  const kn::Matrix varTau = DV * D.t();
  // mB1 maps the boundaries to the segment lengths over E - S.
  kn::Matrix mB1(nSeg, K + 2);
  for (int32_t i = 1; i <= nSeg; ++i) {
    mB1(i, i) = -1.0 / (E - S);
    mB1(i, i + 1) = 1.0 / (E - S);
  }
  const kn::Matrix mBh = mB1.SubMatrix(segStart, segEnd, segStart, segEnd + 1);
  // Slope selector rows of the range.
  kn::Matrix sel(nSeg, 2 * nSeg);
  for (int32_t i = 1; i <= nSeg; ++i) sel(i, 2 * i) = 1.0;
  const kn::Matrix mAH = sel.SubMatrix(segStart, segEnd, 1, 2 * nSeg);
  // A range end carries a trendknot's variance only when it lies on it.
  kn::Matrix mD11(m + 1, m + 1), mD12(m + 1, 2 * nSeg);
  if (nA <= nB) {
    const int32_t r0 = flagStart == 1 ? 1 : 2;
    mD11.SetSubMatrix(r0, r0, varTau.SubMatrix(nA, nB, nA, nB));
    mD12.SetSubMatrix(r0, 1, DV.SubMatrix(nA, nB, 1, 2 * nSeg));
  }
  // The same blocks placed among all K + 2 boundaries.
  kn::Matrix mXi1D11(K + 2, K + 2), mXi1D12(K + 2, 2 * nSeg);
  mXi1D11.SetSubMatrix(segStart, segStart, mD11);
  mXi1D12.SetSubMatrix(segStart, 1, mD12);
  const kn::Matrix& mD22 = V;
  kn::ColumnVector s(nSeg);
  for (int32_t j = 1; j <= nSeg; ++j) s(j) = b1(j);

  // The AAPC slope b = sum w s and its variance: boundary term + 2 cross
  // term + slope term.
  const bool full = lMethod == 2 || lMethod == 3;
  double b = 0.0;
  if (full) {
    for (int32_t j = 1; j <= nSeg; ++j) b += wn(j) * s(j);
  } else {
    for (int32_t i = 1; i <= m; ++i) b += wH(i) * sH(i);
  }
  const kn::Matrix wA = wH.t() * mAH;
  const double varSlopes = scalar(wA * mD22 * wA.t());
  double var = 0.0;
  if (full) {
    const kn::Matrix sB = s.t() * mB1;
    var = scalar(sB * mXi1D11 * sB.t()) + 2.0 * scalar(wA * mXi1D12.t() * sB.t()) + varSlopes;
  } else {
    const kn::Matrix sB = sH.t() * mBh;
    var = scalar(sB * mD11 * sB.t()) + 2.0 * scalar(wA * mD12.t() * sB.t()) + varSlopes;
  }
  // A negative variance (rounding, or an indefinite V) is reported in
  // the dump and replaced by its absolute value.
  if (var < 0.0) {
    dumpNegativeVariance(s.t() * mB1 * mXi1D11, wA, s.t() * mB1, sH.t() * mBh, mXi1D11, mXi1D12, V, mD11, mD12,
                         mD22);
    var = std::fabs(var);
  }
  intervalBlock(result, b, std::sqrt(var), df, z, true);
  if (lMethod == 2) {
    // Method 2 also reports the interval without the trendknot variance.
    kn::ColumnVector noTau = result;
    intervalBlock(noTau, b, std::sqrt(std::fabs(varSlopes)), df, z, false);
    r.cvSpecialAAPCNoTauVar = noTau;
  }
}

}  // namespace

void BasicTrendKNResults::calculateSpecialAAPCMuggeoMethod(const kn::ColumnVector& range, kn::ColumnVector& result,
                                                           int32_t lMethod) {
  RunEngineMember(kClass, "calculateSpecialAAPCMuggeoMethod", [&] { muggeoMethod(*this, range, result, lMethod); });
}

void BasicTrendKNResults::calculateSpecialAAPCBiasAdjMethod(const kn::ColumnVector& range, kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPCBiasAdjMethod", [&] { muggeoMethod(*this, range, result, 3); });
}

void BasicTrendKNResults::calculateSpecialAAPCVelmoraMethod(const kn::ColumnVector& range, kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPCVelmoraMethod", [&] { muggeoMethod(*this, range, result, 4); });
}

void BasicTrendKNResults::calculateSpecialAAPCAlternativeMethod(const kn::ColumnVector& range,
                                                                kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPCAlternativeMethod", [&] { muggeoMethod(*this, range, result, 7); });
}

void BasicTrendKNResults::calculateSpecialAAPCPermMethod(const OneDimensionArray<BaseKNRegModel_ModelOutput>& fits,
                                                         const kn::ColumnVector& range, kn::ColumnVector& result) {
  RunEngineMember(kClass, "calculateSpecialAAPCPermMethod", [&] {
    if (paramResults.lMBETA <= 0) return;
    const int32_t N = actionOptions.lNumPerm;
    const double a = dAAPCSigLevel;
    const double df = paramResults.dDegreeFreedom;
    // The resampled AAPC slopes: x_1 = b, the record's own AAPC slope; x_i that of fit i - 1.
    kn::ColumnVector own;
    calculateSpecialAAPC(range, own);
    const double b = own(1);
    kn::ColumnVector x;
    double unusedSD = 0.0;
    BaseKNRegModel::handle_resampleresults(x, &unusedSD, fits, range, lMBETA - 1, lKNNum, N, b);
    // Mean of all N; SE over the resampled values only.
    double sum = 0.0;
    for (int32_t i = 1; i <= N; ++i) sum += x(i);
    const double mean = sum / N;
    kn::ColumnVector resampled(N - 1);
    for (int32_t i = 2; i <= N; ++i) resampled(i - 1) = x(i);
    const double SE = ForAllTrendKNAction::findSE(resampled);
    // Wald interval with t (dDF) for "TValue", else normal.
    const bool tValue = actionOptions.strQuantileType == "TValue";
    const double z = getNormalQuantile(1.0 - a / 2.0, 0.0, 1.0);
    const double c = tValue ? getTQuantile(1.0 - a / 2.0, df) : z;
    intervalBlock(result, b, SE, df, c, false);
    if (std::isinf(result(6)) && result(6) > 0.0) result(6) = kUnboundedUpper;
    const double eb = std::exp(b);
    auto pct = [](double logValue) { return 100.0 * (std::exp(logValue) - 1.0); };
    // First-order interval about b.
    cvSpecialAAPCPermDelta = withLimits(result, 100.0 * (eb * (1.0 - z * SE) - 1.0), 100.0 * (eb * (1.0 + z * SE) - 1.0));
    // Percentile, second-order and basic intervals.
    const kn::ColumnVector Q = getEmpiricalQuantiles(x, kn::ColumnVector::FromList({a / 2.0, 1.0 - a / 2.0}), false);
    cvSpecialAAPCPercentile = withLimits(result, pct(Q(1)), pct(Q(2)));
    const double h = 0.5 * (z * SE) * (z * SE);
    capcvSpecialAAPCVariants[10] =
        withLimits(result, 100.0 * (eb * ((1.0 - z * SE) + h) - 1.0), 100.0 * (eb * ((1.0 + z * SE) + h) - 1.0));
    capcvSpecialAAPCVariants[15] = withLimits(result, pct(2.0 * b - Q(2)), pct(2.0 * b - Q(1)));
    // Standardised samples and the central moments (divisor N).
    kn::ColumnVector u(N), v(N);
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
      u(i) = (x(i) - b) / SE;
      v(i) = (x(i) - mean) / SE;
      const double d = x(i) - mean;
      m2 += d * d;
      m3 += d * d * d;
      m4 += d * d * d * d;
    }
    m2 /= N;
    m3 /= N;
    m4 /= N;
    const double SEA = 100.0 * eb * std::sqrt(m2 + m3 + m4 / 4.0 - m2 * m2 / 4.0);
    // Studentized intervals about b and about the mean; moments on the percent scale.
    const kn::ColumnVector probs = kn::ColumnVector::FromList({a / 2.0, 1.0 - a / 2.0});
    const kn::ColumnVector U = getEmpiricalQuantiles(u, probs, false);
    const kn::ColumnVector Vq = getEmpiricalQuantiles(v, probs, false);
    const double rootN = std::sqrt(static_cast<double>(N));
    capcvSpecialAAPCVariants[16] = withLimits(result, pct(b - SE * U(2)), pct(b - SE * U(1)));
    capcvSpecialAAPCVariants[17] = withLimits(result, pct(mean - SE * Vq(2) / rootN), pct(mean - SE * Vq(1) / rootN));
    capcvSpecialAAPCVariants[18] = withLimits(result, result(4) - z * SEA, result(4) + z * SEA);
    // The interval about the mean with t (N - 1) for "TValue".
    const double c2 = tValue ? getTQuantile(1.0 - a / 2.0, N - 1) : z;
    const double hm = SE * c2 / rootN;
    capcvSpecialAAPCVariants[19] =
        withLimits(result, pct(mean - hm), mean + hm > kLogUpperCap ? kUnboundedUpper : pct(mean + hm));
    // One-sided percentile intervals.
    const kn::ColumnVector Q20 = getEmpiricalQuantiles(x, kn::ColumnVector::FromList({0.0, 1.0 - a}), false);
    const kn::ColumnVector Q21 = getEmpiricalQuantiles(x, kn::ColumnVector::FromList({a, 1.0}), false);
    capcvSpecialAAPCVariants[20] = withLimits(result, pct(Q20(1)), pct(Q20(2)));
    capcvSpecialAAPCVariants[21] = withLimits(result, pct(Q21(1)), pct(Q21(2)));
  });
}

void BasicTrendKNResults::calculateSpecialAAPC_FullVar(const kn::ColumnVector& range, std::string strMethod) {
  RunEngineMember(kClass, "calculateSpecialAAPC_FullVar", [&] {
    if (paramResults.lMBETA <= 0) return;
    const int32_t K = lKNNum;
    const int32_t nSeg = K + 1;
    const double S = range(1);
    const double E = range(2);
    const double a = dAAPCSigLevel;
    const double df = paramResults.dDegreeFreedom;
    const kn::Matrix& V = paramResults.mCovariance;
    // Boundaries, overlap weights summing to one, and the AAPC slope
    // b = sum w s.
    kn::ColumnVector t;
    BaseKNRegModel::prepare_NewTau(t, cvObsX, cvTau);
    const kn::ColumnVector w = BaseKNRegModel::calc_WeightsIntervals_sumone(t, S, E);
    kn::ColumnVector s(nSeg);
    for (int32_t j = 1; j <= nSeg; ++j) s(j) = paramResults.cvGeneralPara(lMBETA + 2 * j - 2);
    const double b = BaseKNRegModel::calc_AAPCValue(s, w);
    // The gradient of b: grad = (d b / d tau ; w).
    kn::ColumnVector dTau;
    BaseKNRegModel::calc_DMuDTau(dTau, range, cvTau, cvGridX, s, cvObsX);
    kn::ColumnVector grad(K + nSeg);
    for (int32_t k = 1; k <= K; ++k) grad(k) = dTau(k);
    for (int32_t j = 1; j <= nSeg; ++j) grad(K + j) = w(j);
    // J = [D ; I]: segment parameters to (tau, parameters).
    kn::Matrix J(K + 2 * nSeg, 2 * nSeg);
    for (int32_t j = 1; j <= K; ++j) {
      const double dl = s(j + 1) - s(j);
      J(j, 2 * j - 1) = 1.0 / dl;
      J(j, 2 * j) = cvTau(j) / dl;
      J(j, 2 * j + 1) = -1.0 / dl;
      J(j, 2 * j + 2) = -cvTau(j) / dl;
    }
    for (int32_t i = 1; i <= 2 * nSeg; ++i) J(K + i, i) = 1.0;
    // VarTau from V; M2 from the constrained covariance of the segment
    // intercepts and slopes (rows P + 1 .. P + 2 nSeg of its transform).
    const kn::Matrix M1 = J * V * J.t();
    const kn::Matrix varTau = K > 0 ? M1.SubMatrix(1, K, 1, K) : kn::Matrix(0, 0);
    const int32_t P = lMBETA - 1;
    OneDimensionArray<int32_t> seg(2 * nSeg);
    for (int32_t i = 0; i < 2 * nSeg; ++i) seg[i] = P + 1 + i;
    const kn::Matrix Vc = BaseKNRegModel::calc_VarTheta_constrained(P, K, mXtWX, dRSS, dDegreeFreedom, cvTau,
                                                                    actionOptions.lJumpModel, seg, seg);
    const kn::Matrix M2 = J * Vc * J.t();
    OneDimensionArray<int32_t> pick(K + nSeg);
    for (int32_t k = 0; k < K; ++k) pick[k] = k + 1;
    for (int32_t j = 1; j <= nSeg; ++j) pick[K + j - 1] = K + 2 * j;
    const kn::Matrix M2sub = getSubMatrixByIndices(pick, pick, M2);
    // The segments that hold the range ends.
    const kn::ColumnVector idx = BaseKNRegModel::find_IndexInfo_tau(range, K, t);
    const int32_t nA = static_cast<int32_t>(idx(6));
    const int32_t nB = static_cast<int32_t>(idx(7));
    // End-line variance plus the trendknot term.
    const double tauTerm = K > 0 ? scalar(dTau.t() * varTau * dTau) : 0.0;
    const int32_t ix[4] = {2 * nA - 1, 2 * nA, 2 * nB + 1, 2 * nB + 2};
    const double g[4] = {-1.0, -S, 1.0, E};
    double q = 0.0;
    for (int32_t i = 0; i < 4; ++i) {
      double row = 0.0;
      for (int32_t j = 0; j < 4; ++j) row += V(ix[i], ix[j]) * g[j];
      q += g[i] * row;
    }
    const double varAlt = q / ((E - S) * (E - S)) + tauTerm;
    // Constrained variance plus the trendknot term.
    const double varC = scalar(grad.t() * M2sub * grad) + tauTerm;
    // Observation-level variances (refits) only for "NoSim".
    double vD1 = varC, vD2 = varC, vU3 = varC, vU4 = varC;
    if (strMethod == "NoSim") {
      const kn::Matrix sigma = actionData.smV.ToMatrix();
      const kn::Matrix Wobs = sigma * (dRSS / dDegreeFreedom);
      kn::ColumnVector diag(sigma.Nrows());
      for (int32_t i = 1; i <= sigma.Nrows(); ++i) diag(i) = sigma(i, i);
      kn::Matrix sqrtW, sqrtV, mW, mV;
      ForAllTrendKNAction::getSqrtWSqrtVW(sqrtW, sqrtV, mW, mV, diag, 0.0, actionOptions.lIndicatorAutoCorr);
      BaseKNRegModel_ModelInfo info;
      ForAllTrendKNAction::from_KNOptions_to_BaseKNRegModel_ModelInfo(info, actionData, actionOptions, K, mW, mV,
                                                                      sqrtW, sqrtV);
      const double sd = std::sqrt(dRSS / dDegreeFreedom);
      kn::Matrix D1, D2;
      kn::ColumnVector u3, u4;
      BaseKNRegModel model;
      model.calc_DInfo(D1, D2, u3, u4, range, info, capcvPredY, cvTau, s, cvObsX, sd);
      const kn::Matrix g1 = D1 * grad;
      const kn::Matrix g2 = D2 * grad;
      vD1 = scalar(g1.t() * Wobs * g1);
      vD2 = scalar(g2.t() * Wobs * g2);
      vU3 = scalar(u3.t() * Wobs * u3);
      vU4 = scalar(u4.t() * Wobs * u4);
    }
    // Element 22 from the test of b with sqrt(varAlt).
    const int32_t useZ = actionOptions.strQuantileType == "TValue" ? 0 : 1;
    const double seAlt = std::sqrt(varAlt);
    const kn::ColumnVector T = getTestStatPValueCI(b, seAlt, df, a, 0.0, useZ);
    kn::ColumnVector e22(9);
    e22(1) = b;
    e22(2) = seAlt;
    e22(3) = df;
    e22(4) = 100.0 * (std::exp(b) - 1.0);
    e22(5) = 100.0 * (std::exp(T(5)) - 1.0);
    e22(6) = T(6) > kLogUpperCap ? kUnboundedUpper : 100.0 * (std::exp(T(6)) - 1.0);
    e22(7) = flagOf(e22(5), e22(6));
    e22(8) = T(3);
    e22(9) = T(4);
    capcvSpecialAAPCVariants[22] = e22;
    // Elements 23 to 27: the interval of b with each of the five other
    // variances.
    const KnString type(actionOptions.strQuantileType.c_str());
    const double vars[5] = {varC, vD1, vD2, vU3, vU4};
    for (int32_t i = 0; i < 5; ++i)
      capcvSpecialAAPCVariants[23 + i] =
          BaseKNRegModel::calc_AAPCInfo_generic(b, std::sqrt(vars[i]), dDegreeFreedom, a, type, KnString("NO"));
  });
}
