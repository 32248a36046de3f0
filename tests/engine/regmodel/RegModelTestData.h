#pragma once
// Builders shared by the base-model tests: vectors and diagonal matrices from
// lists, data records, prepared fitting data with diagonal or AR(1) weights,
// and responses from a seeded RandomZeroToOne.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "records/TrendKNActionData.h"
#include "stats/DistributionWrappers.h"
#include "stats/RandomZeroToOne.h"

namespace regtest {

using Values = std::vector<double>;

inline kn::ColumnVector vec(const Values& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i + 1)) = v[i];
  return c;
}

inline kn::Matrix diag(const Values& d) {
  kn::Matrix m(static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) m(static_cast<int32_t>(i) + 1, static_cast<int32_t>(i) + 1) = d[i];
  return m;
}

inline Values values(const kn::Matrix& m) {
  Values v(static_cast<size_t>(m.Storage()));
  for (size_t i = 0; i < v.size(); ++i) v[i] = m.data()[i];
  return v;
}

inline OneDimensionArray<kn::ColumnVector> arrayOf(const std::vector<Values>& vs) {
  OneDimensionArray<kn::ColumnVector> a(static_cast<int32_t>(vs.size()));
  for (size_t i = 0; i < vs.size(); ++i) a[static_cast<int32_t>(i)] = vec(vs[i]);
  return a;
}

inline TrendKNActionData dataOf(const std::vector<Values>& xs, const std::vector<Values>& ys) {
  TrendKNActionData d;
  const int32_t G = static_cast<int32_t>(xs.size());
  d.capstrGroupID.initialize(G, nullptr);
  d.capcvX = arrayOf(xs);
  d.capcvY = arrayOf(ys);
  return d;
}

inline Values range(double from, int32_t n, double step = 1.0) {
  Values v;
  for (int32_t i = 0; i < n; ++i) v.push_back(from + step * i);
  return v;
}

// Standard normal draws from a seeded generator.
inline Values normals(ClassesRandomFuns::RandomZeroToOne& gen, size_t n, double sd) {
  Values v;
  for (size_t i = 0; i < n; ++i) {
    double u = gen.getRandom();
    if (u <= 0.0) u = 1e-12;
    v.push_back(sd * getNormalQuantile(u, 0.0, 1.0));
  }
  return v;
}

// W = diag(w); V = W^-1; square roots accordingly.
inline void setDiagonalWeights(BaseKNRegModel_FittingData& fd, const Values& w) {
  const int32_t n = static_cast<int32_t>(w.size());
  fd.mW.ReSize(n, n);
  fd.mV.ReSize(n, n);
  fd.mSqrtW.ReSize(n, n);
  fd.mSqrtV.ReSize(n, n);
  for (int32_t i = 1; i <= n; ++i) {
    const double wi = w[static_cast<size_t>(i - 1)];
    fd.mW(i, i) = wi;
    fd.mV(i, i) = 1.0 / wi;
    fd.mSqrtW(i, i) = std::sqrt(wi);
    fd.mSqrtV(i, i) = 1.0 / std::sqrt(wi);
  }
}

// AR(1) errors with correlation rho (unit variance): V(i,j) = rho^|i-j|,
// W = V^-1, mSqrtW the Cholesky factor L' of W (W = L L'), mSqrtV its inverse.
inline void setAR1Weights(BaseKNRegModel_FittingData& fd, int32_t n, double rho) {
  fd.mV.ReSize(n, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) fd.mV(i, j) = std::pow(rho, std::abs(i - j));
  fd.mW = kn::Inverse(fd.mV);
  const kn::Matrix L = kn::CholeskyLower(fd.mW);
  fd.mSqrtW = L.t();
  fd.mSqrtV = kn::Inverse(fd.mSqrtW);
}

// Prepares fd for one group (x, y) with the given extra responses.
inline void prepare(BaseKNRegModel_FittingData& fd, const Values& x, const Values& y,
                    const std::vector<Values>& extra, int32_t lNEnd = 2, int32_t lNBetwn = 2, int32_t lNMidpt = 0,
                    int32_t lJumpModel = 0, double dJumpPoint = -1.0, int32_t lSearchMethod = 0) {
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, dataOf({x}, {y}), arrayOf(extra), kn::ColumnVector(),
                                                     false, 1, lJumpModel, dJumpPoint, lNEnd, lNBetwn, lNMidpt,
                                                     lSearchMethod);
}

}  // namespace regtest
