#pragma once
// The down-weighting bandwidth of the trendknot standard errors: an
// observation at distance u from a trendknot gets weight min(u / h, 1) in the
// refit that gives the covariance of the coefficients, with
// h = 0.5 * 0.117 N (ln ln N)^0.6 / sqrt(N) for N observations (the same as
// 0.0585 sqrt(N) (ln ln N)^0.6, evaluated in the order written). Not a
// finite positive number for N < 3, where ln ln N is not positive.

#include <cstdint>

double TrendknotSEBandwidth(int32_t n);
