// BaseKNRegModel: parameter estimates and tests of a fitted model, the
// trendknot limits, and the move of results from the shifted x scale back.

#include <cmath>
#include <limits>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"
#include "stats/MatrixHelpers.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// One row of a parameter table: estimate, SE = sqrt(|variance|), t, p.
// SE 0: t = estimate * inf and p = 0. A t distribution that cannot be
// evaluated (df <= 0) leaves p at the "not computed" value -1e30.
void setTestRow(kn::Matrix& m, int32_t row, double estimate, double variance, double df) {
  const double se = std::sqrt(std::fabs(variance));
  double t;
  double p;
  if (se != 0.0) {
    t = estimate / se;
    const double cdf = getTCDF(std::fabs(t), df);
    p = cdf == kDistributionFailure ? kDistributionFailure : 2.0 * (1.0 - cdf);
  } else {
    t = estimate * std::numeric_limits<double>::infinity();
    p = 0.0;
  }
  m(row, 1) = estimate;
  m(row, 2) = se;
  m(row, 3) = t;
  m(row, 4) = p;
}

// Intercept rows g = 1..lMBETA-1 of x: x(c) -= shift * x(lMBETA).
void shiftIntercepts(kn::ColumnVector& beta, int32_t lMBETA, double shift) {
  for (int32_t c = 1; c <= lMBETA - 1; ++c) beta(c) -= shift * beta(lMBETA);
}

void addToAll(kn::Matrix& m, double shift) {
  double* v = m.data();
  for (int64_t i = 0; i < m.Storage(); ++i) v[i] += shift;
}

}  // namespace

void BaseKNRegModel::calculateVarTStatPValueParam(BaseKNRegModel_ModelOutput& out) {
  RunEngineMember(kClass, "calculateVarTStatPValueParam", [&] {
    const BaseKNRegModel_ModelInfo& info = out.cBaseKNRegModel_ModelInfo;
    const TrendKNActionData& data = info.cTrendKNActionData;
    const int32_t K = out.lKNNum;
    const int32_t P = out.lMBETA - 1;
    KNMParameterResults r;
    r.lKNNum = K;
    r.lNumGroups = data.capcvX.Size.Dimension1;
    r.lMBETA = out.lMBETA;
    calc_parameterestimates(r.cvGeneralPara, r.cvStandardPara, P, K, info.lJumpModel, info.dJumpPoint,
                            out.cvBetaDelta, out.cvTau, out.cvJumpPara);
    bool bNoJumpCovariance = true;
    double df = 0.0;
    kn::Matrix C;
    int32_t lJumpSegment = 1;
    calc_CovarMatrix(bNoJumpCovariance, df, C, lJumpSegment, P, r.lNumGroups, data.capcvX, data.capcvY, out.cvTau, K,
                     info.lJumpModel, info.dJumpPoint, info.mSqrtW);
    r.mCovariance = C;
    r.dDegreeFreedom = df;
    calc_SETPValueOfParaWithoutJumpPara(r.capmGeneralPara, r.capmStandardPara, P, K, df, r.cvGeneralPara,
                                        r.cvStandardPara, C);
    if (info.lJumpModel != 0)
      calc_JumpPara(out.cvJumpPara, out.cvJumpIntercept, out.cvCompRatio, P, K, df, bNoJumpCovariance, lJumpSegment,
                    r.cvGeneralPara, C, out.mXWX, out.dSumSqErrors, out.dDegreeFreedom, info.dAlpha,
                    info.lIndicatorLogModel);
    out.cKNMParameterResults = r;
  });
}

// General vector: positions g-1 (g = 2..P) the offsets b_g - b_1, P the
// intercept a_1 = b_1, P+1 the slope s_1 = b_(P+1); segment k = 2..K+1 at
// P+2k-2 / P+2k-1: a_k = a_(k-1) - tau_(k-1) delta_(k-1) (+ gamma when the
// jump point is at or before tau_(k-1)), s_k = s_(k-1) + delta_(k-1).
void BaseKNRegModel::calc_parameterestimates(kn::ColumnVector& cvGeneralPara, kn::ColumnVector& cvStandardPara,
                                             int32_t P, int32_t K, int32_t lJumpModel, double dJumpPoint,
                                             const kn::ColumnVector& cvBetaDelta, const kn::ColumnVector& cvTau,
                                             const kn::ColumnVector& cvJumpPara) {
  RunEngineMember(kClass, "calc_parameterestimates", [&] {
    kn::ColumnVector g(P + 1 + 2 * K);
    for (int32_t i = 2; i <= P; ++i) g(i - 1) = cvBetaDelta(i) - cvBetaDelta(1);
    g(P) = cvBetaDelta(1);
    g(P + 1) = cvBetaDelta(P + 1);
    for (int32_t k = 2; k <= K + 1; ++k) {
      double a = g(P + 2 * k - 4) - cvTau(k - 1) * cvBetaDelta(P + k);
      if (lJumpModel != 0 && cvTau(k - 1) >= dJumpPoint) a += cvJumpPara(1);
      g(P + 2 * k - 2) = a;
      g(P + 2 * k - 1) = g(P + 2 * k - 3) + cvBetaDelta(P + k);
    }
    cvStandardPara = cvBetaDelta;
    cvGeneralPara = g;
  });
}

void BaseKNRegModel::calc_SETPValueOfParaWithoutJumpPara(OneDimensionArray<kn::Matrix>& capmGeneralPara,
                                                         OneDimensionArray<kn::Matrix>& capmStandardPara, int32_t P,
                                                         int32_t K, double dDF, const kn::ColumnVector& cvGeneralPara,
                                                         const kn::ColumnVector& cvStandardPara,
                                                         const kn::Matrix& mCov) {
  RunEngineMember(kClass, "calc_SETPValueOfParaWithoutJumpPara", [&] {
    capmGeneralPara.initialize(P, nullptr);
    capmStandardPara.initialize(P, nullptr);
    for (int32_t grp = 1; grp <= P; ++grp) {
      kn::Matrix& gen = capmGeneralPara[grp - 1];
      gen.ReSize(2 * K + 2, 4);
      const int32_t o = grp - 1;
      for (int32_t j = 1; j <= K + 1; ++j) {
        const int32_t a = P + 2 * j - 2;
        const int32_t s = P + 2 * j - 1;
        double est = cvGeneralPara(a);
        double var = mCov(a, a);
        if (grp >= 2) {
          est = cvGeneralPara(a) + cvGeneralPara(o);
          var = mCov(a, a) + mCov(o, o) + mCov(a, o) + mCov(o, a);
        }
        setTestRow(gen, 2 * j - 1, est, var, dDF);
        setTestRow(gen, 2 * j, cvGeneralPara(s), mCov(s, s), dDF);
      }
      kn::Matrix& st = capmStandardPara[grp - 1];
      st.ReSize(K + 2, 4);
      for (int32_t c = 1; c <= 4; ++c) {
        st(1, c) = gen(1, c);
        st(2, c) = gen(2, c);
      }
      for (int32_t k = 1; k <= K; ++k) {
        // delta_k = s_(k+1) - s_k; its variance from the two slope positions.
        const int32_t c = P + 2 * (k + 1) - 1;
        double var = 0.0;
        if (mCov(c, c) != 0.0 && mCov(c - 2, c - 2) != 0.0)
          var = mCov(c, c) - mCov(c, c - 2) - mCov(c - 2, c) + mCov(c - 2, c - 2);
        setTestRow(st, k + 2, cvStandardPara(P + 1 + k), var, dDF);
      }
    }
  });
}

void BaseKNRegModel::calc_JumpPara(kn::ColumnVector& cvJumpPara, kn::ColumnVector& cvJumpIntercept,
                                   kn::ColumnVector& cvCompRatio, int32_t P, int32_t K, double dDF,
                                   bool bNoJumpCovariance, int32_t lJumpSegment, const kn::ColumnVector& cvGeneralPara,
                                   const kn::Matrix& mCov, const kn::Matrix& mXWX, double dSumSqErrors,
                                   double dDegreeFreedom, double dAlpha, int32_t lIndicatorLogModel) {
  RunEngineMember(kClass, "calc_JumpPara", [&] {
    const double gamma = cvJumpPara(1);
    const int32_t m = P + 2 * K + 2;
    const int32_t a = P + 2 * lJumpSegment - 2;
    cvJumpIntercept.ReSize(9);
    double seGamma = 0.0;
    if (!bNoJumpCovariance) {
      seGamma = std::sqrt(mCov(m, m));
      cvJumpIntercept(1) = gamma + cvGeneralPara(a);
      cvJumpIntercept(2) = std::sqrt(mCov(a, a) + mCov(a, m) + mCov(m, a) + mCov(m, m));
    }
    if (bNoJumpCovariance || seGamma == 0.0)
      calc_JumpPara_SEGammaJumpIntercept(seGamma, cvJumpIntercept, P, K, lJumpSegment, gamma, cvGeneralPara, mCov,
                                         mXWX, dSumSqErrors, dDegreeFreedom);
    cvJumpPara(2) = seGamma;
    const kn::ColumnVector vj = getTestStatPValueCI(gamma, seGamma, dDF, dAlpha, 0.0, 1);
    const kn::ColumnVector vi = getTestStatPValueCI(cvJumpIntercept(1), cvJumpIntercept(2), dDF, dAlpha, 0.0, 1);
    for (int32_t i = 3; i <= 9; ++i) {
      cvJumpPara(i) = vj(i);
      cvJumpIntercept(i) = vi(i);
    }
    get_JumpCompRatio(cvCompRatio, cvJumpPara, lIndicatorLogModel);
  });
}

// V = (X'WX)^- SSE / df (plain least squares); SE(gamma) = sqrt(V(pg, pg))
// with pg = P + K + 2, gamma's position among the coefficients.
void BaseKNRegModel::calc_JumpPara_SEGammaJumpIntercept(double& dSEGamma, kn::ColumnVector& cvJumpIntercept,
                                                        int32_t P, int32_t K, int32_t lJumpSegment, double dGamma,
                                                        const kn::ColumnVector& cvGeneralPara, const kn::Matrix& mCov,
                                                        const kn::Matrix& mXWX, double dSumSqErrors,
                                                        double dDegreeFreedom) {
  RunEngineMember(kClass, "calc_JumpPara_SEGammaJumpIntercept", [&] {
    const kn::Matrix V = calc_ConstrainedCovMatrix(mXWX, dSumSqErrors, dDegreeFreedom);
    const int32_t pg = P + K + 2;
    const int32_t a = P + 2 * lJumpSegment - 2;
    dSEGamma = std::sqrt(V(pg, pg));
    cvJumpIntercept(1) = dGamma + cvGeneralPara(a);
    cvJumpIntercept(2) = std::sqrt(mCov(a, a) + V(pg, pg));
  });
}

void BaseKNRegModel::get_JumpCompRatio(kn::ColumnVector& cvCompRatio, const kn::ColumnVector& cvJumpPara,
                                       int32_t lIndicatorLogModel) {
  RunEngineMember(kClass, "get_JumpCompRatio", [&] {
    cvCompRatio = cvJumpPara;
    if (lIndicatorLogModel != 1) return;
    // Comparability ratio exp(gamma), SE by the delta method, tested against 1.
    const double ratio = std::exp(cvJumpPara(1));
    const double se = ratio * cvJumpPara(2);
    const kn::ColumnVector v = getTestStatPValueCI(ratio, se, cvJumpPara(8), cvJumpPara(9), 1.0, 1);
    cvCompRatio(1) = ratio;
    cvCompRatio(2) = se;
    for (int32_t i = 3; i <= 7; ++i) cvCompRatio(i) = v(i);
  });
}

// Region of trendknot k: the grid points whose profile SSE is at most
// T = SSE + K s2 F(1 - level; K, n - p0 - 2K), s2 = SSE / (n - p0 - 2K);
// each end moves one grid point further when that point was evaluated.
void BaseKNRegModel::findLimitsCI(kn::Matrix& mTauLimits, const kn::Matrix& mProfileSumSqErrors, int32_t n,
                                  const kn::ColumnVector& cvGrid, double dSumSqErrors, int32_t lMBETA, int32_t K,
                                  double dKNSigLevel) {
  RunEngineMember(kClass, "findLimitsCI", [&] {
    mTauLimits.ReSize(2, K);
    const int32_t dfc = n - lMBETA - 2 * K;
    const double s2 = dfc > 0 ? dSumSqErrors / dfc : 0.0;
    const double F = getFQuantile(1.0 - dKNSigLevel, K, dfc);
    const double T = dSumSqErrors + K * s2 * F;
    const int32_t nGrid = mProfileSumSqErrors.Nrows();
    for (int32_t k = 1; k <= K; ++k) {
      int32_t lo = 0;
      int32_t hi = 0;
      for (int32_t i = 1; i <= nGrid; ++i) {
        if (mProfileSumSqErrors(i, k) <= T) {
          if (lo == 0) lo = i;
          hi = i;
        }
      }
      if (lo == 0) {
        lo = 1;
        hi = nGrid;
      }
      if (lo > 1 && mProfileSumSqErrors(lo - 1, k) != 1e50) --lo;
      if (hi < nGrid && mProfileSumSqErrors(hi + 1, k) != 1e50) ++hi;
      mTauLimits(1, k) = cvGrid(hi);
      mTauLimits(2, k) = cvGrid(lo);
    }
  });
}

void BaseKNRegModel::scaleBack(BaseKNRegModel_ModelOutput& out, double dShift) {
  RunEngineMember(kClass, "scaleBack", [&] {
    addToAll(out.mTauLimits, dShift);
    addToAll(out.cvTau, dShift);
    addToAll(out.cvDistinctX, dShift);
    addToAll(out.cvGrid, dShift);
    // The design on x is the design on x - shift times T (+shift in the x
    // column of every intercept row): X'WX on x = T' X'WX T.
    const int32_t p = out.mXWX.Nrows();
    const kn::Matrix T = get_mShfitInv(out.lMBETA, p, dShift);
    out.mXWX = T.t() * out.mXWX * T;
    // a + b (x - s) = (a - b s) + b x.
    shiftIntercepts(out.cvBetaDelta, out.lMBETA, dShift);
    BaseKNRegModel_ModelInfo& info = out.cBaseKNRegModel_ModelInfo;
    if (info.lJumpModel != 0) info.dJumpPoint += dShift;
    addToAll(info.cvTauPredefined, dShift);
    for (int32_t g = 0; g < out.capcvBetaDelta.Size.Dimension1; ++g) {
      if (out.capcvBetaDelta[g].Nrows() >= 1) shiftIntercepts(out.capcvBetaDelta[g], out.lMBETA, dShift);
      if (g < out.capcvTau.Size.Dimension1) addToAll(out.capcvTau[g], dShift);
    }
  });
}

void BaseKNRegModel::scaleBack_data(OneDimensionArray<kn::ColumnVector>& capcvX, double dShift) {
  RunEngineMember(kClass, "scaleBack_data", [&] {
    for (int32_t g = 0; g < capcvX.Size.Dimension1; ++g) addToAll(capcvX[g], dShift);
  });
}

// Slope 1 = coefficient P + 1; slope c = slope c-1 + coefficient P + c.
void BaseKNRegModel::calc_capcvBeta(OneDimensionArray<kn::ColumnVector>& capcvBeta, int32_t P, int32_t K,
                                    const OneDimensionArray<kn::ColumnVector>& capcvBetaDelta) {
  RunEngineMember(kClass, "calc_capcvBeta", [&] {
    const int32_t G = capcvBetaDelta.Size.Dimension1;
    capcvBeta.initialize(G, nullptr);
    for (int32_t g = 0; g < G; ++g) {
      kn::ColumnVector& s = capcvBeta[g];
      const kn::ColumnVector& b = capcvBetaDelta[g];
      s.ReSize(K + 1);
      s(1) = b(P + 1);
      for (int32_t c = 2; c <= K + 1; ++c) s(c) = s(c - 1) + b(P + c);
    }
  });
}
