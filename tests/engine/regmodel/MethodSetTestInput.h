/*
 * Builds method-set inputs directly from chosen numbers, so that no model has to be fitted.
 * segments() lays out one group's parameters and ranges, and resamples() the matching array of
 * refitted slopes and trendknots; both use vec() to turn lists into 1-based column vectors.
 */
#pragma once
// Hand-built inputs of the method-set tests: segment parameters, resample
// arrays filled with chosen slopes and trendknots.

#include <cstdint>
#include <vector>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"

namespace methodsettest {

inline kn::ColumnVector vec(const std::vector<double>& v) {
  kn::ColumnVector c(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) c(static_cast<int32_t>(i) + 1) = v[i];
  return c;
}

// Segments s = 1..K+1 with intercepts a[s-1], slopes b[s-1] and their SEs.
inline BaseKNRegModel_MethodSetInput segments(const std::vector<double>& a, const std::vector<double>& b,
                                              const std::vector<double>& se, const std::vector<double>& tau,
                                              double xmin, double xmax) {
  // The number of slopes sets the segment count S, so a and se need at least S entries. Each
  // segment takes two rows, intercept then slope: for S = 2 the slopes are in rows 2 and 4.
  BaseKNRegModel_MethodSetInput in;
  const int32_t S = static_cast<int32_t>(b.size());
  kn::Matrix P(2 * S, 4);
  for (int32_t s = 1; s <= S; ++s) {
    P(2 * s - 1, 1) = a[s - 1];
    P(2 * s, 1) = b[s - 1];
    P(2 * s, 2) = se[s - 1];
  }
  in.capmBetaChPTParam.initialize(1, nullptr);
  in.capmBetaChPTParam[0] = P;
  in.lKNNum = S - 1;
  in.cvTau = vec(tau);
  in.cvMaxMinX = vec({xmin, xmax});
  in.cvAPCInterval = vec({xmin, xmax});
  in.cvAAPCInterval = vec({xmin, xmax});
  in.dDF = 20.0;
  in.dDegreeFreedom = 20.0;
  // A diagonal of 1e-4 means a standard error of 0.01 for each parameter, whatever se holds.
  in.mHatSigma = kn::Identity(2 * S) * 1e-4;
  return in;
}

// N elements, element i - 1 holding slopes[i - 2] and taus[i - 2].
inline OneDimensionArray<BaseKNRegModel_ModelOutput> resamples(const std::vector<std::vector<double> >& slopes,
                                                               const std::vector<std::vector<double> >& taus,
                                                               double xmin, double xmax) {
  // Element 0 is left as constructed: two slope lists give N = 3 with elements 1 and 2 filled.
  // taus needs an entry for each slope list.
  const int32_t N = static_cast<int32_t>(slopes.size()) + 1;
  OneDimensionArray<BaseKNRegModel_ModelOutput> r(N);
  for (int32_t i = 2; i <= N; ++i) {
    r[i - 1].cvBeta = vec(slopes[i - 2]);
    r[i - 1].cvTau = vec(taus[i - 2]);
    r[i - 1].cvDistinctX = vec({xmin, xmax});
  }
  return r;
}

}  // namespace methodsettest
