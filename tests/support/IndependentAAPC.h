#pragma once
// An independent AAPC of a model's slopes and covariance. The slopes'
// variances come from the covariance matrix (segment by segment: intercept,
// slope), not from the stored standard errors; the distributions are
// computed here from their integrals.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "results/knLineSegment.h"
#include "results/knTable.h"

namespace tktest {

// P(|Z| > z) of the standard normal.
inline double NormalTwoSided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

// P(|T| > t) of Student's t with df degrees of freedom (df >= 2):
// I_x(df/2, 1/2) with x = df / (df + t^2); the substitution s = 1 - u^2
// gives (2 / B(df/2, 1/2)) int_{u0}^{1} (1 - u^2)^(df/2 - 1) du with
// u0 = |t| / sqrt(df + t^2), a smooth integrand (Simpson's rule, 4000 steps).
inline double StudentTwoSided(double t, double df) {
  const double u0 = std::fabs(t) / std::sqrt(df + t * t);
  const int n = 4000;
  const double h = (1.0 - u0) / n;
  auto f = [&](double u) { return std::pow(1.0 - u * u, df / 2.0 - 1.0); };
  double sum = f(u0) + f(1.0);
  for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(u0 + i * h);
  const double logBeta = std::lgamma(df / 2.0) + std::lgamma(0.5) - std::lgamma(df / 2.0 + 0.5);
  return 2.0 * (sum * h / 3.0) / std::exp(logBeta);
}

// The q with twoSided(q) = alpha, by bisection.
template <class F>
double CriticalValue(F twoSided, double alpha) {
  double lo = 0.0, hi = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (twoSided(mid) > alpha ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct ReferenceAAPC {
  double aapc, lower, upper, pvalue;
};

// AAPC over [start, end] = 100 (exp(mu) - 1), mu = sum_s w_s b_s, w_s the
// part of the range in segment s over its length; var = sum_s w_s^2 V_s
// (the slopes taken as uncorrelated); limits 100 (exp(mu -/+ q se) - 1) and
// the two-sided p-value of mu / se, from Student's t with the model's UDF
// when the range lies in one segment, else from the standard normal.
inline ReferenceAAPC IndependentAAPC(const knTable& model, double start, double end, double alpha) {
  const double width = end - start;
  double mu = 0.0, var = 0.0;
  bool oneSegment = false;
  for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
    const knLineSegment& segment = model.GetLineSegment(s);
    const double a = segment.GetRange().GetStart(), b = segment.GetRange().GetEnd();
    if (a <= start && end <= b) oneSegment = true;
    const double w = std::max(0.0, std::min(b, end) - std::max(a, start)) / width;
    const int32_t row = 2 * static_cast<int32_t>(s) + 2;
    mu += w * segment.GetSlope().GetBHat();
    var += w * w * model.GetCovarMatrix()(row, row);
  }
  const double se = std::sqrt(var);
  const double df = model.GetUDF();
  auto twoSided = [&](double x) { return oneSegment ? StudentTwoSided(x, df) : NormalTwoSided(x); };
  const double q = CriticalValue(twoSided, alpha);
  return {100.0 * std::expm1(mu), 100.0 * std::expm1(mu - q * se), 100.0 * std::expm1(mu + q * se),
          twoSided(mu / se)};
}

}  // namespace tktest
