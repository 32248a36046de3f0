// knCalculator: weight matrices of the error models, the weighted
// least-squares variants of the segment standard errors, and the
// autocorrelation coefficient phi.

#include <cmath>
#include <utility>

#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";

// Puts a member back when the scope ends, however it ends.
template <class T>
class RestoreOnExit {
 public:
  RestoreOnExit(T& member, T saved) : member_(member), saved_(std::move(saved)) {}
  ~RestoreOnExit() { member_ = std::move(saved_); }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  T& member_;
  T saved_;
};

}  // namespace

void knCalculator::WLSWgt(kn::Matrix& S, kn::Matrix& T, double phi) {
  knCalculatorGuard("WLSWgt()", "knCalculator::WLSWgt()", [&] {
    const int32_t n = gwNObs;
    const int32_t model = ErrorModel();
    if (model != 0 && model != 3 && !(std::fabs(phi) < 1.0)) {
      // sqrt(1 - phi^2) would not be a real number: every weight of the
      // cohort would be NaN and its results would look normal.
      KnException::Generatef(
          "The autocorrelation coefficient phi = %g is not between -1 and 1 (exclusive); the cohort cannot be "
          "fitted with autocorrelated errors.",
          kClass, phi);
    }
    if (!gpmWgt) gpmWgt = std::make_unique<kn::Matrix>();
    kn::Matrix& W = *gpmWgt;
    W.ReSize(n, n);
    S.ReSize(n, n);
    T.ReSize(n, n);
    const kn::ColumnVector& w = *gpcvWgt;
    if (model == 3) {
      // The supplied weight matrix; S and T take only its diagonal.
      if (gpmVarCovar == nullptr || gpmVarCovar->Nrows() != n || gpmVarCovar->Ncols() != n)
        KnException::Generatef("The cohort's variance-covariance weight matrix is missing or not %d x %d.", kClass,
                               static_cast<int>(n), static_cast<int>(n));
      W = *gpmVarCovar;
      for (int32_t i = 1; i <= n; ++i) {
        S(i, i) = std::sqrt(W(i, i));
        T(i, i) = 1.0 / S(i, i);
      }
      return;
    }
    if (model == 0) {
      for (int32_t i = 1; i <= n; ++i) {
        W(i, i) = w(i);
        S(i, i) = std::sqrt(w(i));
        T(i, i) = 1.0 / S(i, i);
      }
      return;
    }
    // First-order autocorrelation, R_ij = phi^|i-j|, c = sqrt(1 - phi^2):
    // S upper bidiagonal (the differencing transform, its special row last),
    // T = S^-1 upper triangular, W = S'S = diag(sqrt w) R^-1 diag(sqrt w).
    const double c = std::sqrt(1.0 - phi * phi);
    for (int32_t i = 1; i <= n; ++i) {
      S(i, i) = i < n ? std::sqrt(w(i)) / c : std::sqrt(w(i));
      if (i < n) S(i, i + 1) = -phi * std::sqrt(w(i + 1)) / c;
    }
    for (int32_t i = 1; i <= n; ++i) {
      const double r = std::sqrt(w(i));
      for (int32_t j = i; j < n; ++j) T(i, j) = c * std::pow(phi, j - i) / r;
      T(i, n) = std::pow(phi, n - i) / r;
    }
    for (int32_t i = 1; i <= n; ++i) {
      W(i, i) = S(i, i) * S(i, i);
      if (i > 1) W(i, i) = W(i, i) + S(i - 1, i) * S(i - 1, i);
      if (i < n) {
        W(i, i + 1) = S(i, i) * S(i, i + 1);
        W(i + 1, i) = W(i, i + 1);
      }
    }
  });
}

void knCalculator::WLSWPr(int32_t /*iUnused*/, const kn::ColumnVector& u, const kn::Matrix& X,
                          kn::SymmetricMatrix& XWX, kn::Matrix& XWY, kn::ColumnVector& YWY) {
  knCalculatorGuard("WLSWPr()", "knCalculator::WLSWPr()", [&] {
    const int32_t n = X.Nrows();
    const int32_t p = X.Ncols();
    const kn::EigenRowMatrix& x = X.eigen();
    const auto y = gpmY->eigen().col(0);
    kn::EigenRowMatrix A;
    Eigen::VectorXd b;
    double yy;
    if (ErrorModel() == 0) {
      // M = diag(u_i^2 W_ii)
      Eigen::VectorXd d(n);
      for (int32_t i = 0; i < n; ++i) d(i) = u.element(i) * u.element(i) * gpmWgt->element(i, i);
      const kn::EigenRowMatrix mx = d.asDiagonal() * x;
      A = x.transpose() * mx;
      const Eigen::VectorXd my = d.asDiagonal() * y;
      b = x.transpose() * my;
      yy = y.dot(my);
    } else {
      // M = D S'S D: work with S D X and S D y.
      Eigen::VectorXd du(n);
      for (int32_t i = 0; i < n; ++i) du(i) = u.element(i);
      const kn::EigenRowMatrix sdx = gmSqrtW.eigen() * (du.asDiagonal() * x);
      const Eigen::VectorXd sdy = gmSqrtW.eigen() * (du.asDiagonal() * y);
      A = sdx.transpose() * sdx;
      b = sdx.transpose() * sdy;
      yy = sdy.dot(sdy);
    }
    XWX.ReSize(p);
    for (int32_t r = 0; r < p; ++r)
      for (int32_t c = 0; c <= r; ++c) XWX.element(r, c) = A(r, c);
    XWY.ReSize(p, 1);
    for (int32_t r = 0; r < p; ++r) XWY.element(r, 0) = b(r);
    YWY.ReSize(1);
    YWY(1) = yy;
  });
}

double knCalculator::CheckDirectSSE(double dSSE) {
  if (dSSE < 0.0) {
    if (std::fabs(dSSE) < 1e-6) return 0.0;  // rounding of an exact fit
    KnGenerateException("Error: SSE < 0.", kClass);
  }
  return dSSE;
}

void knCalculator::WlSNew(int32_t /*m*/, const kn::Matrix& XWY, const kn::SymmetricMatrix& A,
                          kn::SymmetricMatrix& Ainv, const kn::ColumnVector& /*YWY*/, kn::ColumnVector& beta,
                          kn::ColumnVector& SSE, int16_t* pRank, const kn::ColumnVector& u, const kn::Matrix& X) {
  knCalculatorGuard("WlSNew()", "knCalculator::WlSNew()", [&] {
    const int32_t p = A.Nrows();
    const int32_t n = X.Nrows();
    int16_t rank = 0;
    if (!Invert(static_cast<int16_t>(p), A, Ainv, &rank)) rank = 0;
    if (pRank != nullptr) *pRank = rank;
    beta.ReSize(p);
    for (int32_t i = 1; i <= p; ++i) {
      double s = 0.0;
      for (int32_t l = 1; l <= p; ++l) s += Ainv(i, l) * XWY(l, 1);
      beta(i) = s;
    }
    // SSE = r'Mr, r = y - X beta, M = D S'S D, whatever the error model.
    Eigen::VectorXd r(n);
    for (int32_t i = 0; i < n; ++i) {
      double f = 0.0;
      for (int32_t l = 0; l < p; ++l) f += X.element(i, l) * beta.element(l);
      r(i) = (gpmY->element(i, 0) - f) * u.element(i);
    }
    const Eigen::VectorXd sr = gmSqrtW.eigen() * r;
    if (SSE.Nrows() < 1) SSE.ReSize(1);
    SSE(1) = CheckDirectSSE(sr.dot(sr));
  });
}

double knCalculator::PhiFromResiduals(const kn::ColumnVector& e) {
  // phi = sum_{i<n} e_i e_(i+1) / sum_{i<n} e_i^2; e_n enters only the
  // numerator.
  const int32_t n = e.Nrows();
  double num = 0.0, den = 0.0;
  for (int32_t i = 1; i < n; ++i) {
    num += e(i) * e(i + 1);
    den += e(i) * e(i);
  }
  return den > 0.0 ? num / den : 0.0;
}

double knCalculator::CaculateAutoParamPhi(int16_t k) {
  return knCalculatorGuard("CaculateAutoParamPhi()", "knCalculator::CaculateAutoParamPhi()", [&]() -> double {
    const knFitSettings& fs = Settings();
    const int32_t model = fs.iErrorModel;
    if (model == 2) return fs.dPhi;
    if (model != 1) return 0.0;
    const int16_t nEnd = static_cast<int16_t>(fs.wMinObsEnd);
    const int32_t nBetween = fs.lMinObsBetween;
    const int16_t nMid = static_cast<int16_t>(fs.wGridPointsBetween);
    const int32_t n = gwNObs;

    // An unweighted fit: weights 1 and phi 0 make W the identity. The
    // weights and x are put back however the fit ends.
    RestoreOnExit<kn::ColumnVector> keepWgt(*gpcvWgt, *gpcvWgt);
    RestoreOnExit<kn::Matrix> keepX(*gpmX, *gpmX);
    *gpcvWgt = 1.0;
    kn::Matrix S, T;
    WLSWgt(S, T, 0.0);

    kn::Matrix& X = *gpmX;
    double mn = X(1, 2);
    for (int32_t i = 2; i <= n; ++i)
      if (X(i, 2) < mn) mn = X(i, 2);
    const double shift = std::trunc(mn);
    double xmax = X(1, 2) - shift;
    for (int32_t i = 1; i <= n; ++i) {
      X(i, 2) = X(i, 2) - shift;
      if (X(i, 2) > xmax) xmax = X(i, 2);
    }

    const int16_t G = FindGridPoints(nEnd, nBetween, nMid);
    PreCalcXWX();
    kn::ColumnVector knots, param, ssMin(1);
    kn::Matrix ssGrd;
    KnNullProgress quiet;
    GridSearch(1, k, knots, param, ssMin, G, ssGrd, quiet.GetInterface());

    // Residuals of the fitted segments, observations in x order.
    kn::ColumnVector e(n);
    int32_t seg = 0;
    double a = 0.0, b = 0.0, boundary = X(1, 2);
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      if (x >= boundary) {
        a = param(seg + 1);
        b = param(k + seg + 2);
        ++seg;
        boundary = seg <= k ? knots(seg) : xmax + 1.0;
      }
      e(i) = (*gpmY)(i, 1) - (a + b * x);
    }
    return PhiFromResiduals(e);
  });
}
