/*
 * Tests whether two fitted models differ in their average annual percent change, each over its own
 * range. The caller sets dAlpha and four range ends, compareAAPC asks each model for its result
 * vector and derives the difference with its normal test, and IsAAPCSignificant afterwards reads
 * the limits back from the table.
 */
#include "engine/actions/ComparisonAAPC.h"

#include <cmath>
#include <limits>

#include "engine/actions/BasicTrendKNResults.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/DistributionWrappers.h"

namespace {
constexpr const char* kClass = "ComparisonAAPC";
}

ComparisonAAPC::ComparisonAAPC() { _initToDefault(); }

ComparisonAAPC::ComparisonAAPC(const ComparisonAAPC& other) {
  _initToDefault();
  *this = other;
}

ComparisonAAPC::~ComparisonAAPC() { _release_AllocatedStorage(); }

ComparisonAAPC& ComparisonAAPC::operator=(const ComparisonAAPC& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> ComparisonAAPC& {
    if (this == &other) return *this;
    dAlpha = other.dAlpha;
    cvRanges = other.cvRanges;
    mResults = other.mResults;
    return *this;
  });
}

void ComparisonAAPC::_initToDefault() {
  // A level of 0 would ask for the normal quantile at 1, so dAlpha has to be set before
  // compareAAPC.
  dAlpha = 0.0;
  cvRanges.CleanUp();
  mResults.CleanUp();
}

void ComparisonAAPC::_delete_Pointer() {
  cvRanges.CleanUp();
  mResults.CleanUp();
}

void ComparisonAAPC::_release_AllocatedStorage() { _delete_Pointer(); }

void ComparisonAAPC::compareAAPC(BasicTrendKNResults& first, BasicTrendKNResults& second) {
  RunEngineMember(kClass, "compareAAPC", [&] {
    kn::ColumnVector r1(2), r2(2);
    r1(1) = cvRanges(1);
    r1(2) = cvRanges(2);
    r2(1) = cvRanges(3);
    r2(2) = cvRanges(4);
    kn::ColumnVector u, v;
    first.calculateSpecialAAPC(r1, u);
    second.calculateSpecialAAPC(r2, v);
    // Row 4 needs nine columns even when the models return shorter vectors; a longer first vector
    // widens the table.
    const int32_t cols = u.Nrows() > 9 ? u.Nrows() : 9;
    mResults.ReSize(4, cols);
    for (int32_t c = 1; c <= 4; ++c) mResults(1, c) = cvRanges(c);
    for (int32_t c = 1; c <= u.Nrows(); ++c) mResults(2, c) = u(c);
    for (int32_t c = 1; c <= v.Nrows(); ++c) mResults(3, c) = v(c);
    const double z = getNormalQuantile(1.0 - dAlpha / 2.0, 0.0, 1.0);
    // d = AAPC1 - AAPC2; Var(d)/100^2 = e^(2 b1) se1^2 + e^(2 b2) se2^2.
    const double d = u(4) - v(4);
    // AAPC = 100 (e^b - 1) has the derivative 100 e^b, so b = 0.02 with SE 0.005 contributes 100 *
    // 1.0202 * 0.005 = 0.51 percentage points. The variances add without a covariance term because
    // the fits are taken as independent.
    const double var = std::exp(2.0 * u(1)) * u(2) * u(2) + std::exp(2.0 * v(1)) * v(2) * v(2);
    const double se = 100.0 * std::sqrt(var);
    const double lower = d - z * se;
    const double upper = d + z * se;
    const double flag = (lower > 0.0 || upper < 0.0) ? 1.0 : 0.0;
    // A standard error of 0 gives the statistic 0 and hence p = 1 instead of a division by zero.
    const double stat = se > 0.0 ? d / se : 0.0;
    const double p = 2.0 * (1.0 - getNormalCDF(std::fabs(stat), 0.0, 1.0));
    mResults(4, 1) = d;
    mResults(4, 2) = u(1) - v(1);
    mResults(4, 3) = se;
    mResults(4, 4) = std::numeric_limits<double>::infinity();
    mResults(4, 5) = lower;
    mResults(4, 6) = upper;
    mResults(4, 7) = flag;
    mResults(4, 8) = stat;
    mResults(4, 9) = p;
  });
}

bool ComparisonAAPC::IsAAPCSignificant() {
  return RunEngineMember(kClass, "IsAAPCSignificant", [&] {
    const double lower = mResults(4, 5);
    const double upper = mResults(4, 6);
    // A limit of exactly 0, or one that is not a number, counts as not significant.
    return (lower < 0.0 && upper < 0.0) || (lower > 0.0 && upper > 0.0);
  });
}
