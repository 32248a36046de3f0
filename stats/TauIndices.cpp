#include "stats/TauIndices.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace {

// max(next(a), a + 1): next(a) only when it is strictly greater than a + 1.
// The lookup uses the integer part of a as the table position.
double followingIndex(const kn::ColumnVector& next, double a) {
  const double n = next(static_cast<int>(a));
  return n > a + 1.0 ? n : a + 1.0;
}

bool incrementAt(kn::ColumnVector& tau, const kn::ColumnVector& next, int32_t p) {
  // The recursion is at most k levels deep; written as a loop over p.
  const int k = tau.Nrows();
  const double m = next.Nrows();
  for (; p > 0; --p) {
    if (p > 1) {
      // max(next(tau(p-1)), tau(p) + 1), next only when strictly greater.
      const double n = next(static_cast<int>(tau(p - 1)));
      tau(p) = n > tau(p) + 1.0 ? n : tau(p) + 1.0;
    } else {
      tau(1) = tau(1) + 1.0;
    }
    bool failed = false;
    for (int j = p + 1; j <= k; ++j) {
      // Clip before the value is used as a table position.
      if (tau(j - 1) > m) {
        tau(j - 1) = m;
        failed = true;
      }
      tau(j) = followingIndex(next, tau(j - 1));
    }
    if (tau(k) > m) {
      tau(k) = m;
      continue;
    }
    if (failed) continue;
    return true;
  }
  return false;
}

}  // namespace

bool getFirstTauIndices(kn::ColumnVector& tau, const kn::ColumnVector& next) {
  return KnTraceStandardException([&] {
    const int k = tau.Nrows();
    const int m = next.Nrows();
    if (k == 0) return true;
    tau(1) = 1.0;
    if (1 > m) {
      for (int j = 1; j <= k; ++j) tau(j) = m;
      return false;
    }
    bool failed = false;
    for (int j = 2; j <= k; ++j) {
      double v = followingIndex(next, tau(j - 1));
      if (v > m) {
        // Later positions are filled from the clipped value.
        v = m;
        failed = true;
      }
      tau(j) = v;
    }
    return !failed;
  });
}

bool getNextTauIndices(kn::ColumnVector& tau, const kn::ColumnVector& next) {
  return KnTraceStandardException([&] {
    const int k = tau.Nrows();
    const int m = next.Nrows();
    if (k < 1) return false;
    for (int i = k; i >= 1; --i) {
      // The largest value position i can hold in any increasing placement.
      const double limit = m - k + i;
      if (tau(i) < limit) return incrementAt(tau, next, i);
      if (tau(i) > limit) return false;
    }
    return false;
  });
}

bool incrementTauIndexAt(kn::ColumnVector& tau, const kn::ColumnVector& next, int32_t p) {
  return KnTraceStandardException([&] { return incrementAt(tau, next, p); });
}

bool advanceTauIndices(double* tau, int32_t k, const double* next, int32_t m) {
  if (k < 1) return false;
  // 0-based copy of incrementAt from the highest position that can move.
  const double dm = m;
  int32_t p = 0;
  for (int32_t i = k; i >= 1; --i) {
    const double limit = m - k + i;
    if (tau[i - 1] < limit) {
      p = i;
      break;
    }
    if (tau[i - 1] > limit) return false;
  }
  for (; p > 0; --p) {
    if (p > 1) {
      const double n = next[static_cast<int32_t>(tau[p - 2]) - 1];
      tau[p - 1] = n > tau[p - 1] + 1.0 ? n : tau[p - 1] + 1.0;
    } else {
      tau[0] = tau[0] + 1.0;
    }
    bool failed = false;
    for (int32_t j = p + 1; j <= k; ++j) {
      if (tau[j - 2] > dm) {
        tau[j - 2] = dm;
        failed = true;
      }
      const double a = tau[j - 2];
      const double n = next[static_cast<int32_t>(a) - 1];
      tau[j - 1] = n > a + 1.0 ? n : a + 1.0;
    }
    if (tau[k - 1] > dm) {
      tau[k - 1] = dm;
      continue;
    }
    if (failed) continue;
    return true;
  }
  return false;
}
