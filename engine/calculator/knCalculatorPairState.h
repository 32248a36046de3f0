#pragma once
// knCalculatorPairState: the state of the pairwise comparison of two cohorts
// on a calculator (knCalculatorTwoGroup): the cohorts of the comparison
// phase, the pair being compared, its work storage and the driver's hooks.
// The calculator owns it (knCalculator::Pair()); only the comparison and the
// calculator's set-up change it. Thread safety: as the calculator, one per
// task.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/KnMatrix.h"

class knCalcData;

struct knCalculatorPairState {
  int32_t glNComparisons = 0;
  int32_t glNGroups = 0;
  int32_t glCompPermState = 1;  // 1: PermuteComp shuffles by Shuffle, else Shuffle2
  int16_t gwGroupNObs = 0;      // observations of one cohort of the pair
  // The pair's stacked data and work storage (knCalculatorTwoGroup).
  std::unique_ptr<kn::ColumnVector> gpcvComp1;
  std::unique_ptr<kn::Matrix> gpmComp1;
  std::unique_ptr<kn::Matrix> gpmComp3;
  std::unique_ptr<kn::ColumnVector> gpcvComp2;
  std::unique_ptr<kn::Matrix> gpmComp2;
  std::unique_ptr<kn::Matrix> gpmComp4;
  kn::Matrix gmCompWork1;
  kn::Matrix gmCompWork2;
  // Every cohort's design, response, weights and SE, glNGroups each.
  std::vector<std::unique_ptr<kn::Matrix>> gppmGroupX;
  std::vector<std::unique_ptr<kn::Matrix>> gppmGroupY;
  std::vector<std::unique_ptr<kn::ColumnVector>> gppcvGroupWgt;
  std::vector<std::unique_ptr<kn::Matrix>> gppmGroupSE;
  // Hook of the comparison driver: the appending of a comparison record
  // (null: knCalcHandler::WriteComparisonCalcData).
  std::function<void(const knCalcData&)> gfnWriteComparison;
  // Hook of the comparison driver: called with a pair's group records
  // before its test (empirical-quantile intervals only).
  std::function<void(int32_t, int32_t, const knCalcData&, const knCalcData&)> gfnGroupFits;
  // Group records reused within one comparison phase (false: refit for
  // every pair).
  bool gbCacheGroupFits = true;
};
