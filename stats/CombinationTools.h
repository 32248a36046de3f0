#pragma once
// Combinations, subsets and index-list tools of the clustering search.
//
// Index arrays are OneDimensionArray<int32_t> (addressed from 0) holding
// positions or group numbers counted from 1; a combination or subset of
// {1, ..., n} is held in increasing order. An empty array stands for the
// start of an enumeration on input and for its end on output. Integer lists
// are rows of 32-bit integers (rows may differ in length).
//
// Failures: positions outside an array throw the owned array's index text; a
// standard exception is written to standard output as
// "Standard exception: <text>" and thrown on.
// Thread safety: no state; results are new objects owned by the caller.

#include <cstdint>
#include <vector>

#include "core/OneDimensionArray.h"

namespace kn {
class Matrix;
}  // namespace kn

using IntegerList = std::vector<std::vector<int32_t> >;
// Binomial table rows: 64-bit entries, so that the counts of more than 33
// groups (C(34, 17) > 2^31 - 1) stay exact.
using BinomialTable = std::vector<std::vector<int64_t> >;

// Appends n + 1 rows: row 0 holds n zeros, row i (1..n) holds C(i, j) for
// j = 0..i. Nothing for n < 0. Raises a KnException when a coefficient does
// not fit a signed 64-bit integer (n > 66).
void getBinomialTable(BinomialTable& table, int32_t n);

// The largest position i <= k (from 1) with c(i) != n - k + i; 0 when there
// is none or c is empty.
int32_t findIncrementPosition(const OneDimensionArray<int32_t>& c, int32_t k, int32_t n);

// The next k-combination of {1..n} in lexicographic order; {1..k} after an
// empty one; empty after the last, or when k <= 0, n <= 0 or k > n.
OneDimensionArray<int32_t> getNextCombination(const OneDimensionArray<int32_t>& current, int32_t k, int32_t n);

// The next subset of {1..n} with at most K elements, by size first and
// lexicographically within a size; {1} after an empty one; empty after the
// last, when current has more than K elements, or when K <= 0, n <= 0 or K > n.
OneDimensionArray<int32_t> getNextSubset(const OneDimensionArray<int32_t>& current, int32_t K, int32_t n);

// a without the entries at the ascending 1-based positions p; empty when
// a is empty or p has at least as many entries as a.
OneDimensionArray<int32_t> removeElementsAt(const OneDimensionArray<int32_t>& a, const OneDimensionArray<int32_t>& p);
// (v, a(p(1)), ..., a(p(m))); empty when m + 1 > size of a.
OneDimensionArray<int32_t> selectElementsByIndex(const OneDimensionArray<int32_t>& a,
                                                 const OneDimensionArray<int32_t>& p, int32_t v);
// (a(2), ..., a(n-1)); empty when n <= 2.
OneDimensionArray<int32_t> removeEndPoints(const OneDimensionArray<int32_t>& a);
// (0, a(1), ..., a(n), v).
OneDimensionArray<int32_t> addEndPoints(const OneDimensionArray<int32_t>& a, int32_t v);

// Reallocates flags to n entries (0 when n < 0), all false.
void resetBoolArray(OneDimensionArray<bool>& flags, int32_t n);

// One row holding the entries of a.
IntegerList toStdVectorsSingle(const OneDimensionArray<int32_t>& a);
// One row per inner array.
IntegerList toStdVectors(const OneDimensionArray<OneDimensionArray<int32_t> >& arrays);
// One row per list row, as many columns as the longest row; 0.0 where a row
// is shorter.
kn::Matrix toMatrix(const IntegerList& rows);
