#include "stats/SortingAndSummaryStatistics.h"

#include <cmath>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnMatrix.h"

using kn::ColumnVector;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Sift-down of `value` from position `top` in the max-heap a[0..len-1]: the
// hole always descends to the bottom (to the right child unless it is smaller
// than the left one), then rises again, not above `top`, while its parent is
// smaller than the value.
void siftDown(IndexedValues* a, int32_t top, int32_t len, IndexedValues value) {
  int32_t hole = top;
  int32_t child = top;
  while (child < (len - 1) / 2) {  // both children exist
    child = 2 * (child + 1);       // right child
    if (a[child].dValue < a[child - 1].dValue) --child;
    a[hole] = a[child];
    hole = child;
  }
  if ((len & 1) == 0 && child == (len - 2) / 2) {  // a last parent with a left child only
    child = 2 * (child + 1);
    a[hole] = a[child - 1];
    hole = child - 1;
  }
  int32_t parent = (hole - 1) / 2;
  while (hole > top && a[parent].dValue < value.dValue) {
    a[hole] = a[parent];
    hole = parent;
    parent = (hole - 1) / 2;
  }
  a[hole] = value;
}

// Fills pairs (position from 0, element) for the elements of a long array.
OneDimensionArray<IndexedValues> pairsOf(const OneDimensionArray<int32_t>& a) {
  const int32_t n = a.Size.Dimension1;
  OneDimensionArray<IndexedValues> pairs(n);
  for (int32_t i = 0; i < n; ++i) {
    pairs[i].lIndex = i;
    pairs[i].dValue = static_cast<double>(a[i]);
  }
  return pairs;
}

// Folds the elements of a long array as doubles with `better`; -2^31 when empty.
template <typename Better>
int32_t foldLongArray(const OneDimensionArray<int32_t>& a, Better better) {
  const int32_t n = a.Size.Dimension1;
  if (n < 1) return std::numeric_limits<int32_t>::min();
  double best = static_cast<double>(a[0]);
  for (int32_t i = 1; i < n; ++i) {
    const double v = static_cast<double>(a[i]);
    if (better(v, best)) best = v;
  }
  return static_cast<int32_t>(best);
}

// The element of x that `better` prefers to all before it (strict, so ties
// keep the first position) and its 1-based index; -inf and index untouched
// when x is empty.
template <typename Better>
double extremeAndIndex(const ColumnVector& x, int32_t& index, Better better) {
  double best = -kInf;
  const int32_t n = x.Nrows();
  if (n >= 1) {
    best = x(1);
    index = 1;
    for (int32_t i = 2; i <= n; ++i) {
      if (better(x(i), best)) {
        best = x(i);
        index = i;
      }
    }
  }
  return best;
}

}  // namespace

void sortPairsByValue(OneDimensionArray<IndexedValues>& pairs) {
  const int32_t len = pairs.Size.Dimension1;
  if (len < 2) return;  // nothing to order (and no storage when empty)
  IndexedValues* a = pairs.Pointer;
  // Max-heap: every parent from the last one down to the root.
  for (int32_t parent = (len - 2) / 2;; --parent) {
    siftDown(a, parent, len, a[parent]);
    if (parent == 0) break;
  }
  // Move the root behind the shrinking heap; sift the displaced last element.
  for (int32_t last = len - 1; last > 0; --last) {
    const IndexedValues value = a[last];
    a[last] = a[0];
    siftDown(a, 0, last, value);
  }
}

void sortCV(ColumnVector& x) {
  const int32_t n = x.Nrows();
  if (n < 1) return;
  OneDimensionArray<IndexedValues> pairs(n);
  for (int32_t i = 0; i < n; ++i) {
    pairs[i].lIndex = i;
    pairs[i].dValue = x(i + 1);
  }
  sortPairsByValue(pairs);
  for (int32_t i = 0; i < n; ++i) x(i + 1) = pairs[i].dValue;
}

OneDimensionArray<int32_t> sortLongArray(const OneDimensionArray<int32_t>& a) {
  return KnTraceStandardException([&] {
    OneDimensionArray<IndexedValues> pairs = pairsOf(a);
    sortPairsByValue(pairs);
    const int32_t n = a.Size.Dimension1;
    OneDimensionArray<int32_t> out(n);
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(pairs[i].dValue);
    return out;
  });
}

void sortLongArrayInPlace(OneDimensionArray<int32_t>& a) {
  const int32_t n = a.Size.Dimension1;
  if (n < 1) return;
  OneDimensionArray<IndexedValues> pairs = pairsOf(a);
  sortPairsByValue(pairs);
  for (int32_t i = 0; i < n; ++i) a[i] = static_cast<int32_t>(pairs[i].dValue);
}

double getMedian(const ColumnVector& x) {
  return KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    if (n <= 0) return -kInf;
    ColumnVector s = x;
    sortCV(s);
    if (n % 2 == 1) return s((n + 1) / 2);
    return (s(n / 2) + s(n / 2 + 1)) * 0.5;
  });
}

double getMinAndIndex(const ColumnVector& x, int32_t& index) {
  return KnTraceStandardException([&] { return extremeAndIndex(x, index, [](double v, double b) { return v < b; }); });
}

double getMaxAndIndex(const ColumnVector& x, int32_t& index) {
  return KnTraceStandardException([&] { return extremeAndIndex(x, index, [](double v, double b) { return v > b; }); });
}

double getMinOfArray(const OneDimensionArray<ColumnVector>& a) {
  return KnTraceStandardException([&] {
    const int32_t n = a.Size.Dimension1;
    if (n < 1) return -kInf;
    double best = a[0].Minimum();
    for (int32_t i = 1; i < n; ++i) {
      const double v = a[i].Minimum();
      if (v < best) best = v;
    }
    return best;
  });
}

double getMaxOfArray(const OneDimensionArray<ColumnVector>& a) {
  return KnTraceStandardException([&] {
    const int32_t n = a.Size.Dimension1;
    if (n < 1) return kInf;
    double best = a[0].Maximum();
    for (int32_t i = 1; i < n; ++i) {
      const double v = a[i].Maximum();
      if (v > best) best = v;
    }
    return best;
  });
}

int32_t getMinOfLongArray(const OneDimensionArray<int32_t>& a) {
  return KnTraceStandardException([&] { return foldLongArray(a, [](double v, double b) { return v < b; }); });
}

int32_t getMaxOfLongArray(const OneDimensionArray<int32_t>& a) {
  return KnTraceStandardException([&] { return foldLongArray(a, [](double v, double b) { return v > b; }); });
}

double getStandardDeviation(const ColumnVector& x) {
  return KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    if (n <= 0) return 0.0;
    // mean = (x_1 + ... + x_n) / n ; q = sum_i (x_i - mean)^2, in index order
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) sum += x(i);
    const double mean = sum / n;
    double q = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double d = x(i) - mean;
      q += d * d;
    }
    if (n > 1) q /= (n - 1);
    return std::sqrt(q);
  });
}

double sumOfRunningMinima(const ColumnVector& x) {
  return KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    if (n < 1) return 0.0;
    double total = x(1);
    // The minimum of x(1..i) carried from i - 1: the same comparisons, in the
    // same order, as a scan from the start, so NaN elements act alike.
    double m = x(1);
    for (int32_t i = 2; i <= n; ++i) {
      if (x(i) < m) m = x(i);
      total += m;
    }
    return total;
  });
}
