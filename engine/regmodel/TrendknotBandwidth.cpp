/*
 * Evaluates one closed-form bandwidth from the observation count; n = 100 gives about 0.754.
 */
#include "engine/regmodel/TrendknotBandwidth.h"

#include <cmath>

double TrendknotSEBandwidth(int32_t n) {
  const double dn = n;
  return (0.5 * 0.117 * dn * std::pow(std::log(std::log(dn)), 0.6)) / std::sqrt(dn);
}
