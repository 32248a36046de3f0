/*
 * Builds the candidate positions for trendknots from the x values of all groups, and for each one
 * the index where the search for the following knot may begin. Set capcvX and
 * cTrendKNActionOptions first, then call prepare_GridPoints, which fills the three result vectors.
 * Predefined trendknots replace the computed grid. GridPointCount sizes the vectors and must agree
 * with the loop that fills them.
 */
#include "engine/regmodel/GridPoints.h"

#include "core/knDebugFiles.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "records/IndexedValues.h"
#include "stats/SortingAndSummaryStatistics.h"

#include <vector>

// Counts nMid + 1 points for each of the n - 2 * nEnd + 1 starting values, less the first value
// itself. Ten distinct values with nEnd 2 and nMid 1 give 2 * 7 - 1 = 13. Too few values give 0,
// as does a negative result.
int64_t GridPointCount(int64_t n, int64_t nEnd, int64_t nMid) {
  if (n < 2 * nEnd) return 0;
  const int64_t count = (nMid + 1) * (n - 2 * nEnd + 1) - 1;
  return count < 0 ? 0 : count;
}

GridPoints::GridPoints() { _initToDefault(); }

GridPoints::GridPoints(const GridPoints& other) { *this = other; }

GridPoints::~GridPoints() { _release_AllocatedStorage(); }

GridPoints& GridPoints::operator=(const GridPoints& other) {
  return RunEngineMember("GridPoints", "operator=", [&]() -> GridPoints& {
    if (this == &other) return *this;
    capcvX = other.capcvX;
    cTrendKNActionOptions = other.cTrendKNActionOptions;
    cvGrid = other.cvGrid;
    cvGridIndex = other.cvGridIndex;
    cvDistinctX = other.cvDistinctX;
    return *this;
  });
}

GridPoints& GridPoints::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  // Needed as a separate step, because _initToDefault of this class does nothing.
  cTrendKNActionOptions._initToDefault();
  return *this;
}

void GridPoints::_initToDefault() {}

void GridPoints::_delete_Pointer() {
  capcvX._release_AllocatedStorage();
  cTrendKNActionOptions._delete_Pointer();
  cvGrid.CleanUp();
  cvGridIndex.CleanUp();
  cvDistinctX.CleanUp();
}

void GridPoints::_release_AllocatedStorage() { _delete_Pointer(); }

void GridPoints::prepare_GridPoints() {
  RunEngineMember("GridPoints", "prepare_GridPoints", [&] {
    // Old results go first, so a failure below cannot leave a grid that belongs to earlier data.
    cvGrid.CleanUp();
    cvGridIndex.CleanUp();
    cvDistinctX.CleanUp();

    // All x values, group after group, as (position, value) pairs.
    int32_t n = 0;
    for (int32_t g = 0; g < capcvX.Size.Dimension1; ++g) n += capcvX[g].Nrows();
    // Without any x value there is no first element to read below, so this is reported as an index
    // error.
    if (n == 0) kn::ThrowMatrixIndexError("ColumnVector element", 1, 1, 0, 1);
    OneDimensionArray<IndexedValues> pairs(n);
    int32_t k = 0;
    for (int32_t g = 0; g < capcvX.Size.Dimension1; ++g) {
      const double* x = capcvX[g].data();
      for (int32_t i = 0; i < capcvX[g].Nrows(); ++i, ++k) {
        pairs[k].lIndex = k;
        pairs[k].dValue = x[i];
      }
    }
    sortPairsByValue(pairs);

    // Distinct values: exact comparison with the last one kept.
    std::vector<double> distinct;
    distinct.reserve(static_cast<size_t>(n));
    distinct.push_back(pairs[0].dValue);
    for (int32_t i = 1; i < n; ++i)
      if (pairs[i].dValue != distinct.back()) distinct.push_back(pairs[i].dValue);
    const int32_t m = static_cast<int32_t>(distinct.size());
    kn::ColumnVector d(m);
    for (int32_t i = 0; i < m; ++i) d.data()[i] = distinct[static_cast<size_t>(i)];

    const TrendKNActionOptions& o = cTrendKNActionOptions;
    if (o.bUseTauPredefined) {
      cvDistinctX = d;
      cvGrid = o.cvTauPredefined;
      cvGridIndex.ReSize(cvGrid.Nrows());
      // Each predefined trendknot may be followed directly by the next one; the last index points
      // one past the end.
      for (int32_t i = 1; i <= cvGrid.Nrows(); ++i) cvGridIndex(i) = i + 1;
      return;
    }

    const int32_t e = o.lNEnd;
    const int32_t b = o.lNBetwn;
    const int32_t p = o.lNMidpt;
    const int32_t N = static_cast<int32_t>(GridPointCount(m, e, p));
    cvDistinctX = d;
    cvGrid.ReSize(N);
    cvGridIndex.ReSize(N);
    int32_t pos = 0;
    for (int32_t j = e; j <= m - e; ++j) {
      // d(j) is read first so that lNEnd < 1 fails on the index, as
      // d(0) does not exist.
      const double dj = d(j);
      // With neighbours 3 and 7 and p = 3 the step is 1, giving 3, 4, 5 and 6; the 7 belongs to
      // the next j.
      const double step = (d(j + 1) - dj) / (p + 1);
      // The first grid position beyond d(j + b), so at least b distinct values lie between
      // neighbouring knots. With e = 2, b = 2 and p = 1, j = 2 gives 5, just after d(4) at
      // position 4. Near the upper end the index can exceed the grid size, which means no further
      // knot fits.
      const double next = static_cast<double>((j - e + b) * (p + 1) + 1);
      // Starting at 1 for j == e leaves d(e) itself out, so the grid lies strictly between d(e)
      // and d(m - e + 1).
      for (int32_t kk = (j == e ? 1 : 0); kk <= p; ++kk) {
        ++pos;
        cvGrid(pos) = dj + kk * step;
        cvGridIndex(pos) = next;
      }
    }
  });
}

void GridPoints::writeDebugLog() const {
  RunEngineMember("GridPoints", "writeDebugLog", [&] {
    const int32_t N = cvGrid.Nrows();
    // The whole text is built first and appended in one call.
    KnString t("\n");
    t << "Some basic info ----- " << "\n";
    t << "Number of Grid Points     : --- " << N << "\n";
    t << "lNEnd                     : --- " << cTrendKNActionOptions.lNEnd << "\n";
    t << "lNBetwn                   : --- " << cTrendKNActionOptions.lNBetwn << "\n";
    t << "lNMidpt                   : --- " << cTrendKNActionOptions.lNMidpt << "\n";
    t << "\n";
    t << "Grid Points ----- " << "\n";
    for (int32_t i = 1; i <= N; ++i) t << cvGrid(i) << ",";
    t << "\n\n";
    t << "Next Index of Grid Points ----- " << "\n";
    for (int32_t i = 1; i <= N; ++i) t << cvGridIndex(i) << ",";
    t << "\n";
    AppendToDebugLog(cTrendKNActionOptions.strLogFilePath, t);
  });
}
