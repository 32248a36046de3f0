#pragma once
// Enumeration of the grid placements of k trendknots for the grid search.
//
// A placement is a ColumnVector tau of length k holding 1-based grid indices
// (whole numbers held as doubles). The next-index table `next` has one entry
// per grid point (m entries): next(c) is the smallest grid index that the
// trendknot following one at grid point c may take. A placement is
// admissible when 1 <= tau(1), tau(j+1) >= next(tau(j)), tau(j+1) > tau(j)
// and tau(k) <= m.
//
// Calling order: getFirstTauIndices once, then getNextTauIndices while it
// returns true. The sequence of placements written with a true result is
// every admissible placement once, in increasing lexicographic order, when
// the table is non-decreasing (as the grid builder makes it). After a false
// result the placement holds nothing meaningful.
//
// Nothing is allocated and no state is kept: threads may enumerate their own
// placements at the same time. A table lookup outside 1..m (only possible for
// a placement these functions did not write) raises the matrix index error (KnException).

#include <cstdint>

namespace kn {
class ColumnVector;
}

// Writes the first admissible placement; false when none exists (the
// positions that overflowed the grid then hold m). k = 0 gives true: the
// empty placement is the only one.
bool getFirstTauIndices(kn::ColumnVector& tau, const kn::ColumnVector& next);

// Advances an admissible placement to the next one; false when the
// enumeration is finished (always for k = 0).
bool getNextTauIndices(kn::ColumnVector& tau, const kn::ColumnVector& next);

// Advances position p (1-based; 0 means exhausted) and refills the positions
// after it with their smallest admissible values, carrying to position p - 1
// when the refill runs past the grid. True when an admissible placement has
// been reached.
bool incrementTauIndexAt(kn::ColumnVector& tau, const kn::ColumnVector& next, int32_t p);

// getNextTauIndices on plain arrays for the search kernels' hot loops: tau
// holds k values, next the m entries of the table (next[c - 1] for grid
// point c). The same placements, results and rules; tau must be a
// placement these functions wrote (its lookups are then inside 1..m and
// are not checked).
bool advanceTauIndices(double* tau, int32_t k, const double* next, int32_t m);
