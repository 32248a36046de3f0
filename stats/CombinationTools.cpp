/*
 * Enumerates combinations and subsets of {1..n} one step at a time, and reshapes, converts and
 * counts index lists. No enumeration state is kept: the caller hands the last result back in,
 * beginning with an empty array. getNextSubset walks through the sizes by way of
 * getNextCombination, which asks findIncrementPosition which entry to raise. Since empty marks
 * both start and end, a caller must stop at an empty result; passing it in again restarts the
 * enumeration.
 */
#include "stats/CombinationTools.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace {

OneDimensionArray<int32_t> firstCombination(int32_t k) {
  OneDimensionArray<int32_t> c(k);
  for (int32_t i = 0; i < k; ++i) c[i] = i + 1;
  return c;
}

}  // namespace

void getBinomialTable(BinomialTable& table, int32_t n) {
  KnTraceStandardException([&] {
    if (n < 0) return;
    // Rows are built aside, so an overflow raised halfway leaves the caller's table as it was.
    BinomialTable rows;
    // These zeros never enter a sum: row 1 has no inner entries, and row 2 is the first to add up
    // the row above.
    rows.emplace_back(static_cast<size_t>(n), 0);
    for (int32_t i = 1; i <= n; ++i) {
      // Filling with 1 settles both edges; the loop replaces the inner entries by sums from the
      // row above. Row 4 becomes 1, 1+3=4, 3+3=6, 3+1=4, 1.
      std::vector<int64_t> row(static_cast<size_t>(i) + 1, 1);
      const std::vector<int64_t>& above = rows.back();
      for (int32_t j = 1; j < i; ++j) {
        // Refused rather than wrapped: a wrapped count would index the
        // subsets of the clustering wrongly.
        if (__builtin_add_overflow(above[j - 1], above[j], &row[j])) {
          KnException::Generatef(
              "The binomial table for %d groups cannot be built: C(%d, %d) exceeds the largest 64-bit integer.",
              "getBinomialTable", static_cast<int>(n), static_cast<int>(i), static_cast<int>(j));
        }
      }
      // The reference to the row above may dangle after this call, since the vector can
      // reallocate; it is taken afresh in each round.
      rows.push_back(std::move(row));
    }
    // Row i ends up at index i only if the table was empty on entry, because rows are appended.
    for (auto& row : rows) table.push_back(std::move(row));
  });
}

int32_t findIncrementPosition(const OneDimensionArray<int32_t>& c, int32_t k, int32_t n) {
  return KnTraceStandardException([&] {
    if (c.Size.Dimension1 == 0) return 0;
    // Entry i can be at most n - k + i, as larger values must still fit behind it. With n = 5, k =
    // 3 and c = {1, 4, 5} the limits are 3, 4, 5, so positions 3 and 2 are at their limit and the
    // result is 1.
    for (int32_t i = k; i >= 1; --i)
      if (c[i - 1] != n - k + i) return i;
    return 0;
  });
}

OneDimensionArray<int32_t> getNextCombination(const OneDimensionArray<int32_t>& current, int32_t k, int32_t n) {
  return KnTraceStandardException([&] {
    if (k <= 0 || n <= 0 || k > n) return OneDimensionArray<int32_t>();
    if (current.Size.Dimension1 == 0) return firstCombination(k);
    const int32_t p = findIncrementPosition(current, k, n);
    if (p == 0) return OneDimensionArray<int32_t>();
    OneDimensionArray<int32_t> next(k);
    for (int32_t i = 1; i < p; ++i) next[i - 1] = current[i - 1];
    // The entry at p goes up by one and the rest follow consecutively, the smallest tail possible.
    // For n = 5, {1, 4, 5} with p = 1 gives {2, 3, 4}.
    for (int32_t i = p; i <= k; ++i) next[i - 1] = current[p - 1] + 1 + (i - p);
    return next;
  });
}

OneDimensionArray<int32_t> getNextSubset(const OneDimensionArray<int32_t>& current, int32_t K, int32_t n) {
  return KnTraceStandardException([&] {
    if (K <= 0 || n <= 0 || K > n) return OneDimensionArray<int32_t>();
    const int32_t s = current.Size.Dimension1;
    if (s == 0) return firstCombination(1);
    if (s > K) return OneDimensionArray<int32_t>();
    OneDimensionArray<int32_t> next = getNextCombination(current, s, n);
    // A finished size moves on to the next one. With K = 2 and n = 3 the order is {1}, {2}, {3},
    // {1,2}, {1,3}, {2,3}, then empty.
    if (next.Size.Dimension1 == 0 && s < K) return firstCombination(s + 1);
    return next;
  });
}

OneDimensionArray<int32_t> removeElementsAt(const OneDimensionArray<int32_t>& a, const OneDimensionArray<int32_t>& p) {
  return KnTraceStandardException([&] {
    const int32_t n = a.Size.Dimension1;
    const int32_t m = p.Size.Dimension1;
    if (n <= 0 || m >= n) return OneDimensionArray<int32_t>();
    OneDimensionArray<int32_t> out(n - m);
    int32_t next = 0;  // into the position list
    int32_t o = 0;
    for (int32_t i = 1; i <= n; ++i) {
      // One entry is dropped per listed position: {7, 8, 9, 10} with positions {2, 4} gives {7,
      // 9}. Because of >=, a repeated position takes the following entry too, so {2, 2} gives {7,
      // 10} and the output is still filled exactly.
      if (next < m && i >= p[next]) {
        ++next;
        continue;
      }
      out[o++] = a[i - 1];
    }
    return out;
  });
}

OneDimensionArray<int32_t> selectElementsByIndex(const OneDimensionArray<int32_t>& a,
                                                 const OneDimensionArray<int32_t>& p, int32_t v) {
  return KnTraceStandardException([&] {
    const int32_t m = p.Size.Dimension1;
    if (m + 1 > a.Size.Dimension1) return OneDimensionArray<int32_t>();
    OneDimensionArray<int32_t> out(m + 1);
    out[0] = v;
    // Positions count from 1, hence the -1: a = {5, 6, 7}, p = {1, 3}, v = 9 gives {9, 5, 7}.
    for (int32_t i = 1; i <= m; ++i) out[i] = a[p[i - 1] - 1];
    return out;
  });
}

// Undoes addEndPoints: {0, 3, 5, 8} becomes {3, 5}, and the pair {0, v} made from an empty array
// becomes empty again.
OneDimensionArray<int32_t> removeEndPoints(const OneDimensionArray<int32_t>& a) {
  return KnTraceStandardException([&] {
    const int32_t n = a.Size.Dimension1;
    if (n <= 2) return OneDimensionArray<int32_t>();
    OneDimensionArray<int32_t> out(n - 2);
    for (int32_t i = 1; i < n - 1; ++i) out[i - 1] = a[i];
    return out;
  });
}

OneDimensionArray<int32_t> addEndPoints(const OneDimensionArray<int32_t>& a, int32_t v) {
  return KnTraceStandardException([&] {
    const int32_t n = a.Size.Dimension1;
    OneDimensionArray<int32_t> out(n + 2);
    out[0] = 0;
    for (int32_t i = 0; i < n; ++i) out[i + 1] = a[i];
    out[n + 1] = v;
    return out;
  });
}

void resetBoolArray(OneDimensionArray<bool>& flags, int32_t n) {
  KnTraceStandardException([&] { flags.initialize(n, nullptr); });
}

IntegerList toStdVectorsSingle(const OneDimensionArray<int32_t>& a) {
  return KnTraceStandardException([&] {
    // An empty array still yields one row, an empty one, whereas toStdVectors yields no rows for
    // an empty outer array.
    IntegerList rows(1);
    for (int32_t i = 0; i < a.Size.Dimension1; ++i) rows[0].push_back(a[i]);
    return rows;
  });
}

IntegerList toStdVectors(const OneDimensionArray<OneDimensionArray<int32_t> >& arrays) {
  return KnTraceStandardException([&] {
    IntegerList rows(static_cast<size_t>(arrays.Size.Dimension1));
    for (int32_t g = 0; g < arrays.Size.Dimension1; ++g)
      for (int32_t i = 0; i < arrays[g].Size.Dimension1; ++i) rows[g].push_back(arrays[g][i]);
    return rows;
  });
}

kn::Matrix toMatrix(const IntegerList& rows) {
  return KnTraceStandardException([&] {
    size_t cols = 0;
    for (const auto& row : rows) cols = row.size() > cols ? row.size() : cols;
    kn::Matrix m(static_cast<int>(rows.size()), static_cast<int>(cols));
    // Must precede the copy, which touches only the entries present: {1, 2, 3} and {4} give a
    // second row of 4, 0, 0.
    m = 0.0;
    for (size_t i = 0; i < rows.size(); ++i)
      for (size_t j = 0; j < rows[i].size(); ++j) m(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = rows[i][j];
    return m;
  });
}
