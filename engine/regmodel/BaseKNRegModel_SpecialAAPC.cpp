// BaseKNRegModel: building blocks of the special AAPC variance methods of
// the result sets: the AAPC with the constrained slope covariance, the
// shrinkage of two AAPC rows, the derivative of an AAPC by the trendknot
// locations and the observation-level derivatives obtained by refitting.
// Everything is on the log scale: an AAPC is 100 (exp(mu) - 1) of the
// weighted slope mu.

#include <cmath>
#include <cstdint>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// An upper limit above 80 on the log scale is reported as 1e50.
constexpr double kLogUpperCap = 80.0;
constexpr double kUnboundedUpper = 1e50;

double upperPercent(double logUpper) {
  return logUpper > kLogUpperCap ? kUnboundedUpper : 100.0 * (std::exp(logUpper) - 1.0);
}

// The K + 1 segment slopes of a fit's coefficients (p0 base coefficients,
// the first slope at p0, then the slope changes): s_1 = b_p0, s_j = s_(j-1)
// + delta_(j-1).
kn::ColumnVector segmentSlopes(const kn::ColumnVector& cvBetaDelta, int32_t lMBETA, int32_t K) {
  kn::ColumnVector s(K + 1);
  s(1) = cvBetaDelta(lMBETA);
  for (int32_t j = 2; j <= K + 1; ++j) s(j) = s(j - 1) + cvBetaDelta(lMBETA + j - 1);
  return s;
}

}  // namespace

kn::ColumnVector BaseKNRegModel::calc_SpecialAAPC_ConstrainedCovMatrix(
    const kn::ColumnVector& cvRange, int32_t P, int32_t K, const OneDimensionArray<kn::Matrix>& capmCoef,
    const kn::ColumnVector& cvParameter, const kn::Matrix& mRangeSource, const kn::ColumnVector& cvTau,
    const kn::Matrix& mXWX, double dSSE, double dDF, const KnString& strIntervalType, double dAlpha) {
  return RunEngineMember(kClass, "calc_SpecialAAPC_ConstrainedCovMatrix", [&] {
    // Sigma = L C L', C = (X'WX)^-1 SSE / df: covariance of the K + 1 slopes.
    const kn::Matrix sigma = calc_CovBeta_FromCovBetaDelta(P, K, calc_ConstrainedCovMatrix(mXWX, dSSE, dDF));
    kn::ColumnVector b, se, T;
    prepare_BetaSEofLineSegs(b, se, T, capmCoef, cvParameter, P, K, mRangeSource, cvTau);
    const double a = cvRange(1);
    const double e = cvRange(2);
    kn::ColumnVector l;
    double total = 0.0;
    calc_WeightsIntervals(l, total, T, a, e);
    double mu = 0.0;
    double uncorrelated = 0.0;  // not used: the full covariance replaces it
    calc_AAPCWithUncorrVar(mu, uncorrelated, b, se, l, total, K + 1);
    // w = l / L; with L = 0 w stays empty and the product below raises.
    kn::ColumnVector w;
    if (total != 0.0) w = l * (1.0 / total);
    const kn::Matrix var = w.t() * sigma * w;
    const double SE = std::sqrt(var(1, 1));
    const kn::ColumnVector v = getTestStatPValueCI(mu, SE, dDF, dAlpha, 0.0, 1);
    const double q = 1.0 - dAlpha / 2.0;
    const double c = strIntervalType == "TValue" ? getTQuantile(q, dDF) : getNormalQuantile(q, 0.0, 1.0);
    kn::ColumnVector out(9);
    out(1) = mu;
    out(2) = SE;
    out(3) = dDF;
    out(4) = 100.0 * (std::exp(mu) - 1.0);
    out(5) = 100.0 * (std::exp(mu - c * SE) - 1.0);
    out(6) = upperPercent(mu + c * SE);
    out(7) = v(7);
    out(8) = v(3);
    out(9) = v(4);
    return out;
  });
}

kn::ColumnVector BaseKNRegModel::calc_shrinkage(const kn::ColumnVector& cvA, const kn::ColumnVector& cvB,
                                                const kn::ColumnVector& cvWeights, double dAlpha) {
  return RunEngineMember(kClass, "calc_shrinkage", [&] {
    const double w1 = cvWeights(1);
    const double w2 = cvWeights(2);
    const double mu = w1 * cvA(3) + w2 * cvB(3);
    // The standard errors blend linearly, not in quadrature.
    const double SE = w1 * cvA(4) + w2 * cvB(4);
    // A(5) stands in the df place; with the normal distribution it is only
    // carried into the result.
    const double df = cvA(5);
    const kn::ColumnVector v = getTestStatPValueCI(mu, SE, df, dAlpha, 0.0, 1);
    const double c = getNormalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    kn::ColumnVector out(9);
    out(1) = mu;
    out(2) = SE;
    out(3) = df;
    out(4) = 100.0 * (std::exp(mu) - 1.0);
    out(5) = 100.0 * (std::exp(mu - c * SE) - 1.0);
    out(6) = upperPercent(mu + c * SE);
    out(7) = v(7);
    out(8) = v(3);
    out(9) = v(4);
    return out;
  });
}

kn::ColumnVector BaseKNRegModel::find_TauPlusMinus(const kn::ColumnVector& cvCandidates, double dTau) {
  return RunEngineMember(kClass, "find_TauPlusMinus", [&] {
    const int32_t m = cvCandidates.Nrows();
    kn::ColumnVector v(m + 1);
    for (int32_t i = 1; i <= m; ++i) v(i) = cvCandidates(i);
    v(m + 1) = dTau;
    sortCV(v);
    int32_t first = 1;
    while (v(first) != dTau) ++first;
    int32_t last = m + 1;
    while (v(last) != dTau) --last;
    kn::ColumnVector out(4);
    // tau itself with step 1 where it has no neighbour on that side, so that
    // side's quotient is 0.
    out(1) = last < m + 1 ? v(last + 1) : dTau;
    out(2) = last < m + 1 ? v(last + 1) - dTau : 1.0;
    out(3) = first > 1 ? v(first - 1) : dTau;
    out(4) = first > 1 ? dTau - v(first - 1) : 1.0;
    return out;
  });
}

// d mu / d tau_k = ((mu+ - mu0) / d+ + (mu0 - mu-) / d-) / 2, mu+/- the AAPC
// with trendknot k alone moved to its neighbouring candidates.
void BaseKNRegModel::calc_DMuDTau(kn::ColumnVector& cvDMuDTau, const kn::ColumnVector& cvRange,
                                  const kn::ColumnVector& cvTau, const kn::ColumnVector& cvCandidates,
                                  const kn::ColumnVector& cvBeta, const kn::Matrix& mRangeSource) {
  RunEngineMember(kClass, "calc_DMuDTau", [&] {
    const int32_t K = cvTau.Nrows();
    const double mu0 = calc_AAPCValue(cvRange, mRangeSource, cvTau, cvBeta);
    kn::ColumnVector d(K);
    for (int32_t k = 1; k <= K; ++k) {
      const kn::ColumnVector pm = find_TauPlusMinus(cvCandidates, cvTau(k));
      kn::ColumnVector tau = cvTau;
      tau(k) = pm(1);
      const double muPlus = calc_AAPCValue(cvRange, mRangeSource, tau, cvBeta);
      tau(k) = pm(3);
      const double muMinus = calc_AAPCValue(cvRange, mRangeSource, tau, cvBeta);
      d(k) = ((muPlus - mu0) / pm(2) + (mu0 - muMinus) / pm(4)) / 2.0;
    }
    cvDMuDTau = d;
  });
}

void BaseKNRegModel::calc_DInfo(kn::Matrix& mD1, kn::Matrix& mD2, kn::ColumnVector& cvE1, kn::ColumnVector& cvE2,
                                const kn::ColumnVector& cvRange, const BaseKNRegModel_ModelInfo& info,
                                const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvTau,
                                const kn::ColumnVector& cvBeta, const kn::Matrix& mRangeSource, double dFactor) {
  RunEngineMember(kClass, "calc_DInfo", [&] {
    const TrendKNActionData data = info.cTrendKNActionData;
    const int32_t K = cvTau.Nrows();
    int32_t n = 0;
    for (int32_t g = 0; g < capcvY.Size.Dimension1; ++g) n += capcvY[g].Nrows();
    mD1.ReSize(n, 2 * K + 1);
    mD2.ReSize(n, 2 * K + 1);
    cvE1.ReSize(n);
    cvE2.ReSize(n);
    const double mu0 = calc_AAPCValue(cvRange, mRangeSource, cvTau, cvBeta);
    int32_t r = 0;
    for (int32_t g = 0; g < capcvY.Size.Dimension1; ++g) {
      for (int32_t j = 1; j <= capcvY[g].Nrows(); ++j) {
        ++r;
        // Step: a tenth of the observation's standard error (uncorrelated
        // errors), scaled by the caller's factor.
        const double h = dFactor * 0.1 * info.mSqrtV(r, r);
        calc_DInfo_givenY_singleerror(mD1, cvE1, r, g, j, h, cvRange, info, capcvY, cvTau, cvBeta, mu0,
                                      mRangeSource);
        calc_DInfo_givenY_singleerror(mD2, cvE2, r, g, j, h, cvRange, info, data.capcvY, cvTau, cvBeta, mu0,
                                      mRangeSource);
      }
    }
  });
}

void BaseKNRegModel::calc_DInfo_givenY_singleerror(kn::Matrix& mD, kn::ColumnVector& cvE, int32_t lRow,
                                                   int32_t lGroup, int32_t lObs, double dH,
                                                   const kn::ColumnVector& cvRange,
                                                   const BaseKNRegModel_ModelInfo& info,
                                                   const OneDimensionArray<kn::ColumnVector>& capcvY,
                                                   const kn::ColumnVector& cvTau, const kn::ColumnVector& cvBeta,
                                                   double dMu0, const kn::Matrix& mRangeSource) {
  RunEngineMember(kClass, "calc_DInfo_givenY_singleerror", [&] {
    const int32_t K = cvTau.Nrows();
    // One refit with observation lObs of group lGroup moved by delta: its
    // trendknots and segment slopes.
    auto refit = [&](double delta, kn::ColumnVector& tau, kn::ColumnVector& slopes) {
      BaseKNRegModel_ModelInfo m = info;
      m.cTrendKNActionData.capcvY = capcvY;
      m.cTrendKNActionData.capcvY[lGroup](lObs) += delta;
      // The refit prepares its own design for the moved response.
      m.capcvY._release_AllocatedStorage();
      m.cBaseKNRegModel_FittingData._delete_Pointer();
      BaseKNRegModel model;
      BaseKNRegModel_ModelOutput out;
      model.fit_BaseKNRegModel(out, m, 1, "NO", nullptr);
      tau = out.cvTau;
      slopes = segmentSlopes(out.cvBetaDelta, out.lMBETA, K);
    };
    kn::ColumnVector tauPlus, bPlus, tauMinus, bMinus;
    refit(dH, tauPlus, bPlus);
    refit(-dH, tauMinus, bMinus);
    const double muPlus = calc_AAPCValue(cvRange, mRangeSource, tauPlus, bPlus);
    const double muMinus = calc_AAPCValue(cvRange, mRangeSource, tauMinus, bMinus);
    // Central differences about the unperturbed trendknots and slopes.
    cvE(lRow) = ((dMu0 - muMinus) / dH + (muPlus - dMu0) / dH) / 2.0;
    for (int32_t k = 1; k <= K; ++k)
      mD(lRow, k) = ((tauPlus(k) - cvTau(k)) / dH + (cvTau(k) - tauMinus(k)) / dH) / 2.0;
    for (int32_t i = 1; i <= K + 1; ++i)
      mD(lRow, K + i) = ((bPlus(i) - cvBeta(i)) / dH + (cvBeta(i) - bMinus(i)) / dH) / 2.0;
  });
}
