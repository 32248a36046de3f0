// Local information measures at the trendknots: for trendknot i only the
// observations between its neighbouring trendknots are used, with the local
// line (1, x) as the null model and the hinge (x - tau_i)+ as the added term.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/MatrixHelpers.h"
#include "stats/SortingAndSummaryStatistics.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

// Selects the observations with L < x <= U (groups in order, numbered from
// 1 across the groups): rows (1, x), hinge values and, when y is given, the
// responses; then premultiplies them by the multiplier's rows and columns
// at the selected numbers.
void selectLocal(kn::Matrix& mBarXi, kn::ColumnVector* pBarY, kn::ColumnVector& cvBarZ,
                 const OneDimensionArray<kn::ColumnVector>& x, const OneDimensionArray<kn::ColumnVector>* py,
                 const kn::Matrix& mMultiplier, double dTau, double dLower, double dUpper) {
  std::vector<int32_t> numbers;
  std::vector<double> xs, ys, zs;
  int32_t number = 0;
  for (int32_t g = 0; g < x.Size.Dimension1; ++g) {
    for (int32_t i = 1; i <= x[g].Nrows(); ++i) {
      ++number;
      const double xv = x[g](i);
      if (!(dLower < xv && xv <= dUpper)) continue;
      numbers.push_back(number);
      xs.push_back(xv);
      zs.push_back(xv > dTau ? xv - dTau : 0.0);
      if (py != nullptr) ys.push_back((*py)[g](i));
    }
  }
  const int32_t m = static_cast<int32_t>(numbers.size());
  mBarXi.ReSize(m, 2);
  cvBarZ.ReSize(m);
  if (pBarY != nullptr) pBarY->ReSize(m);
  if (m == 0) return;
  kn::Matrix X(m, 2);
  kn::ColumnVector z(m), y(m);
  for (int32_t r = 1; r <= m; ++r) {
    X(r, 1) = 1.0;
    X(r, 2) = xs[r - 1];
    z(r) = zs[r - 1];
    if (pBarY != nullptr) y(r) = ys[r - 1];
  }
  OneDimensionArray<int32_t> idx(m);
  for (int32_t r = 0; r < m; ++r) idx[r] = numbers[r];
  const kn::Matrix Ws = getSubMatrixByIndices(idx, idx, mMultiplier);
  mBarXi = Ws * X;
  cvBarZ = Ws * z;
  if (pBarY != nullptr) *pBarY = Ws * y;
}

// Neighbour bounds of trendknot i (1-based) of K.
void neighbourBounds(double& dLower, double& dUpper, int32_t i, const kn::ColumnVector& cvTau, double xmin,
                     double xmax) {
  const int32_t K = cvTau.Nrows();
  dLower = i == 1 ? xmin - 1.0 : cvTau(i - 1);
  dUpper = i == K ? xmax : cvTau(i + 1);
}

// R = I - X (X'X)^- X' of the selected local design (m x m). The
// generalised inverse keeps R the residual projection even when the local x
// are all equal (then R projects out the constant only).
kn::Matrix residualProjection(const kn::Matrix& mBarXi) {
  const kn::Matrix XtX = mBarXi.t() * mBarXi;
  kn::SymmetricMatrix A = kn::SymmetricMatrix::FromLower(XtX);
  kn::SymmetricMatrix Ainv;
  int16_t pivots = 0;
  if (!invertSymmetricMatrix(A, Ainv, &pivots))
    KnException::Generate("The local design of a trendknot has a cross-product matrix that is not positive "
                          "semi-definite.",
                          "BaseKNRegModel::residualProjection()");
  const kn::Matrix P = mBarXi * Ainv.ToMatrix() * mBarXi.t();
  return getIdentityMatrix(mBarXi.Nrows()) - P;
}

// a' R b, summed in row order.
double quadForm(const kn::ColumnVector& a, const kn::Matrix& R, const kn::ColumnVector& b) {
  const kn::ColumnVector Rb = R * b;
  double s = 0.0;
  for (int32_t r = 1; r <= a.Nrows(); ++r) s += a(r) * Rb(r);
  return s;
}

}  // namespace

void BaseKNRegModel::define_BarXi(kn::Matrix& mBarXi, kn::ColumnVector& cvBarZ,
                                  const OneDimensionArray<kn::ColumnVector>& x, const kn::Matrix& mMultiplier,
                                  double dTau, double dLower, double dUpper) {
  RunEngineMember(kClass, "define_BarXi",
                  [&] { selectLocal(mBarXi, nullptr, cvBarZ, x, nullptr, mMultiplier, dTau, dLower, dUpper); });
}

void BaseKNRegModel::define_BarXiYiZi(kn::Matrix& mBarXi, kn::ColumnVector& cvBarY, kn::ColumnVector& cvBarZ,
                                      const OneDimensionArray<kn::ColumnVector>& x,
                                      const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& mMultiplier,
                                      double dTau, double dLower, double dUpper) {
  RunEngineMember(kClass, "define_BarXiYiZi",
                  [&] { selectLocal(mBarXi, &cvBarY, cvBarZ, x, &y, mMultiplier, dTau, dLower, dUpper); });
}

double BaseKNRegModel::calc_DeltaBIC(const OneDimensionArray<kn::ColumnVector>& x, const kn::Matrix& mMultiplier,
                                     const kn::ColumnVector& cvBetaDelta, const kn::ColumnVector& cvTau,
                                     double dSigma2) {
  return RunEngineMember(kClass, "calc_DeltaBIC", [&] {
    const int32_t K = cvTau.Nrows();
    if (K == 0) return 0.0;
    const double xmin = getMinOfArray(x), xmax = getMaxOfArray(x);
    double result = std::numeric_limits<double>::infinity();
    for (int32_t i = 1; i <= K; ++i) {
      double L = 0.0, U = 0.0;
      neighbourBounds(L, U, i, cvTau, xmin, xmax);
      kn::Matrix mBarXi;
      kn::ColumnVector cvBarZ;
      define_BarXi(mBarXi, cvBarZ, x, mMultiplier, cvTau(i), L, U);
      double v = 0.0;
      if (mBarXi.Nrows() > 0) {
        // v_i = delta_i^2 z'Rz / sigma^2, delta_i the slope change at tau_i.
        const double delta = cvBetaDelta(i + 2);
        v = delta * delta * quadForm(cvBarZ, residualProjection(mBarXi), cvBarZ) / dSigma2;
      }
      result = std::min(result, v);
    }
    return result;
  });
}

void BaseKNRegModel::calc_partialR2(kn::ColumnVector& result, const OneDimensionArray<kn::ColumnVector>& x,
                                    const OneDimensionArray<kn::ColumnVector>& y, const kn::Matrix& mMultiplier,
                                    const kn::ColumnVector& cvTau) {
  RunEngineMember(kClass, "calc_partialR2", [&] {
    const int32_t K = cvTau.Nrows();
    if (K == 0) return;
    const double xmin = getMinOfArray(x), xmax = getMaxOfArray(x);
    for (int32_t i = 1; i <= K; ++i) {
      result(i) = 0.0;
      double L = 0.0, U = 0.0;
      neighbourBounds(L, U, i, cvTau, xmin, xmax);
      kn::Matrix mBarXi;
      kn::ColumnVector cvBarY, cvBarZ;
      define_BarXiYiZi(mBarXi, cvBarY, cvBarZ, x, y, mMultiplier, cvTau(i), L, U);
      if (mBarXi.Nrows() == 0) continue;
      // Squared partial correlation of y and z given the local line:
      // (y'Rz)^2 / (z'Rz y'Ry).
      const kn::Matrix R = residualProjection(mBarXi);
      const double a = quadForm(cvBarZ, R, cvBarZ);
      const double b = quadForm(cvBarY, R, cvBarY);
      const double c = quadForm(cvBarY, R, cvBarZ);
      if (a * b > 1e-100) result(i) = c * c / (a * b);
    }
  });
}
