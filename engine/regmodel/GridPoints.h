#pragma once
// GridPoints: the candidate trendknot locations of a grid search, computed
// once per fit from the x values of all data groups and the spacing options
// lNEnd (e), lNBetwn (b) and lNMidpt (p) of the options:
// - cvDistinctX: the distinct x values d(1) < ... < d(m), exact comparison;
// - cvGrid: for the intervals j = e .. m-e, the points d(j) + k (d(j+1) -
//   d(j)) / (p+1), k = 1..p for j = e and k = 0..p after it; so at least e
//   distinct x lie strictly before and after every grid point;
// - cvGridIndex(i): the 1-based grid index of the first point allowed for the
//   next trendknot when one lies at point i, (j - e + b)(p + 1) + 1; it may
//   exceed the grid size, which means no trendknot can follow.
// With bUseTauPredefined the grid is cvTauPredefined in its own order and
// cvGridIndex(i) = i + 1.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/TrendKNActionOptions.h"

// The number of grid points over n distinct x values with nEnd of them kept
// before the first and after the last point and nMid points inside each
// interval: (nMid + 1)(n - 2 nEnd + 1) - 1 (the interval starting at
// x_nEnd has no point at x_nEnd itself); 0 when n < 2 nEnd or the count is
// negative. Formed in 64 bits.
int64_t GridPointCount(int64_t n, int64_t nEnd, int64_t nMid);

class GridPoints {
 public:
  GridPoints();
  GridPoints(const GridPoints& other);
  ~GridPoints();
  GridPoints& operator=(const GridPoints& other);
  // Ignores its argument; frees everything and leaves default options.
  GridPoints& operator=(int);

  void _initToDefault();
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Computes cvGrid, cvGridIndex and cvDistinctX from capcvX and the
  // options. No x values at all, or lNEnd below 1 with a non-empty interval
  // range, raises the matrix index error (KnException).
  void prepare_GridPoints();
  // Appends the grid and its next indices to the options' strLogFilePath.
  void writeDebugLog() const;

  OneDimensionArray<kn::ColumnVector> capcvX;  // x values of each group (input)
  TrendKNActionOptions cTrendKNActionOptions;  // spacing and predefined trendknots (input)
  kn::ColumnVector cvGrid;                     // candidate locations (output)
  kn::ColumnVector cvGridIndex;                // 1-based next-trendknot index per point, whole numbers (output)
  kn::ColumnVector cvDistinctX;                // distinct x values, ascending (output)
};
