#include "stats/TestsAndEmpiricalQuantiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnMatrix.h"
#include "records/IndexedValues.h"
#include "stats/DistributionWrappers.h"
#include "stats/SortingAndSummaryStatistics.h"

using kn::ColumnVector;

namespace {

struct StatAndP {
  double stat;
  double p;  // kDistributionFailure when the distribution function failed
};

// d = estimate - null; t = d / se; p = 2 (1 - F(|t|)).
StatAndP statAndPValue(double estimate, double se, double df, double nullValue, int normalFlag) {
  const double d = estimate - nullValue;
  if (se == 0.0) {
    // t = d * inf: +-inf by the sign of d. An estimate on the null value has
    // no evidence against it: its p-value is 1 (d * inf is NaN), not 0.
    const double t = d * std::numeric_limits<double>::infinity();
    return {t, d == 0.0 ? 1.0 : 0.0};
  }
  const double t = d / se;
  if (t == 0.0) return {t, 1.0};
  const double cdf = normalFlag != 0 ? getNormalCDF(std::fabs(t), 0.0, 1.0) : getTCDF(std::fabs(t), df);
  // A failed CDF is not a probability: the p-value is not computed.
  if (cdf == kDistributionFailure) return {t, kDistributionFailure};
  return {t, 2.0 * (1.0 - cdf)};
}

}  // namespace

ColumnVector getTestStatPValue(double estimate, double se, double df, double nullValue, int normalFlag) {
  return KnTraceStandardException([&] {
    const StatAndP r = statAndPValue(estimate, se, df, nullValue, normalFlag);
    ColumnVector out(2);
    out(1) = r.stat;
    out(2) = r.p;
    return out;
  });
}

ColumnVector getTestStatPValueCI(double estimate, double se, double df, double alpha, double nullValue,
                                 int normalFlag) {
  return KnTraceStandardException([&] {
    const StatAndP r = statAndPValue(estimate, se, df, nullValue, normalFlag);

    // c = the quantile at q = 1 - alpha/2; the normal one first, always.
    const double q = 1.0 - alpha / 2.0;
    const double z = getNormalQuantile(q, 0.0, 1.0);
    const double c = normalFlag != 0 ? z : getTQuantile(q, df);

    double lower = kDistributionFailure;
    double upper = kDistributionFailure;
    double rejected = 0.0;
    if (c != kDistributionFailure) {
      lower = estimate - c * se;
      upper = estimate + c * se;
      // Strict: a null value on a limit is not rejected. Nothing is rejected
      // on a p-value that could not be computed.
      if (r.p != kDistributionFailure && (lower > nullValue || nullValue > upper)) rejected = 1.0;
    }

    ColumnVector out(9);
    out(1) = estimate;
    out(2) = se;
    out(3) = r.stat;
    out(4) = r.p;
    out(5) = lower;
    out(6) = upper;
    out(7) = rejected;
    out(8) = df;
    out(9) = alpha;
    return out;
  });
}

ColumnVector getEmpiricalQuantiles(const ColumnVector& x, const ColumnVector& p, bool sorted) {
  return KnTraceStandardException([&] {
    const int32_t m = p.Nrows();
    ColumnVector out(m);
    if (m == 0) return out;

    const int32_t n = x.Nrows();
    OneDimensionArray<IndexedValues> s(n);
    for (int32_t i = 0; i < n; ++i) {
      s[i].lIndex = i + 1;
      s[i].dValue = x(i + 1);
    }
    if (!sorted) sortPairsByValue(s);

    for (int32_t i = 1; i <= m; ++i) {
      // Definition 7: h = n p + (1 - p), j = floor(h), g = h - j,
      // q = (1 - g) s(lo) + g s(hi) with lo = j, hi = j + 1 clamped into 1..n.
      const double pi = p(i);
      const double h = n * pi + (1.0 - pi);
      if (std::isnan(h)) {
        // A NaN probability has no order statistic; also keeps the integer
        // conversion below defined.
        (void)s[0];  // an empty sample still raises the array's index error
        out(i) = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      const double j = std::floor(h);
      // An h that overflowed to +-inf lies beyond the last (first) value.
      const double g = std::isinf(j) ? 0.0 : h - j;
      // Clamped in double first, so that any h converts to a valid position.
      const double loD = j < 1.0 ? 1.0 : (j > n ? static_cast<double>(n) : j);
      const double hiD = j + 1.0 < 1.0 ? 1.0 : (j + 1.0 > n ? static_cast<double>(n) : j + 1.0);
      const int32_t lo = static_cast<int32_t>(loD);
      const int32_t hi = static_cast<int32_t>(hiD);
      const double sLo = s[lo - 1].dValue;
      const double sHi = s[hi - 1].dValue;
      out(i) = (1.0 - g) * sLo + g * sHi;
    }
    return out;
  });
}

void getEmpiricalQuantilesBySelection(double* pdValues, int32_t n, const double* p, int32_t m, double* out) {
  KnTraceStandardException([&] {
    if (m <= 0) return;
    bool hasNaN = n <= 0;
    for (int32_t i = 0; i < n && !hasNaN; ++i) hasNaN = std::isnan(pdValues[i]);
    if (hasNaN) {
      ColumnVector x(n > 0 ? n : 0), pv(m);
      for (int32_t i = 0; i < n; ++i) x(i + 1) = pdValues[i];
      for (int32_t i = 0; i < m; ++i) pv(i + 1) = p[i];
      const ColumnVector q = getEmpiricalQuantiles(x, pv, false);
      for (int32_t i = 0; i < m; ++i) out[i] = q(i + 1);
      return;
    }
    // Positions as getEmpiricalQuantiles forms them (1-based lo, hi and g).
    struct Need {
      int32_t lo, hi;
      double g;
      bool nan;
    };
    std::vector<Need> need(static_cast<size_t>(m));
    std::vector<int32_t> ranks;
    for (int32_t i = 0; i < m; ++i) {
      const double pi = p[i];
      const double h = n * pi + (1.0 - pi);
      Need& d = need[static_cast<size_t>(i)];
      d.nan = std::isnan(h);
      if (d.nan) continue;
      const double j = std::floor(h);
      d.g = std::isinf(j) ? 0.0 : h - j;
      const double loD = j < 1.0 ? 1.0 : (j > n ? static_cast<double>(n) : j);
      const double hiD = j + 1.0 < 1.0 ? 1.0 : (j + 1.0 > n ? static_cast<double>(n) : j + 1.0);
      d.lo = static_cast<int32_t>(loD);
      d.hi = static_cast<int32_t>(hiD);
      ranks.push_back(d.lo - 1);
      ranks.push_back(d.hi - 1);
    }
    // Each order statistic once, ascending: after selecting rank r, every
    // later rank lies in the part beyond r.
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    int32_t from = 0;
    for (int32_t r : ranks) {
      if (r == from) {
        // The next order statistic is the smallest of the rest (a quantile's
        // upper neighbour): one scan.
        std::iter_swap(pdValues + r, std::min_element(pdValues + from, pdValues + n));
      } else {
        std::nth_element(pdValues + from, pdValues + r, pdValues + n);
      }
      from = r + 1;
    }
    for (int32_t i = 0; i < m; ++i) {
      const Need& d = need[static_cast<size_t>(i)];
      if (d.nan) {
        out[i] = std::numeric_limits<double>::quiet_NaN();
        continue;
      }
      out[i] = (1.0 - d.g) * pdValues[d.lo - 1] + d.g * pdValues[d.hi - 1];
    }
  });
}

void getEmpiricalPValue(double& pValue, bool& notSignificant, const OneDimensionArray<double>& statistics,
                        double alpha) {
  KnTraceStandardException([&] {
    notSignificant = false;
    pValue = 0.0;
    const int32_t n = statistics.Size.Dimension1;
    if (n < 1 || std::isnan(statistics[0])) {
      // No observed statistic to compare with: no p-value, and no claim of
      // significance (a count of 0 would read as p = 0).
      pValue = std::numeric_limits<double>::quiet_NaN();
      notSignificant = true;
      return;
    }
    const double observed = statistics[0];
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
      if (statistics[k] >= observed) ++count;  // NaN copies compare false
    }
    pValue = static_cast<double>(count) / n;
    if (pValue > alpha) notSignificant = true;  // p == alpha is significant
  });
}
