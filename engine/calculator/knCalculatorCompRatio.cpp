/*
 * Evaluates a fitted segmented line at the observations and rebuilds the table's graph so that the
 * curve breaks at the jump location. The residual step walks the observations with the parameter
 * vector, fills row k + 1 of the predictions and weighted residuals, and leaves a provisional
 * graph in the table. The graph step reads that prediction row together with the table's line
 * segments and trendknots, so all of these must be filled before it runs. Both walks need the
 * observations in ascending x, because their segment counter only moves forward.
 */
#include "engine/calculator/knCalculatorCompRatio.h"

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knGraphRows.h"
#include "results/ComparabilityRatio.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

constexpr double kNoGraphValue = -9999.0;
// Serves as the next boundary once the last segment is open. Every x must stay below it, or the
// walk would step on to a segment that does not exist.
constexpr double kBeyondLastSegment = 99999999.0;

// v / CR, or "no value" when CR is 0 (the adjustment cannot be taken off).
double DivideByRatio(double v, double cr) { return cr != 0.0 ? v / cr : kNoGraphValue; }

// The table's predicted-value and residual arrays: one piece each.
void SetFittedArrays(knTable& table, const kn::ColumnVector& pred, const kn::ColumnVector& resid) {
  OneDimensionArray<kn::ColumnVector> a(1), b(1);
  a[0] = pred;
  b[0] = resid;
  table.GetContextArray(0) = a;
  table.GetContextArray(1) = b;
}

}  // namespace

void knCalculatorCompRatio::Calculate_Resids_Comp_Ratio(int16_t wNKN, const kn::Matrix& pmSqrtW,
                                                        const kn::ColumnVector& pcvParam,
                                                        const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred,
                                                        kn::Matrix& pmResid, knTable& table) const {
  knCalculatorGuard("Calculate_Resids_Comp_Ratio()", "knCalculator::Calculate_Resids_Comp_Ratio()", [&] {
    const int32_t n = c_.gwNObs;
    const int32_t k = wNKN;
    const kn::Matrix& X = *c_.gpmX;
    const kn::Matrix& Y = *c_.gpmY;
    kn::ColumnVector pred(n), resid(n);
    kn::Matrix g(n, 4);
    int32_t s = 0;
    double a = 0.0, b = 0.0, B = X(1, 2);
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      // B starts at the first x, so observation 1 opens segment 1. An observation opens at most
      // one segment, so two trendknots must not fall between neighbouring observations. With k =
      // 1, segment 2 takes intercept pcvParam(2) and slope pcvParam(4).
      if (x >= B) {
        ++s;
        a = pcvParam(s);
        b = pcvParam(k + 1 + s);
        B = s <= k ? pcvKNs(s) : kBeyondLastSegment;
      }
      const double f = a + b * x;
      pmPred(k + 1, i) = f;
      pred(i) = f;
      resid(i) = Y(i, 1) - f;
      // Shifted x, model scale: an intermediate that the graph rebuild
      // replaces after the intervals.
      g(i, 1) = x;
      g(i, 2) = Y(i, 1);
      g(i, 3) = f;
      g(i, 4) = (*c_.gpmSE)(i, 1);
    }
    table.SetGraphMatrix(g);
    SetFittedArrays(table, pred, resid);
    const bool uncorrelated = c_.Settings().iErrorModel == 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (uncorrelated) {
        pmResid(k + 1, i) = pmSqrtW(i, i) * resid(i);
      } else {
        double v = 0.0;
        for (int32_t j = 1; j <= n; ++j) v += pmSqrtW(i, j) * resid(j);
        pmResid(k + 1, i) = v;
      }
    }
  });
}

// The leading :: in the body selects the free function; without it the name would find this member
// and recurse without end.
void knCalculatorCompRatio::Calculate_Comparability_Ratio_CI(kn::ColumnVector& result, double dCR, double dV,
                                                             double dAlpha) const {
  knCalculatorGuard("Calculate_Comparability_Ratio_CI()", "knCalculator::Calculate_Comparability_Ratio_CI()",
                    [&] { ::Calculate_Comparability_Ratio_CI(result, dCR, dV, dAlpha); });
}

void knCalculatorCompRatio::Calculate_Comp_Ratio(int16_t k, int32_t lXRescale, const kn::Matrix& pmPred,
                                                 knTable& table, double dT0s) const {
  knCalculatorGuard("Calculate_Comp_Ratio()", "knCalculator::Calculate_Comp_Ratio()", [&] {
    const int32_t n = c_.gwNObs;
    const double L = lXRescale;
    const knFitSettings& fs = c_.Settings();
    const double CR = fs.dComparabilityRatio;
    const double V = fs.dCRVariance;
    const double t0 = fs.dJumpLocation;
    const bool logModel = fs.bLogModel;
    auto scale = [&](double v) { return logModel ? std::exp(v) : v; };
    const kn::Matrix& X = *c_.gpmX;
    const kn::Matrix& Y = *c_.gpmY;

    std::vector<double> rows;
    rows.reserve(static_cast<size_t>(n + k + 2) * 4);
    auto add = [&](double c1, double c2, double c3, double c4) { rows.insert(rows.end(), {c1, c2, c3, c4}); };
    double B = X(1, 2);
    int32_t seg = 0;
    double a = 0.0, b = 0.0, ap = 0.0, bp = 0.0, aJ = 0.0, bJ = 0.0;
    bool saved = false, broken = false;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      const double se = (*c_.gpmSE)(i, 1);
      if (x >= B) {
        // seg is still the 0-based index of the segment being opened. After the increment below it
        // counts the opened segments, so GetTrendknot(seg - 1) is the knot that ends this one.
        const knLineSegment& ls = table.GetLineSegment(static_cast<uint32_t>(seg));
        b = ls.GetSlope().GetBHat();
        // The table keeps intercepts on the data scale; a is on the shifted one.
        a = ls.GetIntercept().GetBHat() + L * b;
        // A trendknot strictly between two observations gets a row of its own, so that the drawn
        // line bends there. One that coincides with an observation is covered by that
        // observation's row, and one at t0 by the break rows.
        if (x > B && B != dT0s) {
          double v = scale(a + b * B);
          if (x < dT0s) v = DivideByRatio(v, CR);
          add(B + L, kNoGraphValue, v, se);
        }
        // The line carried up to t0 is the one in force before it. When this observation also
        // opens a segment, that is the line of the previous observation, kept in ap and bp.
        if (x >= dT0s && !saved) {
          aJ = ap;
          bJ = bp;
          saved = true;
        }
        ++seg;
        B = seg <= k ? table.GetTrendknot(static_cast<uint32_t>(seg - 1)).GetValue() - L : kBeyondLastSegment;
      } else if (x >= dT0s && !saved) {
        aJ = a;
        bJ = b;
        saved = true;
      }
      const double xd = x + L;
      const double y = scale(Y(i, 1));
      const double f = scale(pmPred(k + 1, i));
      // The run driver's adjustment taken off: y' = y / CR, f' = f / CR,
      // se' = sqrt((se^2 - y'^2 V) / (CR^2 + V)). A zero ratio, a zero
      // CR^2 + V or a negative variance leaves the value out (-9999).
      const double yA = DivideByRatio(y, CR);
      const double fA = DivideByRatio(f, CR);
      double seA = kNoGraphValue;
      // Example: y = 3, se = 1, CR = 2 and V = 0.1 were adjusted to y = 6 and se^2 = 4.1 + 0.9 =
      // 5. Here yA = 3 and var = (5 - 0.9) / 4.1 = 1, the original value.
      const double den = CR * CR + V;
      if (CR != 0.0 && den != 0.0) {
        const double var = (se * se - yA * yA * V) / den;
        if (var >= 0.0) seA = std::sqrt(var);
      }
      const double w = scale(aJ + bJ * dT0s);
      if (xd == t0) {
        add(xd, yA, fA, seA);
        add(xd, kNoGraphValue, w, kNoGraphValue);
        broken = true;
      } else if (xd > t0 && broken) {
        add(xd, y, f, se);
      } else if (xd > t0) {
        // No observation lies on t0, so two rows at the same x draw the vertical step: with w = 11
        // and CR = 1.1 the curve ends at 10 and resumes at 11. Setting broken keeps later
        // observations from drawing it again.
        add(t0, kNoGraphValue, DivideByRatio(w, CR), kNoGraphValue);
        add(t0, kNoGraphValue, w, kNoGraphValue);
        add(xd, y, f, se);
        broken = true;
      } else {
        add(xd, yA, fA, seA);
      }
      ap = a;
      bp = b;
    }
    const kn::Matrix g = knGraphMatrixFromRows(rows);
    table.SetGraphMatrix(g);
  });
}
