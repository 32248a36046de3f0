// knCalculator: one early-stopping permutation test of Hudson's path, data
// set by data set (the reference) or in blocks of data sets that share one
// multi-response grid search per model.
//
// A block reproduces the data-set-by-data-set test exactly:
// - its data sets are drawn by the same Permute calls in the same order;
// - each column's cross products come from the same two-column
//   PreCalcXWYCentred call the single search makes, and the kernel gives every column the
//   same arithmetic whatever the other columns;
// - partition refits and Hudson's refinement of the block's data sets are
//   independent of each other and run in pieces on the pool's idle workers
//   (each piece on a table of its own, Hudson's work counted per data set);
// - the F count, the stopping rule, the progress steps and the work counts
//   then run data set by data set in order, and an error of a data set is
//   raised when its turn comes;
// - when the rule stops the test inside a block, the results past the stop
//   are dropped and the generator is rewound to the block's start and
//   advanced by the draws of the data sets used (likewise on a cancel), so
//   that the next test draws what it would have drawn, and the last
//   permuted data set left in gpmY is the last one used.

#include <algorithm>
#include <exception>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "core/KnProgressInterface.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/calculator/knUpperTriangularMatrix.h"
#include "stats/EarlyStopper.h"
#include "stats/MTRandomState.h"

namespace {

constexpr const char* kClass = "knCalculator";

// Block sizes: small first (a clear test stops after a few dozen data sets,
// and what a block fits past the stop is wasted), doubling up to the
// largest, which the grid kernel cuts into pieces for idle pool threads.
constexpr int32_t kFirstBlock = 16;
constexpr int32_t kLargestBlock = 1024;

// Data sets refined at a time: a few for each thread that can take one, so
// that a stop inside a block wastes little (one at a time alone).
int32_t RefineWave() {
  const KnAssistBoard* board = KnAssistBoard::Current();
  const int32_t idle = board != nullptr ? board->IdleHelpers() : 0;
  return idle > 0 ? 4 * (idle + 1) : 1;
}

}  // namespace

int32_t knCalculator::EarlyStoppingTestOneByOne(const EarlyStoppingWork& w, int16_t k0, int16_t k1,
                                                kn::ColumnVector& cvNull, kn::ColumnVector& cvAlt, knFTest& test) {
  const int32_t P = w.lNumDataSets;
  int32_t count = 1;  // the observed data count themselves
  int32_t trials = 0;
  for (int32_t d = 1; d <= P; ++d) {
    if (w.cancelPending()) return 0;
    if (d > 1) Permute(k0, *w.pT, *w.pPred, *w.pResid, 2);
    PartitionSSEs(*w.pTable, d);
    for (const int16_t k : {k0, k1}) {
      kn::ColumnVector& ss = k == k0 ? cvNull : cvAlt;
      if (d == 1)
        GridSearch(1, k, *w.pKNs, *w.pParam, ss, w.wNGrid, *w.pSSGrd, w.pSearchProgress);
      else
        GridSearchForHudsons(2, d, k, *w.pKNs, *w.pParam, ss, w.wNGrid, *w.pSSGrd, w.pSearchProgress);
      Hudsons(d, k, *w.pTable, *w.pQ, *w.pKNs, *w.pParam, ss);
    }
    if (d == 1)
      FTestObs(test, k0, k1, cvNull, cvAlt);
    else
      count += FTestPerm(test, d, cvNull, cvAlt);
    trials = d;
    int32_t units = 1;
    if (w.pStopper != nullptr && w.pStopper->CanStop(trials, count)) {
      // The data sets left are skipped, and counted as done.
      units += P - d;
      d = P;
    }
    w.advance(units);
  }
  return trials;
}

int32_t knCalculator::EarlyStoppingTestBlocked(const EarlyStoppingWork& w, int16_t k0, int16_t k1,
                                               kn::ColumnVector& cvNull, kn::ColumnVector& cvAlt, knFTest& test) {
  const int32_t P = w.lNumDataSets;
  const int32_t n = gwNObs;
  const int32_t nc = 2 + w.wNGrid;
  int32_t count = 1;  // the observed data count themselves
  auto stops = [&](int32_t d) {
    if (w.pStopper != nullptr && w.pStopper->CanStop(d, count)) {
      w.advance(P - d + 1);
      return true;
    }
    w.advance(1);
    return false;
  };

  // Data set 1, the observed data, as one by one.
  if (w.cancelPending()) return 0;
  PartitionSSEs(*w.pTable, 1);
  for (const int16_t k : {k0, k1}) {
    kn::ColumnVector& ss = k == k0 ? cvNull : cvAlt;
    GridSearch(1, k, *w.pKNs, *w.pParam, ss, w.wNGrid, *w.pSSGrd, w.pSearchProgress);
    Hudsons(1, k, *w.pTable, *w.pQ, *w.pKNs, *w.pParam, ss);
  }
  FTestObs(test, k0, k1, cvNull, cvAlt);
  if (stops(1) || P < 2) return 1;

  // Block buffers, sized once for the largest block of the test.
  const int32_t largest = std::min(kLargestBlock, P - 1);
  std::vector<double> Yb(static_cast<size_t>(n) * largest);           // column j of the block: Yb[j n + i]
  std::vector<double> XWYb(static_cast<size_t>(nc) * (largest + 1));  // nc x (b + 1), row-major
  std::vector<double> YWYb(static_cast<size_t>(largest) + 1);
  std::vector<double> ss0(static_cast<size_t>(largest) + 1), ss1(static_cast<size_t>(largest) + 1);
  kn::ColumnVector means;
  kn::Matrix xwy2;
  kn::ColumnVector ywy2;
  std::vector<RefinedDataSet> refined(static_cast<size_t>(largest));

  int32_t block = kFirstBlock;
  for (int32_t first = 2; first <= P; first += block, block = std::min(2 * block, kLargestBlock)) {
    if (w.cancelPending()) return 0;
    const int32_t b = std::min(block, P - first + 1);
    const int32_t m = b + 1;  // column 0: the observed data, as in the single search
    const MTRandomState atStart = *gpMTState;
    for (int32_t j = 0; j < b; ++j) {
      Permute(k0, *w.pT, *w.pPred, *w.pResid, 2);
      PreCalcXWYCentred(2, xwy2, ywy2, means);
      if (xwy2.Nrows() != nc)
        KnException::Generatef("The cross products hold %d rows; the grid of %d points needs %d.", kClass,
                               static_cast<int>(xwy2.Nrows()), static_cast<int>(w.wNGrid), static_cast<int>(nc));
      const kn::Matrix& Y = *gpmY;
      for (int32_t i = 0; i < n; ++i) Yb[static_cast<size_t>(j) * n + i] = Y.element(i, 1);
      for (int32_t r = 0; r < nc; ++r) {
        if (j == 0) XWYb[static_cast<size_t>(r) * m] = xwy2.element(r, 0);
        XWYb[static_cast<size_t>(r) * m + j + 1] = xwy2.element(r, 1);
      }
      if (j == 0) YWYb[0] = ywy2.element(0);
      YWYb[static_cast<size_t>(j) + 1] = ywy2.element(1);
    }
    GridSearchForHudsonsColumns(k0, m, XWYb.data(), YWYb.data(), *w.pParam, w.wNGrid, w.pSearchProgress, ss0.data(),
                                Yb.data());
    GridSearchForHudsonsColumns(k1, m, XWYb.data(), YWYb.data(), *w.pParam, w.wNGrid, w.pSearchProgress, ss1.data(),
                                Yb.data());

    // Leaves the generator and gpmY as after the first `used` data sets of
    // the block, and the partition table refitted to the last of them.
    auto rewind = [&](int32_t used) {
      if (used > 0) PartitionSSEsOf(*w.pTable, Yb.data() + static_cast<size_t>(used - 1) * n, first + used - 1);
      if (used == b) return;
      *gpMTState = atStart;
      for (int32_t r = 0; r < used; ++r) Permute(k0, *w.pT, *w.pPred, *w.pResid, 2);
    };
    int32_t refinedEnd = 0;
    for (int32_t j = 0; j < b; ++j) {
      const int32_t d = first + j;
      if (w.cancelPending()) {
        rewind(j);
        return 0;
      }
      // Response column 2 holds the data set, as one by one.
      kn::Matrix& Y = *gpmY;
      for (int32_t i = 0; i < n; ++i) Y.element(i, 1) = Yb[static_cast<size_t>(j) * n + i];
      if (j == refinedEnd) {
        refinedEnd = std::min(b, j + RefineWave());
        RefineBlock(w, k0, k1, first, j, refinedEnd, Yb.data(), ss0.data(), ss1.data(), refined);
      }
      const RefinedDataSet& r = refined[static_cast<size_t>(j)];
      glHudsonConfigurations += r.configurations;
      if (r.error) {
        PartitionSSEs(*w.pTable, d);
        std::rethrow_exception(r.error);
      }
      cvNull(d) = r.ssNull;
      cvAlt(d) = r.ssAlt;
      count += FTestPerm(test, d, cvNull, cvAlt);
      if (stops(d)) {
        rewind(j + 1);
        return d;
      }
    }
    rewind(b);
  }
  return P;
}

void knCalculator::RefineBlock(const EarlyStoppingWork& w, int16_t k0, int16_t k1, int32_t first, int32_t begin,
                               int32_t end, const double* Yb, const double* ss0, const double* ss1,
                               std::vector<RefinedDataSet>& refined) const {
  const int32_t n = gwNObs;
  // One data set a piece, each piece with a table of its own (a copy keeps
  // the ranges' inverses; the lines are refitted).
  KnAssistBoard::ForRange(end - begin, 1, [&](int32_t pieceBegin, int32_t pieceEnd) {
    knUpperTriangularMatrix table(*w.pTable);
    kn::ColumnVector ss(2);
    for (int32_t j = begin + pieceBegin; j < begin + pieceEnd; ++j) {
      RefinedDataSet& r = refined[static_cast<size_t>(j)];
      r = RefinedDataSet();
      try {
        PartitionSSEsOf(table, Yb + static_cast<size_t>(j) * n, first + j);
        for (const int16_t k : {k0, k1}) {
          const double grid = (k == k0 ? ss0 : ss1)[static_cast<size_t>(j) + 1];
          // As GridSearchForHudsons lowers it (a NaN never does); slot 2
          // stands for the data set (any d > 1 is refined alike).
          ss(2) = kNoFitSSE;
          if (ss(2) > grid) ss(2) = grid;
          HudsonsCounted(2, k, table, *w.pQ, *w.pKNs, *w.pParam, ss, &r.configurations);
          (k == k0 ? r.ssNull : r.ssAlt) = ss(2);
        }
      } catch (...) {
        r.error = std::current_exception();
      }
    }
  });
}

void knCalculator::GridSearchForHudsonsColumns(int16_t wNKN, int32_t m, const double* XWY, const double* YWY,
                                               kn::ColumnVector& pcvParam, int16_t wNGrid,
                                               KnProgressInterface* pProgress, double* ssMin, const double* Y) {
  knCalculatorGuard("GridSearchForHudson()", "knCalculator::GridSearchForHudsons()", [&] {
    if (wNKN < 0 || wNKN > kMaxGridSearchTrendknots)
      KnException::Generatef("The grid search places 0 to %d trendknots; %d were asked for.", kClass,
                             static_cast<int>(kMaxGridSearchTrendknots), static_cast<int>(wNKN));
    const int32_t K = wNKN;
    // The same side effects as GridSearchForHudsons.
    pcvParam.ReSize(3 * K + 2);
    knGridSearchInput in = HudsonSearchInput(K, wNGrid, pProgress);
    in.lNumY = m;
    in.pXWY = XWY;
    in.pYWY = YWY;
    for (int32_t j = 0; j < m; ++j) ssMin[j] = kNoFitSSE;
    // The bound's data: uncorrelated errors and the hinge design on a
    // constant and x only.
    const int32_t n = gwNObs;
    std::vector<double> x, wt, grid;
    if (Y != nullptr && gbPruneSearch && ErrorModel() == 0 && gpmX0->Nrows() == n) {
      x.resize(n);
      wt.resize(n);
      bool constant = true;
      for (int32_t i = 0; i < n; ++i) {
        constant = constant && gpmX0->element(i, 0) == 1.0;
        x[i] = gpmX0->element(i, 1);
        wt[i] = gpmWgt->element(i, i);
      }
      grid.assign(gpcvGrid->data(), gpcvGrid->data() + wNGrid);
      if (constant) {
        in.lNumObs = n;
        in.pX = x.data();
        in.pW = wt.data();
        in.pGrid = grid.data();
        in.pY = Y;
        in.lYRowStride = 1;
        in.lYColStride = n;
      }
    }
    knGridSearchOutput out;
    out.pSSMin = ssMin;
    searchKernel_.Run(in, out);
  });
}
