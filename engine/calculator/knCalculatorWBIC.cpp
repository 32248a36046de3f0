// knCalculator: the weighted BIC of a fitted model and the squared partial
// correlations of its trendknots' hinge terms behind the weight.
//
// WBIC = ln(SSE/n) + ln(n) ((2 + w) k + 2) / n, w = max_i R(i), R(i) the
// squared partial correlation of the weighted response and the weighted
// hinge (x - t_i)+ on the observations in (t_(i-1), t_(i+1)] once a local
// intercept and slope are removed.

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "stats/MatrixHelpers.h"

void knCalculator::CalculateWeightedBICR2(int32_t iModelSelection, knTable& model, int16_t k, bool bTwoGroup,
                                          double dSSE) {
  const int32_t p = bTwoGroup ? gwMBeta : 2;
  BasicTrendKNResults rec;
  rec.lKNNum = k;
  rec.lMBETA = p;
  rec.dRSS = dSSE;
  rec.lNumParam = static_cast<int16_t>(p + 2 * k);
  const int32_t K = static_cast<int32_t>(model.GetNumTrendknots());
  kn::ColumnVector t(K);
  for (int32_t i = 1; i <= K; ++i) t(i) = model.GetTrendknot(static_cast<uint32_t>(i - 1)).GetValue();
  double w = 0.0;
  if (K > 0) {
    kn::ColumnVector R(K);
    const TrendKNActionData& fd = model.GetFitData();
    calc_partialR2(R, fd.capcvX, fd.capcvY, gmSqrtW, t);
    w = R(1);
    for (int32_t i = 2; i <= K; ++i)
      if (R(i) > w) w = R(i);
  }
  // The retired WBIC-Alt (5) computes the weight but stores nothing.
  if (iModelSelection != knSession::SEL_WBIC) return;
  const double wbic = ForAllTrendKNAction::getWBIC1(rec, gwNObs, w);
  model.SetBICValue(2, wbic);
  model.SetBICValue(4, w);
}

void knCalculator::define_BarXiYiZi(kn::Matrix& M, kn::ColumnVector& Y, kn::ColumnVector& Z,
                                    const OneDimensionArray<kn::ColumnVector>& x,
                                    const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& S, double t,
                                    double dLower, double dUpper) {
  knCalculatorGuard("define_BarXiYiZi()", "knCalculator::define_BarXiYiZi()", [&] {
    std::vector<int32_t> sel;  // running observation numbers, 0-based
    std::vector<double> xv, yv;
    int32_t r = 0;
    for (int32_t g = 0; g < x.Size.Dimension1; ++g) {
      const kn::ColumnVector& xg = x[g];
      const kn::ColumnVector& yg = y[g];
      for (int32_t i = 1; i <= xg.Nrows(); ++i, ++r) {
        const double xi = xg(i);
        if (xi > dLower && xi <= dUpper) {
          sel.push_back(r);
          xv.push_back(xi);
          yv.push_back(yg(i));
        }
      }
    }
    const int32_t m = static_cast<int32_t>(sel.size());
    M.ReSize(m, 2);
    Y.ReSize(m);
    Z.ReSize(m);
    if (m == 0) return;
    if (r > S.Nrows() || r > S.Ncols())
      KnException::Generatef("The weight matrix is %d x %d; the fitting data hold %d observations.", "knCalculator",
                             static_cast<int>(S.Nrows()), static_cast<int>(S.Ncols()), static_cast<int>(r));
    // S_sel (m x m) times the local design, response and hinge.
    kn::EigenRowMatrix Ssel(m, m);
    for (int32_t a = 0; a < m; ++a)
      for (int32_t b = 0; b < m; ++b) Ssel(a, b) = S.element(sel[a], sel[b]);
    kn::EigenRowMatrix M0(m, 2);
    Eigen::VectorXd y0(m), z0(m);
    for (int32_t a = 0; a < m; ++a) {
      M0(a, 0) = 1.0;
      M0(a, 1) = xv[a];
      y0(a) = yv[a];
      z0(a) = xv[a] > t ? xv[a] - t : 0.0;
    }
    M = kn::Matrix(kn::EigenRowMatrix(Ssel * M0));
    const Eigen::VectorXd sy = Ssel * y0, sz = Ssel * z0;
    for (int32_t a = 0; a < m; ++a) {
      Y.element(a) = sy(a);
      Z.element(a) = sz(a);
    }
  });
}

void knCalculator::calc_partialR2(kn::ColumnVector& R, const OneDimensionArray<kn::ColumnVector>& x,
                                  const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& S,
                                  const kn::ColumnVector& t) {
  knCalculatorGuard("calc_partialR2()", "knCalculator::calc_partialR2()", [&] {
    const int32_t K = t.Nrows();
    if (R.Nrows() < K) R.ReSize(K);
    if (K == 0 || x.Size.Dimension1 == 0) {
      for (int32_t i = 1; i <= K; ++i) R(i) = 0.0;
      return;
    }
    const double xmin = ForAllTrendKNAction::findMin(x);
    const double xmax = ForAllTrendKNAction::findMax(x);
    // R does not change when x moves (the local intercept absorbs it), but
    // M'M of calendar years is close to singular: the windows are formed on
    // x - trunc(min x), as the fits are, so that A- loses no digits.
    const double c = std::trunc(xmin);
    OneDimensionArray<kn::ColumnVector> xs(x.Size.Dimension1);
    for (int32_t g = 0; g < x.Size.Dimension1; ++g) {
      xs[g] = x[g];
      for (int32_t i = 1; i <= xs[g].Nrows(); ++i) xs[g](i) = x[g](i) - c;
    }
    kn::Matrix M;
    kn::ColumnVector Y, Z;
    for (int32_t i = 1; i <= K; ++i) {
      R(i) = 0.0;
      // The 1.0 below the smallest x puts the first observation inside the
      // first window; the upper end is inclusive.
      const double lower = i == 1 ? xmin - 1.0 : t(i - 1);
      const double upper = i < K ? t(i + 1) : xmax;
      define_BarXiYiZi(M, Y, Z, xs, y, S, t(i) - c, lower - c, upper - c);
      const int32_t m = M.Nrows();
      if (m == 0) continue;
      const kn::EigenRowMatrix& Me = M.eigen();
      kn::SymmetricMatrix A(2), Ainv;
      const kn::EigenRowMatrix MtM = Me.transpose() * Me;
      A(1, 1) = MtM(0, 0);
      A(2, 1) = MtM(1, 0);
      A(2, 2) = MtM(1, 1);
      int16_t pivots = 0;
      invertSymmetricMatrix(A, Ainv, &pivots);
      Eigen::Matrix2d Ai;
      Ai << Ainv(1, 1), Ainv(2, 1), Ainv(2, 1), Ainv(2, 2);
      // Q = I - M A- M'; Q v = v - M (A- (M'v)).
      const Eigen::Map<const Eigen::VectorXd> ye(Y.data(), m), ze(Z.data(), m);
      const Eigen::VectorXd qz = ze - Me * (Ai * (Me.transpose() * ze));
      const Eigen::VectorXd qy = ye - Me * (Ai * (Me.transpose() * ye));
      const double yqz = ye.dot(qz);
      const double zqz = ze.dot(qz);
      const double yqy = ye.dot(qy);
      // R = (Y'QZ)^2 / ((Z'QZ)(Y'QY)). When the window's responses lie on a
      // line or its hinge is a line (Z'QZ or Y'QY zero) the correlation is
      // not defined: the trendknot gets no weight (0) instead of a NaN that
      // would make the WBIC of every model of the cohort NaN.
      const double den = zqz * yqy;
      const double r = den > 0.0 ? (yqz * yqz) / den : 0.0;
      R(i) = std::isfinite(r) ? r : 0.0;
    }
  });
}

void knCalculator::calc_ApproxR2(kn::ColumnVector& R, const OneDimensionArray<kn::ColumnVector>& x,
                                 const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& S,
                                 const kn::ColumnVector& t, knTable& /*model*/) {
  knCalculatorGuard("calc_ApproxR2()", "knCalculator::calc_ApproxR2()", [&] { calc_partialR2(R, x, y, S, t); });
}
