#pragma once
// Shared fixtures of the multiple-group tests: q groups at x = 1990.., unit
// weights, the best-model settings (BIC, K = 0..2, grid 2, 2, 0).

#include <cmath>
#include <vector>

#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "stats/RandomZeroToOne.h"
#include "support/ModelInfoSettings.h"

namespace mgtest {

// Group g: 3 + offset g + 0.05 t - 0.09 (t - 8)+ + noise 0.02 N(0,1)-ish.
inline TrendKNActionData Groups(int q, int n, uint32_t seed, double noise = 0.02, double offset = 0.1) {
  ClassesRandomFuns::RandomZeroToOne gen;
  gen.setSeed(seed);
  TrendKNActionData d;
  d.capstrGroupID.initialize(q, nullptr);
  d.capcvX.initialize(q, nullptr);
  d.capcvY.initialize(q, nullptr);
  d.smV.ReSize(q * n);
  for (int g = 0; g < q; ++g) {
    d.capcvX[g].ReSize(n);
    d.capcvY[g].ReSize(n);
    for (int i = 1; i <= n; ++i) {
      const double t = i - 1;
      // Sum of 4 uniforms, centred: a rough normal draw.
      double z = 0;
      for (int k = 0; k < 4; ++k) z += gen.getRandom();
      d.capcvX[g](i) = 1990 + t;
      d.capcvY[g](i) = 3.0 + offset * g + 0.05 * t - 0.09 * std::max(t - 8.0, 0.0) + noise * (z - 2.0) * 1.7;
    }
  }
  for (int i = 1; i <= q * n; ++i) d.smV(i, i) = 1.0;
  return d;
}

inline OneDimensionArray<kn::Matrix> Identities(int q, int n) {
  OneDimensionArray<kn::Matrix> a(q + 1);
  a[0] = kn::Identity(q * n);
  for (int g = 1; g <= q; ++g) a[g] = kn::Identity(n);
  return a;
}

inline BestKNRegModel_ModelInfo Settings(const TrendKNActionData& d, int nPerm, uint32_t seed) {
  BestKNRegModel_ModelInfo in;
  in.cTrendKNActionData = d;
  const int32_t N = d.smV.Nrows();
  in.mW = in.mV = in.mSqrtW = in.mSqrtV = kn::Identity(N);
  tktest::SetSelection(in, 0, 2, KNSelectionMethod::BIC, nPerm, seed);
  tktest::SetPlainGridSearch(in.cBaseKNRegModel_ModelInfo);
  return in;
}

}  // namespace mgtest
