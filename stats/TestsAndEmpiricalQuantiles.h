#pragma once
// Test results of estimates and of resampled or permuted statistics: the
// statistic and two-sided p-value of an estimate against a null value, the
// same with its confidence interval and decision, empirical quantiles
// (Hyndman and Fan's definition 7) and the empirical p-value of a
// permutation test.
//
// -1e30 (kDistributionFailure) marks a number that could not be computed
// because a distribution function failed (degrees of freedom of 0 or less,
// an alpha outside (0, 2), a NaN statistic, ...). Such a result is never
// reported as significant.
//
// Thread safety: stateless; any number of threads may call these at once.

#include "core/OneDimensionArray.h"

namespace kn {
class ColumnVector;
}

// {statistic, two-sided p-value} of estimate against nullValue:
//   t = (estimate - nullValue) / se,  p = 2 (1 - F(|t|)),
// F the standard normal CDF when normalFlag != 0, else Student's t with df.
// se == 0: t = (estimate - nullValue) * inf and p = 0; when the estimate also
// equals the null value, t is NaN and p = 1. t == 0 gives p = 1.
kn::ColumnVector getTestStatPValue(double estimate, double se, double df, double nullValue,
                                   int normalFlag);

// Nine entries: 1 estimate, 2 se, 3 statistic, 4 two-sided p-value,
// 5 lower limit, 6 upper limit (estimate -/+ c se, c the quantile at
// 1 - alpha/2 of the normal or t distribution), 7 1.0 when nullValue lies
// strictly outside [lower, upper] (rejected) else 0.0, 8 df, 9 alpha.
kn::ColumnVector getTestStatPValueCI(double estimate, double se, double df, double alpha,
                                     double nullValue, int normalFlag);

// Entry i: the quantile of x at probability p(i), by linear interpolation
// between neighbouring order statistics (h = n p + (1 - p)); p <= 0 gives the
// smallest, p >= 1 the largest value; a NaN probability gives NaN. With
// sorted == true the values are used in the order given. An empty x with at
// least one probability throws the owned array's index message.
kn::ColumnVector getEmpiricalQuantiles(const kn::ColumnVector& x, const kn::ColumnVector& p,
                                       bool sorted);

// The same quantiles of the n values at pdValues, found by selection of the
// order statistics they need (no full sort): out[i] is the quantile at p[i],
// equal to getEmpiricalQuantiles(x, p, false)(i + 1). The values are
// reordered. A sample holding a NaN, or an empty one, is handed to
// getEmpiricalQuantiles (whose order of NaNs it keeps).
void getEmpiricalQuantilesBySelection(double* pdValues, int32_t n, const double* p, int32_t m, double* out);

// statistics[0] is the observed statistic, the others its permuted copies.
// pValue = #{k : statistics[k] >= statistics[0]} / N (the observed one counts
// itself; NaN copies do not count). notSignificant is true when pValue >
// alpha, and also when no p-value could be formed (no statistics, or a NaN
// observed statistic: pValue is then NaN).
void getEmpiricalPValue(double& pValue, bool& notSignificant, const OneDimensionArray<double>& statistics,
                        double alpha);
