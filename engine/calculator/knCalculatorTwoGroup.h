#pragma once
// knCalculatorTwoGroup: the pairwise comparison of two cohorts on a
// calculator (knCalculatorTwoGroup*.cpp): the driver over the listed pairs,
// the group fits of each cohort, the joint models on the stacked data and
// the coincidence / parallelism tests.
//
// Ownership: borrows the calculator, which must outlive it; the pair's data,
// work storage and hooks are the calculator's PairState (Pair()). Errors: as the
// calculator's operations (knCalculatorGuard). Thread safety: as the
// calculator, one per task.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"

class KnProgressInterface;
class knCalcData;
class knCalcDataHandler;
class knCalculator;
struct knCalculatorPairState;
class knFTest;
class knTable;

class knCalculatorTwoGroup {
 public:
  explicit knCalculatorTwoGroup(knCalculator& calculator);

  // Stacked data: the first cohort in rows 1..n, the second in n+1..2n at the
  // same x values. Base columns mb = gwMBeta: 2 (one cohort, or the
  // coincident model: 1, x) or 3 (parallel: first-cohort indicator,
  // second-cohort indicator, x). Coefficients of a comparison model with k
  // trendknots (mb + 3k, 1-based): 1..mb-1 the first segment's intercepts,
  // mb..mb+k-1 the intercepts of segments 2..k+1 (first cohort), mb+k..mb+2k
  // the slopes, mb+2k+1..mb+3k the slope changes.
  //
  // The grid from the first gwGroupNObs rows of column mb of gpmX (nEnd,
  // nBetween, nMid as FindGridPoints); gpmX0 = columns 1..mb of gpmX and one
  // hinge (x - grid)+ per point over all gwNObs rows. Returns G.
  int16_t FindGridPointsComp(int16_t nEnd, int32_t nBetween, int16_t nMid);
  // Best placement of k trendknots for the first lNY columns of gpmY through
  // the fitting action's search; with lNY = 1 also pcvKNs, pcvParam (layout
  // above), pmSSGrd and gsmBestXWX. W = S'S from gmSqrtW.
  void GridSearchComp(int32_t lNY, int16_t wNKN, kn::ColumnVector& pcvKNs, kn::ColumnVector& pcvParam,
                      kn::ColumnVector& pcvSSMin, int16_t wNGrid, kn::Matrix& pmSSGrd, KnProgressInterface* pProgress);
  // Fitted values and weighted residuals of both cohorts (row k+1 of pmPred
  // and pmResid), the table's predicted-value and residual arrays and its
  // graph matrix (first cohort's rows, then the second's).
  void ResidsComp(int16_t wNKN, int32_t lXRescale, const kn::Matrix& pmSqrtW, const kn::ColumnVector& pcvParam,
                  const kn::ColumnVector& pcvKNs, kn::Matrix& pmPred, kn::Matrix& pmResid, knTable& table);
  // Fits one cohort of a pair for every number of trendknots the comparison
  // fits (group calculator, empirical-quantile intervals only); the holder
  // takes the record.
  void SelModTwoGroup(knCalcData* pGroup, int32_t iUnused, int32_t iCohort, knCalcDataHandler* pHolder);
  // The coincidence / parallelism test of the pair held in gpcvComp1.. and
  // gpmX: joint models for minK..maxK, selection of k, the permutation F test
  // against separate fits at max(iCallerK, selected k).
  void CompMod(knCalcData* pData, KnProgressInterface* pProgress, int32_t iCallerK, int32_t iUnused,
               knCalcData* pGroup1, knCalcData* pGroup2, int32_t iCohort1, int32_t iCohort2);
  // CompMod without intervals, excluded points and stored stacked matrices.
  void CompModForEmpQ(knCalcData* pData, KnProgressInterface* pProgress, int32_t iCallerK, int32_t iUnused1,
                      knCalcData* pUnused2, knCalcData* pUnused3);
  // Not supported: refuses with a KnException.
  void CompModESR(knCalcData* pData, KnProgressInterface* pProgress, int32_t iCallerK, int32_t iUnused);
  // iType 1 coincident, 2 parallel. pA = 2k + 2, p0 = 2k + 2 or 2k + 3;
  // dfn = 2 pA - p0, dfd = nTotal - 2 pA; F = ((SSE0 - S) / S) dfd / dfn with
  // S = SSE1 + SSE2 (0 below 1e-8); PermPVal over NV_PAIRWISE_PERMUTATIONS + 1
  // data sets, the observed one counted.
  void CompFTest(int16_t iType, int16_t k, int16_t nTotal, const kn::ColumnVector& cvNull,
                 const kn::ColumnVector& cvFirst, const kn::ColumnVector& cvSecond, knFTest& test);
  // Permutation test between k0 and k1 joint trendknots: p = mb + 2k,
  // dfn = p1 - p0, dfd = gwNObs - p1; returns PermPVal (0 for one data set).
  double FTestComp(int16_t k0, int16_t k1, double dLevel, int32_t lNumDataSets, const kn::ColumnVector& cvNull,
                   const kn::ColumnVector& cvAlt, knFTest& test);
  // gpmY = its column 1 and lNumDataSets - 1 data sets f + T e*, e* the
  // accumulated shuffles (Shuffle when Pair().glCompPermState is 1, else Shuffle2)
  // of row k+1 of pmResid.
  void PermuteComp(int16_t k, const kn::Matrix& T, const kn::Matrix& pmPred, const kn::Matrix& pmResid,
                   int32_t lNumDataSets);
  // Exchanges e(i) and e(i + m), m = gwNObs / 2, each with probability 1/2.
  void Shuffle2(kn::ColumnVector& e);
  // Copies of every cohort's design (n x 2), response, weights and SE.
  void SetTwoGroupMatrices(int32_t lNGroups, int16_t wNObs, const std::vector<kn::Matrix>& vX,
                           const std::vector<kn::Matrix>& vY, const std::vector<kn::ColumnVector>& vWgt,
                           const std::vector<kn::Matrix>& vSE);
  // Compares every listed pair in order and appends one comparison record
  // per pair to the output file. cvSelectedK(c + 1): cohort c's selected
  // number of trendknots; vbValid: the cohort validity flags. Returns false.
  bool TwoGroupComp(const KnString& sUnused, KnProgressInterface* pProgress, const kn::ColumnVector& cvSelectedK,
                    const KnVector<bool>& vbValid);

 private:
  // The placeholder model of a pair that is not compared: 2n graph rows
  // (x, y, -1e30, SE), first cohort then second.
  void AddBadComparison(knCalcData& data);

  knCalculator& c_;
  knCalculatorPairState& p_;  // c_.Pair()
};
