#pragma once
// NumOfObs: one group of cohorts that share a number of observations, as the
// input scans of the session build them: the number of observations, how
// many cohorts have it, their 0-based cohort indexes in input order, and the
// estimated maximum number of trendknots for that size. Not stored in any
// file.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnVector.h"

class NumOfObs {
 public:
  NumOfObs() = default;
  NumOfObs(const NumOfObs& other) = default;
  NumOfObs& operator=(const NumOfObs& other) = default;
  virtual ~NumOfObs() = default;

  int32_t numObs = -1;                  // the number of observations N
  int32_t numCohorts = -1;              // how many cohorts have N observations
  KnVector<int32_t> cohortIndexes;      // their 0-based indexes, in input order
  int32_t estimatedMaxKNs = -1;         // GetEstimatedMaxKNs(N, false)
};
