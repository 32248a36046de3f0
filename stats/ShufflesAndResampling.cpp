#include "stats/ShufflesAndResampling.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "stats/RandomZeroToOne.h"

using ClassesRandomFuns::RandomZeroToOne;
using kn::ColumnVector;

int32_t getRandomInteger(RandomZeroToOne& gen, int32_t lo, int32_t hi) {
  const double u = gen.getRandom();
  // In double: hi - lo + 1 cannot overflow, and u < 1 keeps the result <= hi.
  return static_cast<int32_t>(u * (static_cast<double>(hi) - static_cast<double>(lo) + 1.0) +
                              static_cast<double>(lo));
}

void shuffleCV(RandomZeroToOne& gen, ColumnVector& x) {
  KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    for (int32_t i = 1; i <= n - 1; ++i) {
      const int32_t j = getRandomInteger(gen, i, n);
      if (j != i) {
        const double t = x(i);
        x(i) = x(j);
        x(j) = t;
      }
    }
  });
}

void shuffleWithinGroups(RandomZeroToOne& gen, ColumnVector& x,
                         const OneDimensionArray<OneDimensionArray<int32_t>>& groups) {
  KnTraceStandardException([&] {
    for (int32_t g = 0; g < groups.Size.Dimension1; ++g) {
      const OneDimensionArray<int32_t>& pos = groups[g];
      const int32_t m = pos.Size.Dimension1;
      for (int32_t i = 1; i <= m - 1; ++i) {
        const int32_t j = getRandomInteger(gen, i, m);
        if (j != i) {
          const double t = x(pos[i - 1]);
          x(pos[i - 1]) = x(pos[j - 1]);
          x(pos[j - 1]) = t;
        }
      }
    }
  });
}

void shuffleAcrossGroups(RandomZeroToOne& gen, ColumnVector& x,
                         const OneDimensionArray<OneDimensionArray<int32_t>>& groups) {
  KnTraceStandardException([&] {
    const int32_t g = groups.Size.Dimension1;
    // m = the smallest list size (no lists: the minimum raises).
    ColumnVector sizes(g);
    for (int32_t i = 0; i < g; ++i) sizes(i + 1) = groups[i].Size.Dimension1;
    const int32_t m = static_cast<int32_t>(sizes.Minimum());

    // Values are read from x as it was at the call and written to a copy.
    ColumnVector result = x;
    ColumnVector t(g);  // one buffer for all positions
    for (int32_t j = 0; j < m; ++j) {
      for (int32_t i = 0; i < g; ++i) t(i + 1) = x(groups[i][j]);
      shuffleCV(gen, t);
      for (int32_t i = 0; i < g; ++i) result(groups[i][j]) = t(i + 1);
    }
    x = result;
  });
}

void shuffleAcrossBlocks(RandomZeroToOne& gen, ColumnVector& x, int32_t g) {
  // m = n / g below: a block count of 0 would divide by zero.
  if (g < 1) {
    KnException::Generatef("The block count %d must be at least 1.", "shuffleAcrossBlocks", static_cast<int>(g));
  }
  KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    const int32_t m = n / g;
    // Entries after position g * m receive nothing from the shuffle and keep
    // their input values.
    ColumnVector result = x;
    ColumnVector t(g);
    for (int32_t j = 1; j <= m; ++j) {
      for (int32_t i = 1; i <= g; ++i) t(i) = x(j + (i - 1) * m);
      shuffleCV(gen, t);
      for (int32_t i = 1; i <= g; ++i) result(j + (i - 1) * m) = t(i);
    }
    x = result;
  });
}

ColumnVector resampleWithReplacement(RandomZeroToOne& gen, const ColumnVector& x) {
  return KnTraceStandardException([&] {
    const int32_t n = x.Nrows();
    ColumnVector out(n);
    for (int32_t i = 1; i <= n; ++i) out(i) = x(getRandomInteger(gen, 1, n));
    return out;
  });
}
