#pragma once
// ComparabilityTestResults: the outcome of one comparability test: the
// number of trendknots k+ it was run with, the degrees of freedom and the
// observed F statistic, the number of data sets of its permutation
// distribution (the observed one included), its two p-values, its level and
// its decision, and the generator state the test left behind.
//
// bComputable is false when no statistic could be formed (too few data sets,
// degrees of freedom <= 0, or separate fits of the observed data that are
// exact); the statistic and p-values then keep their defaults and bRejected
// stays true, so no groups are merged on a test that did not run.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns its generator state. Thread safety: one thread at a time.

#include <cstdint>

#include "core/KnString.h"
#include "stats/RandomZeroToOne.h"

class ComparabilityTestResults {
 public:
  ComparabilityTestResults();
  ComparabilityTestResults(const ComparabilityTestResults& other);
  ~ComparabilityTestResults();
  // The scalars and the generator state; returns the object.
  ComparabilityTestResults& operator=(const ComparabilityTestResults& other);

  // The defaults below; the generator is not touched.
  void _initToDefault();
  // Frees the generator's state; the scalars keep their values.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // Replaces s by "\n--- Results of Comparability Test ---" and one line of
  // the numbers.
  void formOutPutString(KnString& s) const;

  int32_t lK;              // k+, trendknots of the compared models (-1)
  int32_t lNumeratorDF;    // numerator df of F (-1)
  int32_t lDenominatorDF;  // denominator df of F (-1)
  int32_t lNumAllPerm;     // data sets of the permutation distribution (0)
  double dPValue;          // permutation p-value, fraction (-1.0)
  double dAlpha;           // level of the test, fraction (-1.0)
  double dF;               // observed F (-infinity)
  double dPFromDistrib;    // p-value of dF from the F distribution (-infinity)
  bool bRejected;          // one model for all groups is rejected (true)
  bool bComputable;        // the statistic and p-values were formed (false)
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // state after the permutations
};
