#include "engine/calculator/knCalculatorJump.h"

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knGraphRows.h"
#include "engine/regmodel/GridPoints.h"
#include "engine/regmodel/TrendKNActionOptions.h"
#include "records/TrendKNActionData.h"
#include "results/knTable.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculator";
constexpr double kNoGraphValue = -9999.0;
constexpr double kBeyondLastSegment = 99999999.0;

bool Cancelled(KnProgressInterface* p) { return p != nullptr && p->GetIsCancelled(); }

// The table's predicted-value and residual arrays: one piece each.
void SetFittedArrays(knTable& table, const kn::ColumnVector& pred, const kn::ColumnVector& resid) {
  OneDimensionArray<kn::ColumnVector> a(1), b(1);
  a[0] = pred;
  b[0] = resid;
  table.GetContextArray(0) = a;
  table.GetContextArray(1) = b;
}

}  // namespace

void knCalculatorJump::GridSearch_WithJumpModel(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs,
                                                kn::ColumnVector& pcvParam, kn::ColumnVector& pcvSSMin, int16_t wNGrid,
                                                kn::Matrix& pmSSGrd, int32_t iJump, KnProgressInterface* pProgress) {
  knCalculatorGuard("GridSearch_WithJumpModel()", "knCalculator::GridSearch_WithJumpModel()", [&] {
    const int32_t m = lNY;
    const int32_t k = wNKN;
    const int32_t f = c_.gwMBeta;
    const int32_t G = wNGrid;
    const int32_t jumpCols = iJump != 0 ? 1 : 0;
    const int32_t p = k + f + jumpCols;
    if (m < 1 || m > pcvSSMin.Nrows() || m > c_.gpmY->Ncols())
      KnException::Generatef("%d response columns asked for; the cohort holds %d with room for %d sums of squares.",
                             kClass, static_cast<int>(m), static_cast<int>(c_.gpmY->Ncols()),
                             static_cast<int>(pcvSSMin.Nrows()));
    if (c_.gpmX0->Ncols() != f + G + jumpCols)
      KnException::Generatef("The full design holds %d columns; %d grid points%s need %d.", kClass,
                             static_cast<int>(c_.gpmX0->Ncols()), static_cast<int>(G),
                             jumpCols ? " and the jump" : "", static_cast<int>(f + G + jumpCols));
    if (m == 1) {
      pcvKNs.ReSize(k);
      pmSSGrd.ReSize(G, k);
      pmSSGrd = knCalculator::kNoFitSSE;
    }
    pcvParam.ReSize(3 * k + f + jumpCols);
    pcvSSMin = knCalculator::kNoFitSSE;

    // With one intercept column the responses enter centred on their
    // weighted means (PreCalcXWYCentred): the SSEs of the permuted columns
    // keep their digits; the intercept and the fitted values of the first
    // column are moved back below.
    const bool centred = f == 2;
    kn::Matrix XWY;
    kn::ColumnVector YWY, yMean(m);
    yMean = 0.0;
    if (centred) {
      c_.PreCalcXWYCentred(m, XWY, YWY, yMean);
    } else {
      kn::ColumnVector ones(c_.gwNObs);
      ones = 1.0;
      c_.PreCalcXWY(m, ones, XWY, YWY);
    }

    GridPoints grid;
    grid.cvGrid.ReSize(G);
    grid.cvGridIndex.ReSize(G);
    for (int32_t g = 1; g <= G; ++g) {
      grid.cvGrid(g) = (*c_.gpcvGrid)(g);
      grid.cvGridIndex(g) = (*c_.gpcvNextGrid)(g);
    }

    const int32_t n = c_.gpmX->Nrows();
    const kn::Matrix& Y = *c_.gpmY;
    OneDimensionArray<kn::ColumnVector> xs(1), ys(m), y1(1);
    xs[0].ReSize(n);
    for (int32_t i = 1; i <= n; ++i) xs[0](i) = (*c_.gpmX)(i, f);
    for (int32_t j = 0; j < m; ++j) {
      ys[j].ReSize(n);
      for (int32_t i = 0; i < n; ++i) ys[j].element(i) = Y.element(i, j) - yMean.element(j);
    }
    y1[0].ReSize(n);
    for (int32_t i = 0; i < n; ++i) y1[0].element(i) = Y.element(i, 0);
    OneDimensionArray<double> q(m);
    for (int32_t j = 0; j < m; ++j) q[j] = YWY.element(j);

    const knFitSettings& fs = c_.Settings();
    TrendKNActionOptions options;
    options.lNumPerm = m;
    options.dAlpha = fs.dAlpha;
    options.dKNSigLevel = fs.dKnotSigLevel;
    options.dAPCSigLevel = 0.0;
    options.dAAPCSigLevel = 0.0;
    options.dJumpCompSigLevel = fs.dJumpCRSigLevel;
    options.lIndicatorModelType = 0;
    options.lIndicatorLogModel = 1;
    options.lJumpModel = iJump;
    options.dJumpPoint = c_.gdJumpPoint;
    options.bBICOption = false;
    options.lNEnd = fs.wMinObsEnd;
    options.lNBetwn = fs.lMinObsBetween;
    options.lNMidpt = fs.wGridPointsBetween;
    options.lMaxNumKN = k;
    options.lMinNumKN = k;
    options.lIndicatorAutoCorr = 0;
    options.dPhi = 0.0;
    options.lKNBICMethod = 0;

    // The search's weight matrix is W = S'S, the weights of X0'WX0 and
    // X0'WY; S itself (or S') would weight the residual sums of squares of
    // the best placement differently from the cross products. A supplied
    // variance-covariance weight matrix enters the cross products whole
    // while S holds only its diagonal: then W is that matrix.
    kn::Matrix W = c_.Settings().iErrorModel == 3
                       ? *c_.gpmWgt
                       : kn::Matrix(kn::EigenRowMatrix(c_.gmSqrtW.eigen().transpose() * c_.gmSqrtW.eigen()));
    kn::Matrix G0 = c_.gpsmXWX0->ToMatrix();
    kn::Matrix X0 = *c_.gpmX0;
    OneDimensionArray<BasicTrendKNResults> results;
    ForAllTrendKNAction action;
    action.SetPruneSearch(c_.PruneSearch());
    action.findTheBestTau(xs, ys, grid, options, k, f, G0, X0, XWY, q, results, W, pProgress);

    for (int32_t j = 1; j <= m; ++j) pcvSSMin(j) = results[j - 1].dRSS;
    BasicTrendKNResults& best = results[0];
    // Back from the centred first column: the intercept absorbs its mean.
    if (centred && best.cvBetaDelta.Nrows() >= 1) {
      best.cvBetaDelta(1) += yMean(1);
      for (int32_t s = 0; s < best.capcvPredY.Size.Dimension1; ++s) best.capcvPredY[s].eigen().array() += yMean(1);
    }
    const kn::ColumnVector beta = best.cvBetaDelta;
    if (m == 1) {
      pmSSGrd = best.mProfileSSE;
      c_.gsmBestXWX = kn::SymmetricMatrix::FromLower(best.mXtWX);
    }
    // The jump coefficient is not counted among the parameters.
    best.lNumParam = f + 2 * k;
    best.dDegreeFreedom = n - (f + 2 * k);
    best.actionOptions = options;

    TrendKNActionData data;
    data.capstrGroupID = OneDimensionArray<KnString>(1);
    data.capcvX = xs;
    data.capcvY = y1;
    data.smV = kn::SymmetricMatrix::FromLower(c_.gmVarT);
    best.scaleBackXValues(xs, best, 0.0);
    best.calculateKNMParaResults(data, options, best);
    c_.SetJumpResults(best.cvJumpGammaInfo, best.cvJumpCompRatio);

    if (m == 1 && !Cancelled(pProgress)) {
      pcvKNs = best.cvTau;
      // Segment intercepts (at shifted x = 0) and slopes from the base
      // coefficients and the slope changes; the changes and the jump last.
      for (int32_t i = 1; i <= f - 1; ++i) pcvParam(i) = beta(i);
      pcvParam(k + f) = beta(f);
      for (int32_t i = 1; i <= k; ++i) {
        if (Cancelled(pProgress)) break;
        pcvParam(f + i - 1) = pcvParam(f + i - 2) - pcvKNs(i) * beta(f + i);
        pcvParam(k + f + i) = pcvParam(k + f + i - 1) + beta(f + i);
      }
      const int32_t len = pcvParam.Nrows();
      for (int32_t i = 1; i <= p - f; ++i) pcvParam(len - (p - f) + i) = beta(f + i);
    }
  });
}

void knCalculatorJump::Resids_JumpModel_Final(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW,
                                              const kn::ColumnVector& pcvParam, const kn::ColumnVector& pcvKNs,
                                              kn::Matrix& pmPred, kn::Matrix& pmResid, knTable& table,
                                              double dJumpPoint, double dJumpValue) {
  knCalculatorGuard("Resids_JumpModel_Final()", "knCalculator::Resids_JumpModel_Final()", [&] {
    const int32_t n = c_.gwNObs;
    const int32_t k = wNKN;
    const kn::Matrix& X = *c_.gpmX;
    const kn::Matrix& Y = *c_.gpmY;
    const knFitSettings& fs = c_.Settings();
    const bool logModel = fs.bLogModel;
    const double J = fs.dJumpLocation;
    const double Jr = dJumpPoint;
    const double jv = dJumpValue;
    auto scale = [&](double v) { return logModel ? std::exp(v) : v; };
    // A displayed value plus the jump: f + jv, or f e^jv on the log scale.
    auto plusJump = [&](double shown) { return logModel ? std::exp(std::log(shown) + jv) : shown + jv; };

    // Fitted values of the jump model: the segments, plus the fitted jump
    // from the jump location on (as in the design of the fit), so that the
    // residuals and the permuted data sets built from them carry no jump.
    kn::ColumnVector pred(n), resid(n), seg(n);
    {
      int32_t sgm = 0;
      double a = 0.0, b = 0.0, B = X(1, 2);
      for (int32_t i = 1; i <= n; ++i) {
        const double x = X(i, 2);
        if (x >= B) {
          ++sgm;
          a = pcvParam(sgm);
          b = pcvParam(k + 1 + sgm);
          B = sgm <= k ? pcvKNs(sgm) : kBeyondLastSegment;
        }
        seg(i) = a + b * x;
        const double f = seg(i) + (x >= Jr ? jv : 0.0);
        pmPred(k + 1, i) = f;
        pred(i) = f;
        resid(i) = Y(i, 1) - f;
      }
    }
    SetFittedArrays(table, pred, resid);
    const bool uncorrelated = fs.iErrorModel == 0;
    for (int32_t i = 1; i <= n; ++i) {
      if (uncorrelated) {
        pmResid(k + 1, i) = pmSqrtW(i, i) * resid(i);
      } else {
        double v = 0.0;
        for (int32_t j = 1; j <= n; ++j) v += pmSqrtW(i, j) * resid(j);
        pmResid(k + 1, i) = v;
      }
    }

    // Graph rows: the jump drawn as two rows at the jump location.
    std::vector<double> rows;
    rows.reserve(static_cast<size_t>(n + k + 2) * 4);
    auto add = [&](double c1, double c2, double c3, double c4) { rows.insert(rows.end(), {c1, c2, c3, c4}); };
    int32_t sgm = 0;
    double a = 0.0, b = 0.0, B = X(1, 2);
    double a0 = 0.0, b0 = 0.0, aJ = 0.0, bJ = 0.0;
    bool captured = false, jumpShown = false;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = X(i, 2);
      const double se = (*c_.gpmSE)(i, 1);
      if (x >= B) {
        const double Bold = B;
        ++sgm;
        a = pcvParam(sgm);
        b = pcvParam(k + 1 + sgm);
        B = sgm <= k ? pcvKNs(sgm) : kBeyondLastSegment;
        if (x > Bold && Bold != Jr) {
          double v = a + b * Bold;
          if (x >= Jr) v += jv;
          add(Bold + lXRescale, kNoGraphValue, scale(v), se);
        }
        if (x >= Jr && !captured) {
          aJ = a0;
          bJ = b0;
          captured = true;
        }
      } else if (x >= Jr && !captured) {
        aJ = a;
        bJ = b;
        captured = true;
      }
      const double xd = x + lXRescale;
      const double yd = scale(Y(i, 1));
      const double fd = scale(seg(i));
      if (xd == J) {
        add(xd, yd, fd, se);
        add(xd, kNoGraphValue, plusJump(fd), kNoGraphValue);
        jumpShown = true;
      } else if (xd > J && jumpShown) {
        add(xd, yd, plusJump(fd), se);
      } else if (xd > J) {
        const double fJ = scale(aJ + bJ * Jr);
        add(J, kNoGraphValue, fJ, kNoGraphValue);
        add(J, kNoGraphValue, plusJump(fJ), kNoGraphValue);
        add(xd, yd, plusJump(fd), se);
        jumpShown = true;
      } else {
        add(xd, yd, fd, se);
      }
      a0 = a;
      b0 = b;
    }
    const kn::Matrix g = knGraphMatrixFromRows(rows);
    table.SetGraphMatrix(g);
  });
}
