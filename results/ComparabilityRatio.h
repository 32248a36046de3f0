#pragma once
// The confidence interval and test of a comparability ratio (the ratio of
// two codings of one cause), as the model fitter stores them.

namespace kn {
class ColumnVector;
}

// Resizes out to 7 and fills, 1-based:
//   1 the ratio;
//   2 SE = sqrt(variance), 0 when the variance is not positive;
//   3 z = (ratio - 1) / SE;
//   4 the two-sided p-value 2 (1 - Phi(|z|)), Phi the standard normal CDF
//     (3 and 4 are -1e30 when SE is 0);
//   5, 6 the limits ratio -/+ q SE, q the standard normal quantile at
//     1 - alpha/2 (both -1e30 unless 0 < alpha < 1 and SE > 0);
//   7 1.0 when the interval lies wholly below 1 or wholly above 1, else 0.0
//     (0.0 when no interval could be formed).
// Thread safety: any thread.
void Calculate_Comparability_Ratio_CI(kn::ColumnVector& out, double dRatio, double dVariance, double dAlpha);
