#pragma once
// Sorting of the model code's numeric containers and their one-number
// summaries. Every sort goes through sortPairsByValue, a heap sort of
// (index, value) pairs whose order of equal values is the one that heap sort
// yields (in general not the input order); callers that depend on tie order
// depend on exactly this procedure.
//
// Vectors (kn::ColumnVector) are addressed from 1, owned arrays from 0.
// Integer arrays hold 32-bit longs; they are sorted as doubles
// (exact for every 32-bit integer) and come back by truncation.
//
// Thread safety: stateless; different threads may call these on different
// data at once.

#include <cstdint>

#include "core/OneDimensionArray.h"
#include "records/IndexedValues.h"

namespace kn {
class ColumnVector;
}

// Sorts the pairs in place, ascending by dValue (plain <; NaN has no defined
// place). In place, O(n log n), no extra memory.
void sortPairsByValue(OneDimensionArray<IndexedValues>& pairs);

// Sorts x in place, ascending.
void sortCV(kn::ColumnVector& x);

// A sorted copy of a; a is unchanged.
OneDimensionArray<int32_t> sortLongArray(const OneDimensionArray<int32_t>& a);
// Sorts a in place.
void sortLongArrayInPlace(OneDimensionArray<int32_t>& a);

// Median of a sorted copy: element (n+1)/2 for odd n, (a + b) * 0.5 of
// elements n/2 and n/2+1 for even n; -inf for an empty x.
double getMedian(const kn::ColumnVector& x);

// Smallest (largest) element; index receives its 1-based position, the first
// one on ties. An empty x gives -inf (both) and leaves index unchanged.
double getMinAndIndex(const kn::ColumnVector& x, int32_t& index);
double getMaxAndIndex(const kn::ColumnVector& x, int32_t& index);

// Smallest (largest) element over all vectors; an empty array gives -inf
// (minimum) and +inf (maximum). An empty vector inside raises the matrix
// library's error.
double getMinOfArray(const OneDimensionArray<kn::ColumnVector>& a);
double getMaxOfArray(const OneDimensionArray<kn::ColumnVector>& a);

// Smallest (largest) element; an empty array gives -2147483648 from both.
int32_t getMinOfLongArray(const OneDimensionArray<int32_t>& a);
int32_t getMaxOfLongArray(const OneDimensionArray<int32_t>& a);

// Sample standard deviation, sqrt(sum (x_i - mean)^2 / (n - 1)); 0 for n <= 1.
double getStandardDeviation(const kn::ColumnVector& x);

// x(1) + sum_{i=2..n} min(x(1..i)); 0 for an empty x.
double sumOfRunningMinima(const kn::ColumnVector& x);
