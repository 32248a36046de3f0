#pragma once
// Random permutations and bootstrap samples for permutation tests and
// resampled intervals. Every random choice is drawn from the caller's
// generator, in a fixed order, so the same generator state always yields the
// same permutation or sample.
//
// Vectors (kn::ColumnVector) are addressed from 1 and changed in place.
// Thread safety: stateless; the generator must not be shared between
// threads while these run.

#include <cstdint>

#include "core/OneDimensionArray.h"

namespace kn {
class ColumnVector;
}
namespace ClassesRandomFuns {
class RandomZeroToOne;
}

// trunc(u * (hi - lo + 1) + lo) in double, u the next uniform draw: one of
// lo..hi for 0 <= lo <= hi. One draw per call.
int32_t getRandomInteger(ClassesRandomFuns::RandomZeroToOne& gen, int32_t lo, int32_t hi);

// Fisher-Yates, forward: for i = 1..n-1, exchange x(i) with
// x(getRandomInteger(i, n)). n - 1 draws for n >= 2, none otherwise.
void shuffleCV(ClassesRandomFuns::RandomZeroToOne& gen, kn::ColumnVector& x);

// groups[i] lists the 1-based positions of group i's values in x. Each
// group's values are shuffled among its own positions, groups in order, by
// the forward Fisher-Yates of shuffleCV over the listed positions; values
// never move between groups. sum (m_i - 1) draws over groups of m_i >= 2.
void shuffleWithinGroups(ClassesRandomFuns::RandomZeroToOne& gen, kn::ColumnVector& x,
                         const OneDimensionArray<OneDimensionArray<int32_t>>& groups);

// groups[i] lists the 1-based positions of group i's values in x, in the
// group's own order. For j = 1..m (m the smallest list size) the j-th values
// of all groups are shuffled among the groups (shuffleCV over g values);
// positions after the m-th entry of a longer list keep their values.
// m * (g - 1) draws. An empty list array raises the matrix index error.
void shuffleAcrossGroups(ClassesRandomFuns::RandomZeroToOne& gen, kn::ColumnVector& x,
                         const OneDimensionArray<OneDimensionArray<int32_t>>& groups);

// shuffleAcrossGroups over g equal consecutive blocks of m = n / g entries;
// entries after position g * m keep their values. A block count below 1
// raises a KnException.
void shuffleAcrossBlocks(ClassesRandomFuns::RandomZeroToOne& gen, kn::ColumnVector& x, int32_t g);

// A bootstrap sample: entry i = x(getRandomInteger(1, n)) for i = 1..n.
kn::ColumnVector resampleWithReplacement(ClassesRandomFuns::RandomZeroToOne& gen,
                                         const kn::ColumnVector& x);
