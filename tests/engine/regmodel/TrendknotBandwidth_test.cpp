#include "engine/regmodel/TrendknotBandwidth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Values of 0.0585 sqrt(N) (ln ln N)^0.6 computed once with Python's math
// module; the order of evaluation changes at most the last bits.
TEST(TrendknotBandwidth, IsTheClosedFormOfTheCohortSize) {
  struct Case {
    int32_t n;
    double h;
  } cases[] = {
      {3, 0.024531593208900714}, {10, 0.16590735268758222}, {40, 0.4341268072658296}, {1000, 2.746926775927901}};
  for (const Case& c : cases) EXPECT_NEAR(TrendknotSEBandwidth(c.n), c.h, 1e-14 * c.h) << c.n;
}

TEST(TrendknotBandwidth, IsNotAFinitePositiveNumberBelowThreeObservations) {
  for (int32_t n : {0, 1, 2}) {
    const double h = TrendknotSEBandwidth(n);
    EXPECT_FALSE(std::isfinite(h) && h > 0.0) << n;
  }
}

}  // namespace
