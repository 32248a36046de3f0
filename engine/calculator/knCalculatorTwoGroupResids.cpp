// knCalculator: fitted values, residuals and graph rows of a joint model of
// two cohorts.

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/OneDimensionArray.h"
#include "core/knTools.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knCalculatorTwoGroup.h"
#include "engine/calculator/knGraphRows.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";
// "No value" in the graph matrix.
constexpr double kNoGraphValue = -9999.0;
// Boundary after the last segment: beyond every x.
constexpr double kBeyondLastSegment = 99999999.0;

// One trace line, formatted only when the debug sink is on.
template <class... A>
void Trace(const char* format, A... args) {
  if (!KnDebugSinkEnabled()) return;
  char line[1000];
  std::snprintf(line, sizeof line, format, args...);
  KnDebugSinkWrite(line);
}

kn::RowVector RowOf(const double* row) {
  kn::RowVector v(4);
  for (int32_t c = 0; c < 4; ++c) v.element(0, c) = row[c];
  return v;
}

// The segments of a joint model in x order; the second cohort's intercepts
// carry the parallel shift. Segment s (0-based) has intercept a(s) and slope
// b(s); an observation at or beyond the boundary enters the next segment
// (at most one per observation).
struct JointSegments {
  const kn::ColumnVector& param;
  const kn::ColumnVector& knots;
  int32_t k, p;
  double shift;  // pcvParam(2) - pcvParam(1) under the parallel model, else 0
  int32_t s = 0;
  double boundary = 0.0, a = 0.0, b = 0.0;
  double Intercept(int32_t seg, bool second) const {
    const double a0 = seg == 0 ? param(1) : param(p - 1 + seg);
    return second ? a0 + shift : a0;
  }
  double Slope(int32_t seg) const { return param(p + k + seg); }
  void Restart(double firstX) {
    s = 0;
    boundary = firstX;
  }
  void Enter(bool second) {
    a = Intercept(s, second);
    b = Slope(s);
    ++s;
    boundary = s <= k ? knots(s) : kBeyondLastSegment;
  }
};

}  // namespace

void knCalculatorTwoGroup::ResidsComp(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW,
                                      const kn::ColumnVector& pcvParam, const kn::ColumnVector& pcvKNs,
                                      kn::Matrix& pmPred, kn::Matrix& pmResid, knTable& table) {
  knCalculatorGuard("ResidsComp()", "knCalculator::ResidsComp()", [&] {
    const knFitSettings& fs = c_.Settings();
    const int32_t n = c_.gwNObs;
    const int32_t m = n / 2;
    const int32_t k = wNKN;
    const int32_t p = c_.gwMBeta;
    const bool parallel = fs.iComparisonType == 0;
    const bool logModel = fs.bLogModel;
    const kn::Matrix& X = *c_.gpmX;
    const kn::Matrix& Y = *c_.gpmY;
    const kn::Matrix& SE = *c_.gpmSE;
    if (pcvParam.Nrows() < p + 3 * k || pcvKNs.Nrows() < k || X.Nrows() < n || X.Ncols() < p || Y.Nrows() < n ||
        SE.Nrows() < n || pmPred.Nrows() < k + 1 || pmPred.Ncols() < n || pmResid.Nrows() < k + 1 ||
        pmResid.Ncols() < n || pmSqrtW.Nrows() < n || pmSqrtW.Ncols() < n)
      KnException::Generatef("The joint model with %d trendknots does not fit the %d stacked observations it is "
                             "given.",
                             kClass, k, n);

    Trace("ResidsComp --------------------------------------------\n");
    Trace("  wNKN:          %d\n", k);
    Trace("  lXRescale:     %d\n", static_cast<int>(lXRescale));
    Debug_Matrix("Start mGraphData: ", "", kn::Matrix(), true);
    Debug_ColumnVector("pcvParam", pcvParam, true);
    Debug_ColumnVector("pcvKNs", pcvKNs, true);

    JointSegments walk{pcvParam, pcvKNs, k, p, parallel && p >= 3 ? pcvParam(2) - pcvParam(1) : 0.0};
    const double x1 = X(1, p);
    kn::ColumnVector cvPredY(n), cvResid(n);
    // f = a(s) + b(s) x, the first cohort's rows, then the second's.
    for (int32_t block = 0; block < 2; ++block) {
      walk.Restart(x1);
      const int32_t from = block == 0 ? 1 : m + 1;
      const int32_t to = block == 0 ? m : n;
      for (int32_t i = from; i <= to; ++i) {
        const double x = X(i, p);
        if (x >= walk.boundary) walk.Enter(block == 1);
        const double f = walk.a + walk.b * x;
        pmPred(k + 1, i) = f;
        cvPredY(i) = f;
        cvResid(i) = Y(i, 1) - f;
        Trace("  i: %d    wKN: %d   dInt: %f   dSlope: %f   dX: %f   dY: %f   dKN: %f   dPred: %f    dResid: %f \n",
              static_cast<int>(i), static_cast<int>(walk.s), walk.a, walk.b, x, Y(i, 1), walk.boundary, f, cvResid(i));
      }
    }
    OneDimensionArray<kn::ColumnVector> predArray(1), residArray(1);
    predArray[0] = cvPredY;
    residArray[0] = cvResid;
    table.GetContextArray(0) = predArray;
    table.GetContextArray(1) = residArray;

    // Weighted residuals S r (the diagonal of S alone for uncorrelated errors).
    const bool uncorrelated = fs.iErrorModel == 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (uncorrelated) {
        pmResid(k + 1, i) = pmSqrtW(i, i) * cvResid(i);
      } else {
        double s = 0.0;
        for (int32_t j = 1; j <= n; ++j) s += pmSqrtW(i, j) * cvResid(j);
        pmResid(k + 1, i) = s;
      }
    }

    // Graph rows: each observation, and before it a row for a trendknot that
    // lies strictly between it and the previous observation of its cohort.
    auto scale = [&](double v) { return logModel ? std::exp(v) : v; };
    std::vector<double> rows;
    rows.reserve(static_cast<size_t>(n + 2 * k) * 4);
    walk.Restart(x1);
    double prevX = -1.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, p);
      if (prevX > x) walk.Restart(x1);  // first row of the second cohort
      Trace("  i: %d   dX: %f   dKN: %f \n", static_cast<int>(i), x, walk.boundary);
      const bool second = i > m;
      if (x > walk.boundary) {
        const double a = walk.Intercept(walk.s, second);
        const double b = walk.Slope(walk.s);
        Trace("  c_.gwNObs: %d   dInt: %f   dSlope: %f   (*pcvParam)(1): %f   (*pcvParam)(2): %f\n",
              static_cast<int>(n), a, b, pcvParam(1), pcvParam(2));
        const double row[4] = {walk.boundary + lXRescale, kNoGraphValue, scale(a + b * walk.boundary), SE(i, 1)};
        rows.insert(rows.end(), row, row + 4);
        if (KnDebugSinkEnabled()) Debug_RowVector("  A", RowOf(row), true);
      }
      if (x >= walk.boundary) walk.Enter(second);
      const double row[4] = {x + lXRescale, scale(Y(i, 1)), scale(pmPred(k + 1, i)), SE(i, 1)};
      rows.insert(rows.end(), row, row + 4);
      if (KnDebugSinkEnabled()) Debug_RowVector("  B", RowOf(row), true);
      prevX = x;
    }
    const kn::Matrix mGraphData = knGraphMatrixFromRows(rows);
    table.SetGraphMatrix(mGraphData);
    Debug_Matrix("End mGraphData: ", "", mGraphData, true);
  });
}
