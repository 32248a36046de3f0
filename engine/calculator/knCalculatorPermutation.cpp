// knCalculator: permuted data sets, the calculator's own random draws and
// shuffle, and the F statistics of the permutation tests.

#include <cmath>
#include <utility>

#include "core/KnException.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "results/knFTest.h"
#include "stats/MTRandomState.h"
#include "stats/StatClass.h"

namespace {

// Builds permuted data sets under a null model and turns null and alternative sums of squares into
// F statistics and p-values. Permute shuffles the null fit's residuals with the shared generator
// gpMTState, adds them back to the fitted values and leaves the results in gpmY, whose first
// column stays the observed data. The sums of squares come back as vectors indexed from 1 by data
// set, entry 1 being the observed data. FTest evaluates a whole run at once, while FTestObs and
// FTestPerm split the work by data set so a test can stop early; the knFTest record carries the
// observed F and its degrees of freedom between them.
constexpr const char* kClass = "knCalculator";

// Two F statistics closer than this count as equal in FTest.
constexpr double kFTolerance = 2.220446049250313e-16;

// Parameters of a model with k trendknots (2k + 2), a 16-bit count like k.
int16_t ParamCount(int16_t k) { return static_cast<int16_t>(2 * k + 2); }

// F_d = ((SSE0_d - SSE1_d) / SSE1_d) * ratio, 0 when SSE1_d is not positive.
double FOf(double sse0, double sse1, double ratio) { return sse1 > 0.0 ? ((sse0 - sse1) / sse1) * ratio : 0.0; }

// A longer vector passes: only the entries up to the data set about to be read must exist.
void CheckLength(const kn::ColumnVector& v, int32_t need, const char* what) {
  if (v.Nrows() < need)
    KnException::Generatef("The %s sums of squares hold %d data sets; %d are needed.", kClass, what,
                           static_cast<int>(v.Nrows()), static_cast<int>(need));
}

}  // namespace

bool knCalculator::IsEqual(double a, double b) { return std::fabs(a - b) < kFTolerance; }

// Both ends are included and each call uses one draw. With lo = 3, hi = 5 and u = 0.7 the span is
// 3, 0.7 * 3 = 2.1 truncates to 2, and the result is 5.
int16_t knCalculator::GetRandomIndex(int16_t lo, int16_t hi) {
  // u in [0, 1) from the 32-bit draw; lo + u (hi - lo + 1), truncated.
  const double u = gpMTState->GetRandom();
  const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
  return static_cast<int16_t>(static_cast<double>(lo) + std::trunc(u * span));
}

// Fisher-Yates shuffle in place of the first gwNObs values. It takes exactly n - 1 draws whatever
// the values, so replaying Permute from a saved generator state gives the same data sets again.
void knCalculator::Shuffle(kn::ColumnVector& e) {
  knCalculatorGuard("Shuffle()", "knCalculator::Shuffle()", [&] {
    const int16_t n = gwNObs;
    if (e.Nrows() < n)
      KnException::Generatef("The vector to shuffle holds %d values; the cohort has %d observations.", kClass,
                             static_cast<int>(e.Nrows()), static_cast<int>(n));
    double* v = e.data();
    for (int16_t i = 1; i < n; ++i) {
      // The range starts at i itself, so a value may stay where it is; leaving i out would make
      // some orders impossible.
      const int16_t j = GetRandomIndex(i, n);
      std::swap(v[i - 1], v[j - 1]);
    }
  });
}

void knCalculator::Permute(int16_t k0, const kn::Matrix& T, const kn::Matrix& pmPred, const kn::Matrix& pmResid,
                           int32_t P) {
  knCalculatorGuard("Permute()", "knCalculator::Permute()", [&] {
    const int32_t n = gwNObs;
    if (k0 < 0 || k0 + 1 > pmPred.Nrows() || k0 + 1 > pmResid.Nrows() || pmPred.Ncols() < n ||
        pmResid.Ncols() < n || T.Nrows() != n || T.Ncols() != n || P < 1)
      KnException::Generatef("The null fit with %d trendknots cannot be permuted: %d fitted rows, %d residual rows.",
                             kClass, static_cast<int>(k0), static_cast<int>(pmPred.Nrows()),
                             static_cast<int>(pmResid.Nrows()));
    // The residuals are reloaded from row k0 on each call, so a call's result depends on the
    // generator state and not on earlier shuffles.
    kn::ColumnVector e(n);
    Eigen::VectorXd f(n);
    for (int32_t i = 0; i < n; ++i) {
      e.element(i) = pmResid.element(k0, i);
      f(i) = pmPred.element(k0, i);
    }
    // T is diagonal for uncorrelated errors and the supplied weights: then
    // T e is an elementwise product.
    const kn::EigenRowMatrix& t = T.eigen();
    // Zero tolerance: a single nonzero off-diagonal element selects the full product below.
    const bool diagonal = t.isDiagonal(0.0);
    const Eigen::VectorXd td = t.diagonal();
    kn::Matrix& Y = *gpmY;
    // A change of width reallocates the matrix, so the observed column is carried over; the other
    // columns are filled by the loop below.
    if (Y.Ncols() != P) {
      kn::Matrix out(n, P);
      for (int32_t i = 0; i < n; ++i) out.element(i, 0) = Y.element(i, 0);
      Y = std::move(out);
    }
    // A view of e's own storage, so each Shuffle shows through it without a copy; e must not be
    // resized while it is in use.
    Eigen::Map<Eigen::VectorXd> ev(e.data(), n);
    for (int32_t j = 1; j < P; ++j) {
      // Each shuffle starts from the order the previous one left.
      Shuffle(e);
      if (diagonal) {
        for (int32_t i = 0; i < n; ++i) Y.element(i, j) = f(i) + td(i) * ev(i);
      } else {
        const Eigen::VectorXd te = t * ev;
        for (int32_t i = 0; i < n; ++i) Y.element(i, j) = f(i) + te(i);
      }
    }
  });
}

// Returns q directly instead of 1 - p, which would lose the digits of a very small p-value.
double knCalculator::FUpperTail(int32_t dfNum, int32_t dfDen, double f) {
  if (dfNum <= 0 || dfDen <= 0) return 0.0;
  if (f <= 0.0) return 1.0;
  int which = 1, status = 0;
  double p = 0.0, q = 0.0, ff = f, dn = dfNum, dd = dfDen, bound = 0.0;
  gpStatClass->cdff(&which, &p, &q, &ff, &dn, &dd, &status, &bound);
  return q;
}

double knCalculator::FTest(int16_t k0, int16_t k1, double dLevel, int32_t P, const kn::ColumnVector& cvNull,
                           const kn::ColumnVector& cvAlt, knFTest& test) {
  return knCalculatorGuard("FTest()", "knCalculator::FTest()", [&]() -> double {
    // Each extra trendknot adds two parameters. With k0 = 0, k1 = 1 and 20 observations, dfNum = 4
    // - 2 = 2 and dfDen = 20 - 4 = 16.
    const int32_t dfNum = ParamCount(k1) - ParamCount(k0);
    const int32_t dfDen = gwNObs - ParamCount(k1);
    CheckLength(cvNull, P < 1 ? 1 : P, "null");
    CheckLength(cvAlt, P < 1 ? 1 : P, "alternative");
    const double ratio = dfNum > 0 ? static_cast<double>(dfDen) / static_cast<double>(dfNum) : 1.0;
    double f1 = 0.0, p = 1.0;
    // Without a usable F the record gets F = 0 and p = 1; calling FUpperTail with no degrees of
    // freedom would give 0 instead.
    if (dfNum > 0 && dfDen > 0 && cvAlt(1) > 0.0) {
      f1 = FOf(cvNull(1), cvAlt(1), ratio);
      p = FUpperTail(dfNum, dfDen, f1);
    }
    test.SetFStat(f1);
    test.SetDegFdmDenom(dfDen);
    test.SetStandardDegFdmNum(0, dfNum);
    test.SetFPVal(p);
    // Dividing by 3 instead of 2 scales F by 2/3: sums of squares 30 and 20 with dfDen = 16 give F
    // = 4, and 8/3 here.
    if (dfNum == 2 && dfDen > 0) {
      // The same sums of squares with 3 numerator degrees of freedom.
      const double f3 = 2.0 * f1 / 3.0;
      test.SetHasAltDegFdm(true);
      test.SetAltFStat(f3);
      test.SetStandardDegFdmNum(1, 3);
      test.SetAltFPVal(FUpperTail(3, dfDen, f3));
    }
    test.SetNumPerm(P);
    if (P <= 1) return 0.0;
    // The observed data always count themselves.
    int32_t count = 0;
    for (int32_t d = 1; d <= P; ++d) {
      const double fd = FOf(cvNull(d), cvAlt(d), ratio);
      if (fd > f1 || IsEqual(fd, f1)) ++count;
    }
    const double pPerm = static_cast<double>(count) / static_cast<double>(P);
    test.SetPermPVal(pPerm);
    // The level is only stored; the p-value is not compared with it here.
    test.SetAlpha(dLevel);
    return pPerm;
  });
}

double knCalculator::FTestObs(knFTest& test, int16_t k0, int16_t k1, const kn::ColumnVector& cvNull,
                              const kn::ColumnVector& cvAlt) {
  return knCalculatorGuard("FTestObs()", "knCalculator::FTestObs()", [&]() -> double {
    const int32_t dfNum = ParamCount(k1) - ParamCount(k0);
    const int32_t dfDen = gwNObs - ParamCount(k1);
    CheckLength(cvNull, 1, "null");
    CheckLength(cvAlt, 1, "alternative");
    const double ratio = dfNum > 0 ? static_cast<double>(dfDen) / static_cast<double>(dfNum) : 1.0;
    const double f1 = FOf(cvNull(1), cvAlt(1), ratio);
    const double p = FUpperTail(dfNum, dfDen, f1);
    test.SetDegFdmDenom(dfDen);
    test.SetStandardDegFdmNum(0, dfNum);
    test.SetFStat(f1);
    test.SetFPVal(p);
    return f1;
  });
}

// Returns 1 or 0 for the caller to add to its count. The observed F and the degrees of freedom are
// read from the record, so FTestObs must have filled it first.
int32_t knCalculator::FTestPerm(const knFTest& test, int32_t d, const kn::ColumnVector& cvNull,
                                const kn::ColumnVector& cvAlt) {
  return knCalculatorGuard("FTestPerm()", "knCalculator::FTestPerm()", [&]() -> int32_t {
    CheckLength(cvNull, d, "null");
    CheckLength(cvAlt, d, "alternative");
    const int32_t num = test.GetStandardDegFdmNum(0);
    const double ratio = num > 0 ? static_cast<double>(test.GetDegFdmDenom()) / static_cast<double>(num) : 1.0;
    // Exact comparison here, no tolerance.
    return FOf(cvNull(d), cvAlt(d), ratio) >= test.GetFStat() ? 1 : 0;
  });
}
