#include "results/ComparabilityRatio.h"

#include <cmath>

#include "core/KnMatrix.h"
#include "stats/DistributionWrappers.h"

namespace {
constexpr double kMissing = -1e30;
}  // namespace

void Calculate_Comparability_Ratio_CI(kn::ColumnVector& out, double dRatio, double dVariance, double dAlpha) {
  out.ReSize(7);
  // A variance that is not positive (NaN included) gives no standard error.
  const double se = dVariance > 0.0 ? std::sqrt(dVariance) : 0.0;

  double z = kMissing;
  double p = kMissing;
  if (se != 0.0) {
    z = (dRatio - 1.0) / se;
    p = 2.0 * (1.0 - getNormalCDF(std::fabs(z), 0.0, 1.0));
  }

  double lower = kMissing;
  double upper = kMissing;
  const bool haveInterval = dAlpha > 0.0 && dAlpha < 1.0 && se > 0.0;
  if (haveInterval) {
    const double q = getNormalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    lower = dRatio - q * se;
    upper = dRatio + q * se;
  }

  // Without an interval both limits hold the missing marker, which lies
  // below 1; that must not read as a significant ratio.
  const bool significant = haveInterval && ((lower < 1.0 && upper < 1.0) || (lower > 1.0 && upper > 1.0));

  out(1) = dRatio;
  out(2) = se;
  out(3) = z;
  out(4) = p;
  out(5) = lower;
  out(6) = upper;
  out(7) = significant ? 1.0 : 0.0;
}
