// BaseKNRegModel: covariance matrices of a fitted model and its segment APC
// table.

#include <cmath>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/TrendknotBandwidth.h"
#include "stats/DistributionWrappers.h"
#include "stats/MatrixHelpers.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// Generalised inverse of the symmetric matrix (lower triangle of m) and the
// number of independent columns it found.
kn::Matrix symmetricInverse(const kn::Matrix& m, int16_t& rank) {
  const kn::SymmetricMatrix A = kn::SymmetricMatrix::FromLower(m);
  kn::SymmetricMatrix inv;
  rank = 0;
  invertSymmetricMatrix(A, inv, &rank);
  return inv.ToMatrix();
}

}  // namespace

// An unconstrained piecewise-linear fit whose coefficients are the general
// change-point vector: D = [group offsets | per segment (m, m x) | jump],
// observation weights S (0 at a trendknot, rising linearly to 1 at distance
// h = TrendknotSEBandwidth(N)), V = S R'R S with R = mSqrtW:
//   A = D'VD, d = A^- D'Vy, Q = (y - Dd)'V(y - Dd),
//   cov = A^- Q / df,  df = sum(S) - rank(A).
void BaseKNRegModel::calc_CovarMatrix(bool& bNoJumpCovariance, double& dDF, kn::Matrix& mCov, int32_t& lJumpSegment,
                                      int32_t P, int32_t lNumGroups, const OneDimensionArray<kn::ColumnVector>& capcvX,
                                      const OneDimensionArray<kn::ColumnVector>& capcvY, const kn::ColumnVector& cvTau,
                                      int32_t K, int32_t lJumpModel, double dJumpPoint, const kn::Matrix& mSqrtW) {
  RunEngineMember(kClass, "calc_CovarMatrix", [&] {
    int32_t N = 0;
    for (int32_t g = 0; g < lNumGroups; ++g) N += capcvX[g].Nrows();
    std::vector<double> x(static_cast<size_t>(N)), y(static_cast<size_t>(N));
    std::vector<int32_t> group(static_cast<size_t>(N));
    int32_t r = 0;
    for (int32_t g = 0; g < lNumGroups; ++g)
      for (int32_t i = 1; i <= capcvX[g].Nrows(); ++i, ++r) {
        x[r] = capcvX[g](i);
        y[r] = capcvY[g](i);
        group[r] = g + 1;
      }

    // Segment of the jump point: tau_(j-1) < jump point <= tau_j.
    int32_t j = 1;
    while (j <= K && dJumpPoint > cvTau(j)) ++j;
    lJumpSegment = j;

    const int32_t nOff = P > 1 ? P - 1 : 0;
    const int32_t nSeg = 2 * (K + 1);
    const double h = TrendknotSEBandwidth(N);
    std::vector<double> w(static_cast<size_t>(N), 1.0);
    std::vector<int32_t> seg(static_cast<size_t>(N));
    std::vector<double> jumpInd(static_cast<size_t>(N), 0.0);
    bool anyJump = false;
    for (int32_t i = 0; i < N; ++i) {
      // A value on a trendknot belongs to the segment on its left.
      int32_t s = 1;
      while (s <= K && x[i] > cvTau(s)) ++s;
      seg[i] = s;
      for (int32_t k = 1; k <= K; ++k) {
        // NaN (h undefined for N = 2) leaves the weight 1.
        const double v = std::fabs(x[i] - cvTau(k)) / h;
        if (v < 1.0) w[i] = v;
      }
      if (lJumpModel != 0 && s == lJumpSegment && x[i] >= dJumpPoint) {
        jumpInd[i] = 1.0;
        anyJump = true;
      }
    }
    // The jump column enters only when it is not all 0 and differs from the
    // jump segment's intercept column on some observation that has weight.
    bool differs = false;
    for (int32_t i = 0; i < N && anyJump; ++i) {
      const double interceptCol = seg[i] == lJumpSegment ? 1.0 : 0.0;
      if (w[i] != 0.0 && jumpInd[i] != interceptCol) differs = true;
    }
    bNoJumpCovariance = !(anyJump && differs);
    const int32_t cols = nOff + nSeg + (bNoJumpCovariance ? 0 : 1);

    kn::EigenRowMatrix D = kn::EigenRowMatrix::Zero(N, cols);
    Eigen::VectorXd yv(N);
    for (int32_t i = 0; i < N; ++i) {
      if (nOff > 0 && group[i] >= 2 && group[i] <= P) D(i, group[i] - 2) = 1.0;
      const int32_t c = nOff + 2 * (seg[i] - 1);
      D(i, c) = 1.0;
      D(i, c + 1) = x[i];
      if (!bNoJumpCovariance) D(i, cols - 1) = jumpInd[i];
      yv(i) = y[i];
    }
    kn::EigenRowMatrix RS = mSqrtW.eigen();
    if (RS.rows() != N || RS.cols() != N) kn::ThrowMatrixSizeError("calc_CovarMatrix weights", RS.rows(), RS.cols(), N, N);
    for (int32_t c = 0; c < N; ++c) RS.col(c) *= w[c];
    const kn::EigenRowMatrix V = RS.transpose() * RS;
    const kn::EigenRowMatrix DV = D.transpose() * V;
    const kn::Matrix A(kn::EigenRowMatrix(DV * D));
    const Eigen::VectorXd c = DV * yv;

    int16_t rank = 0;
    const kn::Matrix Ainv = symmetricInverse(A, rank);
    double sumW = 0.0;
    for (int32_t i = 0; i < N; ++i) sumW += w[i];
    dDF = sumW - rank;
    const Eigen::VectorXd d = Ainv.eigen() * c;
    const Eigen::VectorXd e = yv - D * d;
    const Eigen::VectorXd Ve = V * e;
    double Q = 0.0;
    for (int32_t i = 0; i < N; ++i) Q += e(i) * Ve(i);
    mCov = Ainv * (Q / dDF);
  });
}

kn::Matrix BaseKNRegModel::calc_ConstrainedCovMatrix(const kn::Matrix& mA, double dNumerator, double dDenominator) {
  return RunEngineMember(kClass, "calc_ConstrainedCovMatrix", [&] {
    int16_t rank = 0;
    return symmetricInverse(mA, rank) * (dNumerator / dDenominator);
  });
}

// s_r = b_(P+1) + delta_1 + ... + delta_(r-1): L(r, P + c) = 1 for c <= r.
kn::Matrix BaseKNRegModel::calc_CovBeta_FromCovBetaDelta(int32_t P, int32_t K, const kn::Matrix& mCov) {
  return RunEngineMember(kClass, "calc_CovBeta_FromCovBetaDelta", [&] {
    kn::Matrix L(K + 1, mCov.Nrows());
    for (int32_t row = 1; row <= K + 1; ++row)
      for (int32_t c = 1; c <= row; ++c) L(row, P + c) = 1.0;
    return L * mCov * L.t();
  });
}

kn::Matrix BaseKNRegModel::calc_VarTheta_constrained(int32_t P, int32_t K, const kn::Matrix& mA, double dNumerator,
                                                     double dDenominator, const kn::ColumnVector& cvTau,
                                                     int32_t lJumpModel, const OneDimensionArray<int32_t>& lRows,
                                                     const OneDimensionArray<int32_t>& lCols) {
  return RunEngineMember(kClass, "calc_VarTheta_constrained", [&] {
    const kn::Matrix C = calc_ConstrainedCovMatrix(mA, dNumerator, dDenominator);
    const bool jump = lJumpModel != 0;
    kn::Matrix T(P + 2 * K + 2 + (jump ? 1 : 0), P + 1 + K + (jump ? 1 : 0));
    for (int32_t g = 2; g <= P; ++g) {
      T(g, 1) = -1.0;
      T(g, g) = 1.0;
    }
    for (int32_t j = 1; j <= K + 1; ++j) {
      const int32_t ri = P + 2 * j - 1;
      T(ri, 1) = 1.0;
      for (int32_t c = 1; c <= j - 1; ++c) T(ri, P + 1 + c) = -cvTau(c);
      for (int32_t c = P + 1; c <= P + j; ++c) T(ri + 1, c) = 1.0;
    }
    if (jump) T(T.Nrows(), T.Ncols()) = 1.0;
    return getSubMatrixByIndices(lRows, lCols, T * C * T.t());
  });
}

void BaseKNRegModel::calc_mAPC(kn::Matrix& mAPC, int32_t K, const kn::ColumnVector& cvBounds,
                               const kn::ColumnVector& cvBeta, const kn::ColumnVector& cvSE, double dAlpha,
                               double dDF) {
  RunEngineMember(kClass, "calc_mAPC", [&] {
    mAPC.ReSize(K + 1, 10);
    for (int32_t i = 1; i <= K + 1; ++i) {
      const double crit = getTQuantile(1.0 - dAlpha / 2.0, dDF);
      const double b = cvBeta(i);
      const double se = cvSE(i);
      // No t quantile (df <= 0): no limits, and nothing flagged significant.
      const bool noCrit = crit == kDistributionFailure;
      const double lower = noCrit ? kDistributionFailure : (std::exp(b - crit * se) - 1.0) * 100.0;
      const double upper = noCrit ? kDistributionFailure : (std::exp(b + crit * se) - 1.0) * 100.0;
      const kn::ColumnVector test = getTestStatPValue(b, se, dDF, 0.0, 0);
      mAPC(i, 1) = cvBounds(i);
      mAPC(i, 2) = cvBounds(i + 1);
      mAPC(i, 3) = b;
      mAPC(i, 4) = se;
      mAPC(i, 5) = (std::exp(b) - 1.0) * 100.0;
      mAPC(i, 6) = lower;
      mAPC(i, 7) = upper;
      mAPC(i, 8) = !noCrit && (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
      mAPC(i, 9) = test(1);
      mAPC(i, 10) = test(2);
    }
  });
}
