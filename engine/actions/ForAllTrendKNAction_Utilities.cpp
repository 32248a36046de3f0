// Weighted products, vector utilities, the shuffle and the criterion
// dispatch of the fitting action's stand-alone procedures.

#include <cmath>

#include "core/KnException.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/actions/ForAllTrendKNActionDetail.h"
#include "stats/RandomZeroToOne.h"
#include "stats/ShufflesAndResampling.h"

using tk_action_detail::RunAction;

// Every supported code calls its own criterion function with the same fit and n. Any other value
// goes to KnException::Generatef, so a new criterion needs both a case here and a place in that
// message.
double ForAllTrendKNAction::getCriterionByMethod(int32_t method, const BasicTrendKNResults& fit, int32_t n) {
  switch (method) {
    case KN_BIC_MODIFIED:
      return getModifiedBIC(fit, n);
    case KN_BIC_PLAIN:
      return getBIC(fit, n);
    case KN_BIC_MIC:
      return getMIC(fit, n);
    case KN_BIC_BIC3:
      return getBIC3(fit, n);
    default:
      KnException::Generatef(
          "The criterion code lKNBICMethod = %d is not one of 1 (modified BIC), 2 (BIC), 3 (MIC), 4 (BIC3).",
          "ForAllTrendKNAction::getCriterionByMethod()", static_cast<int>(method));
  }
}

kn::Matrix& ForAllTrendKNAction::SpecialMatrixMultiplication(const kn::Matrix& A, const kn::Matrix& B,
                                                             int32_t autoCorr) {
  // The product is held in the member matScratch, so the returned reference shows new contents
  // once this method runs again. A caller that needs two products at once must copy the first.
  return RunAction("SpecialMatrixMultiplication", [&]() -> kn::Matrix& {
    if (autoCorr != 0) {
      matScratch = A * B;
      return matScratch;
    }
    // Uncorrelated errors: B is diagonal; A diag(B) scales column j of A by
    // B(j, j). B must have as many columns as rows (its diagonal is read).
    const int32_t n = B.Nrows();
    if (A.Ncols() != n) kn::ThrowMatrixSizeError("SpecialMatrixMultiplication", A.Nrows(), A.Ncols(), n, n);
    if (n > 0) (void)B(n, n);  // index error when B has fewer columns than rows
    const int32_t r = A.Nrows();
    matScratch.ReSize(r, n);
    // With B(1, 1) = 2 and B(2, 2) = 3, a row (1, 4) of A becomes (2, 12). Off-diagonal elements
    // of B are not read.
    for (int32_t j = 1; j <= n; ++j) {
      const double d = B(j, j);
      for (int32_t i = 1; i <= r; ++i) matScratch(i, j) = A(i, j) * d;
    }
    return matScratch;
  });
}

double ForAllTrendKNAction::findSE(const kn::ColumnVector& v) {
  return RunAction("findSE", [&] {
    const int32_t n = v.Nrows();
    if (n <= 0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) sum += v(i);
    const double m = sum / n;
    double s = 0.0;
    for (int32_t i = 1; i <= n; ++i) s += (v(i) - m) * (v(i) - m);
    // This is the sample standard deviation, not divided by sqrt(n): for 1, 2, 3, 4 the mean is
    // 2.5, s = 5 and the result sqrt(5 / 3) = 1.29. A single value takes the second branch, which
    // gives 0 and avoids 0 / 0.
    return n > 1 ? std::sqrt(s / (n - 1)) : std::sqrt(s);
  });
}

kn::ColumnVector ForAllTrendKNAction::substractCV(const kn::ColumnVector& a, const kn::ColumnVector& b) {
  return RunAction("substractCV", [&] {
    kn::ColumnVector r = a;
    // The length of a rules the loop, so b must have at least as many elements; further elements
    // of b are ignored.
    for (int32_t i = 1; i <= a.Nrows(); ++i) r(i) = a(i) - b(i);
    return r;
  });
}

OneDimensionArray<kn::ColumnVector> ForAllTrendKNAction::formOneDimCV(const kn::ColumnVector& v, int32_t m) {
  return RunAction("formOneDimCV", [&] {
    if (m == 0)
      KnException::Generate("A vector cannot be split into 0 pieces.", "ForAllTrendKNAction::formOneDimCV()");
    OneDimensionArray<kn::ColumnVector> out;
    if (m < 0) return out;
    out._allocate_Storage_To_Pointer(OneDimensionSize(m));
    // Integer division: 7 values in 3 pieces give L = 2, and the seventh value lands in no piece.
    const int32_t L = v.Nrows() / m;
    for (int32_t i = 0; i < m; ++i) {
      out[i].ReSize(L);
      for (int32_t r = 1; r <= L; ++r) out[i](r) = v(i * L + r);
    }
    return out;
  });
}

kn::ColumnVector ForAllTrendKNAction::combineRows(const OneDimensionArray<kn::ColumnVector>& parts) {
  return RunAction("combineRows", [&] { return tk_action_detail::Stack(parts); });
}

double ForAllTrendKNAction::calculateSumSqErrors(const kn::ColumnVector& y, const kn::ColumnVector& x) {
  return RunAction("calculateSumSqErrors", [&] {
    const int32_t n = y.Nrows();
    if (n <= 0) return 0.0;
    // b = sum y x / sum x^2 (all of x); e = y - b x; SSE = sum e^2.
    double yx = 0.0, xx = 0.0;
    for (int32_t i = 1; i <= n; ++i) yx += y(i) * x(i);
    for (int32_t i = 1; i <= x.Nrows(); ++i) xx += x(i) * x(i);
    // For y = (1, 2) and x = (1, 1), b = 3 / 2, the residuals are -0.5 and 0.5, and the SSE is
    // 0.5. An x of zeros makes this 0 / 0 and the result NaN.
    const double b = yx / xx;
    kn::ColumnVector bx(x.Nrows());
    for (int32_t i = 1; i <= x.Nrows(); ++i) bx(i) = b * x(i);
    const kn::ColumnVector r = substractCV(y, bx);
    double s = 0.0;
    for (int32_t i = 1; i <= r.Nrows(); ++i) s += r(i) * r(i);
    return s;
  });
}

void ForAllTrendKNAction::Shuffle(kn::ColumnVector& v, ClassesRandomFuns::RandomZeroToOne* random) {
  RunAction("Shuffle", [&] {
    const int32_t n = v.Nrows();
    // A Fisher-Yates shuffle in place: position i swaps with a position drawn from i to n, so
    // settled positions are not touched again. It takes n - 1 draws; with fewer than two elements
    // the generator is not used.
    for (int32_t i = 1; i <= n - 1; ++i) {
      const int32_t j = getRandomInteger(*random, i, n);
      const double t = v(i);
      v(i) = v(j);
      v(j) = t;
    }
  });
}
