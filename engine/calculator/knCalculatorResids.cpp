// knCalculator: fitted values, residuals and the graph matrix of one model.

#include <cmath>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/OneDimensionArray.h"
#include "core/knResultsDump.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knGraphRows.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

// "No value" in the graph matrix.
constexpr double kNoGraphValue = -9999.0;
// Boundary after the last segment: beyond every x.
constexpr double kBeyondLastSegment = 99999999.0;

// Walks the segments in x order: an observation at or beyond the boundary
// enters the next segment (one per observation), so an observation exactly
// on a trendknot belongs to the segment that starts there.
struct SegmentWalk {
  const kn::ColumnVector& param;
  const kn::ColumnVector& knots;
  int32_t k;
  int32_t s = 0;
  double a = 0.0, b = 0.0, boundary;
  SegmentWalk(const kn::ColumnVector& p, const kn::ColumnVector& t, int32_t nk, double firstX)
      : param(p), knots(t), k(nk), boundary(firstX) {}
  void Enter() {
    ++s;
    a = param(s);
    b = param(k + 1 + s);
    boundary = s <= k ? knots(s) : kBeyondLastSegment;
  }
};

}  // namespace

void knCalculator::Resids(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW, const kn::ColumnVector& pcvParam,
                          const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred, kn::Matrix& pmResid, knTable& table) {
  knCalculatorGuard("Resids()", "knCalculator::Resids()", [&] {
      const int32_t n = gwNObs;
    const int32_t k = wNKN;
    KnDump dump;
    if (gbUnitTest) {
      UnitTest_AddLine_FileType(dump, "Resids");
      UnitTest_AddLine_SectionType(dump, "Parameters");
      UnitTest_AddLine_LongVariable(dump, "gwNObs", gwNObs);
      UnitTest_AddLine_LongVariable(dump, "wNKN", wNKN);
      UnitTest_AddLine_LongVariable(dump, "lXRescale", lXRescale);
      UnitTest_AddLine_ColumnVector(dump, "pcvParam", pcvParam);
      UnitTest_AddLine_ColumnVector(dump, "pcvKNs", pcvKNs);
      UnitTest_AddLine_Matrix(dump, "pmSqrtW", pmSqrtW);
    }
    if (KnDebugSinkEnabled()) KnDebugSinkWrite("Resids --------------------------------------------\n");

    const kn::Matrix& X = *gpmX;
    const kn::Matrix& Y = *gpmY;
    kn::ColumnVector cvPredY(n), cvResid(n);
    SegmentWalk walk(pcvParam, pcvKNs, k, X(1, 2));
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      if (x >= walk.boundary) walk.Enter();
      const double f = walk.a + walk.b * x;
      pmPred(k + 1, i) = f;
      cvResid(i) = Y(i, 1) - f;
      cvPredY(i) = f;
    }
    OneDimensionArray<kn::ColumnVector> predArray(1), residArray(1);
    predArray[0] = cvPredY;
    residArray[0] = cvResid;
    table.GetContextArray(0) = predArray;
    table.GetContextArray(1) = residArray;

    // Weighted residuals S r (only the diagonal of S for uncorrelated errors).
    const bool uncorrelated = Settings().iErrorModel == 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (uncorrelated) {
        pmResid(k + 1, i) = pmSqrtW(i, i) * cvResid(i);
      } else {
        double s = 0.0;
        for (int32_t j = 1; j <= n; ++j) s += pmSqrtW(i, j) * cvResid(j);
        pmResid(k + 1, i) = s;
      }
    }

    // Graph rows: observations, and a row for each trendknot that lies
    // strictly between two observations (fitted from the segment it starts).
    const bool logModel = Settings().bLogModel;
    auto scale = [&](double v) { return logModel ? std::exp(v) : v; };
    std::vector<double> rows;
    rows.reserve(static_cast<size_t>(n + k) * 4);
    SegmentWalk g(pcvParam, pcvKNs, k, X(1, 2));
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      if (x >= g.boundary) {
        if (x > g.boundary) {
          const double tau = g.boundary;
          const int32_t next = g.s + 1;
          const double f = pcvParam(next) + pcvParam(k + 1 + next) * tau;
          rows.insert(rows.end(), {tau + lXRescale, kNoGraphValue, scale(f), (*gpmSE)(i, 1)});
        }
        g.Enter();
      }
      rows.insert(rows.end(), {x + lXRescale, scale(Y(i, 1)), scale(pmPred(k + 1, i)), (*gpmSE)(i, 1)});
    }
    const kn::Matrix mGraphData = knGraphMatrixFromRows(rows);
    table.SetGraphMatrix(mGraphData);

    if (gbUnitTest) {
      UnitTest_AddLine_SectionType(dump, "Final Values");
      UnitTest_AddLine_ColumnVector(dump, "cvPredY", cvPredY);
      UnitTest_AddLine_ColumnVector(dump, "cvResid", cvResid);
      UnitTest_AddLine_Matrix(dump, "pmPred", pmPred);
      UnitTest_AddLine_Matrix(dump, "pmResid", pmResid);
      UnitTest_AddLine_Matrix(dump, "mGraphData", mGraphData);
      KnString name("UnitTest_Resids");
      name << gsUnitTestSuffix.GetCString();
      UnitTest_WriteResultsFile(gsUnitTestDir, name, dump);
    }
  });
}
