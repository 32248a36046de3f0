#pragma once
// Data sets for the tests of the stand-alone fitting procedures: one group at
// x = x0 + 1 .. x0 + n with variances var, responses of a broken line plus
// seeded normal noise, and the options of a plain grid search (lNEnd = 2,
// lNBetwn = 2, no midpoints, identical model, uncorrelated errors).

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/actions/ForAllTrendKNAction.h"
#include "stats/RandomZeroToOne.h"

namespace tkproc {

// Broken line: 0.5 + 0.03 (x - x0) with slope change `change` after
// x0 + knot, plus noise of standard deviation sd (Box-Muller, seeded).
inline std::vector<double> BrokenLine(int32_t n, double knot, double change, double sd, uint32_t seed) {
  ClassesRandomFuns::RandomZeroToOne rng;
  rng.setSeed(seed);
  std::vector<double> y(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) {
    const double u1 = 1.0 - rng.getRandom(), u2 = rng.getRandom();
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    const double t = static_cast<double>(i);
    y[i - 1] = 0.5 + 0.03 * t + (t > knot ? change * (t - knot) : 0.0) + sd * z;
  }
  return y;
}

template <class Data>
void SetOneGroup(Data& d, double x0, const std::vector<double>& ys, double var) {
  const int32_t n = static_cast<int32_t>(ys.size());
  d.capstrGroupID = decltype(d.capstrGroupID)(1);
  d.capstrGroupID[0] = "All";
  d.capcvX = decltype(d.capcvX)(1);
  d.capcvY = decltype(d.capcvY)(1);
  d.capcvX[0].ReSize(n);
  d.capcvY[0].ReSize(n);
  d.smV.ReSize(n);
  d.smV = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    d.capcvX[0](i) = x0 + i;
    d.capcvY[0](i) = ys[i - 1];
    d.smV(i, i) = var;
  }
}

inline void SetOptions(TrendKNActionOptions& o, int32_t kmin, int32_t kmax, int32_t perms) {
  o.lMinNumKN = kmin;
  o.lMaxNumKN = kmax;
  o.lNumPerm = perms;
  o.dAlpha = 0.05;
  o.lIndicatorModelType = 1;
  o.lIndicatorLogModel = 1;
  o.lNEnd = 2;
  o.lNBetwn = 2;
  o.lNMidpt = 0;
  o.lIndicatorAutoCorr = 0;
  o.bBICOption = false;
}

inline kn::ColumnVector Vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (int32_t i = 1; i <= c.Nrows(); ++i) c(i) = v[i - 1];
  return c;
}

}  // namespace tkproc
