// APC and AAPC tables of a basic fit and the distance of two APC curves.

#include <cmath>

#include "engine/actions/BasicTrendKNResults.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"

namespace {
constexpr const char* kClass = "BasicTrendKNResults";
}

void BasicTrendKNResults::calculateAPCAAPC() {
  RunEngineMember(kClass, "calculateAPCAAPC", [&] {
    if (paramResults.lMBETA <= 0) return;
    const int32_t K = lKNNum;
    const int32_t p = lMBETA;
    const int32_t n = cvObsX.Nrows();
    // Segment s runs from bounds(s) to bounds(s + 1): first x, trendknots, last x.
    kn::ColumnVector bounds(K + 2);
    bounds(1) = cvObsX(1);
    for (int32_t j = 1; j <= K; ++j) bounds(j + 1) = cvTau(j);
    bounds(K + 2) = cvObsX(n);
    const kn::Matrix& general = paramResults.capmGeneralPara[0];
    const double df = paramResults.dDegreeFreedom;

    // Default ranges end at the last x and start n - floor(c(i)) + 1 values
    // back, c(i) = n i / 6, with c(1) = 5 when n > 5 and c(2) = 10 when n > 10.
    mAAPCIntervals.ReSize(6, 2);
    for (int32_t i = 1; i <= 6; ++i) {
      double c = static_cast<double>(n) * i / 6.0;
      if (i == 1 && n > 5) c = 5.0;
      if (i == 2 && n > 10) c = 10.0;
      const int32_t back = static_cast<int32_t>(c);  // truncation toward zero
      mAAPCIntervals(i, 1) = cvObsX(n - back + 1);
      mAAPCIntervals(i, 2) = cvObsX(n);
    }

    // APC of segment s: 100 (e^b - 1), limits 100 (e^(b -/+ t se) - 1), t
    // the 1 - alpha/2 quantile with df degrees of freedom.
    const double tq = getTQuantile(1.0 - dAPCSigLevel / 2.0, df);
    mAPC.ReSize(K + 1, 8);
    for (int32_t s = 1; s <= K + 1; ++s) {
      const double slope = paramResults.cvGeneralPara(p - 2 + 2 * s);
      const double se = general(2 * s, 2);
      const double lower = 100.0 * (std::exp(slope - tq * se) - 1.0);
      const double upper = 100.0 * (std::exp(slope + tq * se) - 1.0);
      mAPC(s, 1) = bounds(s);
      mAPC(s, 2) = bounds(s + 1);
      mAPC(s, 3) = slope;
      mAPC(s, 4) = se;
      mAPC(s, 5) = 100.0 * (std::exp(slope) - 1.0);
      mAPC(s, 6) = lower;
      mAPC(s, 7) = upper;
      mAPC(s, 8) = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    }

    // AAPC of every default range by the uncorrelated-variance method.
    const int32_t R = mAAPCIntervals.Nrows();
    mAAPC.ReSize(R, 8);
    kn::ColumnVector range(2), a(9);
    for (int32_t r = 1; r <= R; ++r) {
      range(1) = mAAPCIntervals(r, 1);
      range(2) = mAAPCIntervals(r, 2);
      calculateSpecialAAPCOldMethod(range, a);
      mAAPC(r, 1) = range(1);
      mAAPC(r, 2) = range(2);
      mAAPC(r, 3) = a(1);
      mAAPC(r, 4) = a(2);
      mAAPC(r, 5) = a(4);
      mAAPC(r, 6) = a(5);
      mAAPC(r, 7) = a(6);
      mAAPC(r, 8) = a(7);
    }
  });
}

double BasicTrendKNResults::findAPCGivenXValue(kn::Matrix apcTable, double x) {
  return RunEngineMember(kClass, "findAPCGivenXValue", [&] {
    double result = 0.0;
    for (int32_t i = 1; i <= apcTable.Nrows(); ++i)
      if (apcTable(i, 2) > x && x >= apcTable(i, 1)) result = apcTable(i, 5);
    return result;
  });
}

double BasicTrendKNResults::findDist(BasicTrendKNResults& other) {
  return RunEngineMember(kClass, "findDist", [&] {
    const int32_t n = cvObsX.Nrows();
    double sum = 0.0;
    for (int32_t i = 1; i <= n - 1; ++i) {
      const double x = cvObsX(i);
      sum += std::fabs(findAPCGivenXValue(mAPC, x) - findAPCGivenXValue(other.mAPC, x));
    }
    return sum / (n - 1);
  });
}
