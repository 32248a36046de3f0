#pragma once
// PermutationResults: the outcome of one permutation test of K0 against K1
// trendknots. The permutation procedure of the model-selection fit fills one
// per test; the best model's output and the cohort results keep arrays of
// them. The -1 and minus-infinity defaults mark a test that has not run.
//
// Record protocol of the model records (see core/OneDimensionArray.h);
// scalars only, so _delete_Pointer frees nothing.
// Thread safety: a plain value; one thread writes a record at a time.

#include <cstdint>

#include "core/KnString.h"

class PermutationResults {
 public:
  PermutationResults();
  PermutationResults(const PermutationResults& other);
  ~PermutationResults();
  PermutationResults& operator=(const PermutationResults& other);
  // Ignores its argument and resets every member to its default (the owned
  // arrays assign 0 to each new element).
  PermutationResults& operator=(int);

  void _initToDefault();
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // One line of the test's numbers into out (its old content is replaced);
  // bAcceptH0 is not printed.
  void formOutPutString(KnString& out) const;

  int32_t lK0;                  // trendknots under the null hypothesis
  int32_t lK1;                  // trendknots under the alternative
  int32_t lNumeratorDF;         // numerator df of the F-type statistic
  int32_t lDenominatorDF;       // denominator df
  int32_t lNumAllPerm;          // permutations of the test
  double dPValue;               // permutation p-value
  double dAlpha;                // level the test was run at
  double dF;                    // observed F-type statistic
  double dPFromDistrib;         // p-value of dF from the F distribution
  int32_t lFinalSelectedModel;  // lK0 when H0 is retained, else lK1
  bool bAcceptH0;               // dPValue > dAlpha
};
