#include "stats/DistributionWrappers.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "stats/StatClass.h"

// Each function checks its arguments with comparisons that a not-a-number
// value fails, so NaN gives kDistributionFailure without reaching the routine.
//
// StatClass reports every numerical failure (an argument out of range, an
// answer outside the searched range, inconsistent p and q) through its status
// and raises nothing; those failures become kDistributionFailure. Anything
// thrown on the way (std::bad_alloc, or an exception of a solver override)
// is no numerical failure and passes to the caller.

double getFQuantile(double p, int df1, int df2) {
  StatClass stat;
  return getFQuantile(stat, p, df1, df2);
}

double getFQuantile(StatClass& stat, double p, int df1, int df2) {
  if (!(p > 0.0 && p < 1.0) || df1 <= 0 || df2 <= 0) return kDistributionFailure;
  int which = 2, status = 0;
  double q = 1.0 - p, f = 0.0, dfn = df1, dfd = df2, bound = 0.0;
  stat.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
  return status == 0 ? f : kDistributionFailure;
}

double getFUpperTailProb(double f, int df1, int df2) {
  // f = 0 is accepted: the upper tail there is 1 (a zero statistic must not
  // turn into a failure value in a p-value).
  if (!(f >= 0.0) || df1 <= 0 || df2 <= 0) return kDistributionFailure;
  StatClass stat;
  int which = 1, status = 0;
  double p = 0.0, q = 0.0, dfn = df1, dfd = df2, bound = 0.0;
  stat.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
  return status == 0 ? q : kDistributionFailure;
}

double getNormalQuantile(double p, double mean, double sd) {
  if (!(p > 0.0 && p < 1.0) || !(sd > 0.0)) return kDistributionFailure;
  int which = 2, status = 0;
  double q = 1.0 - p, x = 0.0, bound = 0.0;
  StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
  return status == 0 ? x : kDistributionFailure;
}

double getNormalCDF(double x, double mean, double sd) {
  if (!(x >= 0.0) || !(sd > 0.0)) return kDistributionFailure;
  int which = 1, status = 0;
  double p = 0.0, q = 0.0, bound = 0.0;
  StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
  return status == 0 ? p : kDistributionFailure;
}

double getTQuantile(double p, double df) {
  // The intervals of a display or an export ask for the same few quantiles
  // over and over (one level, the degrees of freedom of a few models): the
  // last ones found are kept per thread. The search depends on p and df
  // alone, so a kept value is the one a new search would give.
  struct Found {
    double p, df, t;
  };
  constexpr size_t kKept = 8;
  thread_local std::array<Found, kKept> kept;
  thread_local size_t numKept = 0, nextSlot = 0;
  for (size_t i = 0; i < numKept; ++i)
    if (kept[i].p == p && kept[i].df == df) return kept[i].t;
  StatClass stat;
  const double t = getTQuantile(stat, p, df);
  kept[nextSlot] = {p, df, t};
  nextSlot = (nextSlot + 1) % kKept;
  numKept = std::min(numKept + 1, kKept);
  return t;
}

double getTQuantile(StatClass& stat, double p, double df) {
  if (!(p > 0.0 && p < 1.0) || !(df > 0.0)) return kDistributionFailure;
  int which = 2, status = 0;
  double q = 1.0 - p, t = 0.0, bound = 0.0;
  stat.cdft(&which, &p, &q, &t, &df, &status, &bound);
  return status == 0 ? t : kDistributionFailure;
}

double getTCDF(double t, double df) {
  // t = 0 is accepted: the lower tail there is 0.5 (a zero estimate must not
  // turn into a failure value in a two-sided p-value).
  if (!(t >= 0.0) || !(df > 0.0)) return kDistributionFailure;
  StatClass stat;
  int which = 1, status = 0;
  double p = 0.0, q = 0.0, bound = 0.0;
  stat.cdft(&which, &p, &q, &t, &df, &status, &bound);
  return status == 0 ? p : kDistributionFailure;
}
