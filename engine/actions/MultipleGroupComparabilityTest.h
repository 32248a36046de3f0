#pragma once
// MultipleGroupComparabilityTest: whether q groups can share one segmented
// trend model. Step 1 finds k+, the largest number of trendknots that the
// best-model fits of the combined group and of every group select
// (MultipleGroupKNResults). Step 2 tests, with k+ trendknots, one model for
// all groups against one model per group:
//   F_j = ((S0_j - D_j) / df1) / (D_j / df2),  D_j = S1_j + ... + Sq_j,
// S_s the SSE of slot s; j = 1 the observed data, j > 1 data sets permuted
// under the hypothesis (the combined fit's whitened residuals shuffled
// within each group, ordered by x). p = #{F_j >= F_1} / N_P, rejected when
// p <= alpha. The permutations start from seed 7160 on every test, whatever
// the earlier fits drew, so a test gives the same p-value on every run.
//
// The test is not computable (result bComputable false, bRejected true)
// with fewer than 2 data sets, with df1 <= 0 or df2 <= 0, or when the
// separate fits of the observed data are exact (D_1 = 0).
//
// The fits of the permuted data run with this thread's bKeepXUnshifted set
// to bTestOnPermutationOperation; the previous value is restored afterwards,
// also when a fit fails.
//
// Record protocol of the model records; assignment copies nothing (a copied
// test object starts empty). Thread safety: one object per test and thread.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/ComparabilityTestResults.h"
#include "engine/actions/MultipleGroupComparabilityTest_ModelInfo.h"
#include "engine/actions/MultipleGroupComparabilityTest_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"

class knBackgroundProgressTrackerWithBar;

class MultipleGroupComparabilityTest {
 public:
  MultipleGroupComparabilityTest();
  MultipleGroupComparabilityTest(const MultipleGroupComparabilityTest& other);
  ~MultipleGroupComparabilityTest();
  // Copies nothing and returns the object.
  MultipleGroupComparabilityTest& operator=(const MultipleGroupComparabilityTest& other);

  // bTestOnPermutationOperation = false.
  void _initToDefault();
  void _delete_Pointer();
  void _release_AllocatedStorage();

  // The whole test into out. out.cMultipleGroupKNResults may hold fits of
  // the slots already (the cache rule of find_CommonNKN_MultipleGroupKNResults:
  // only fits of the same groups and settings). *plNumFits grows by the
  // best-model fits performed. pProgress must not be null: on a cancel its
  // process text becomes "Job Cancelled." and the test result keeps its
  // defaults (lK -1, bRejected true). The fourth argument is not used.
  void fit_MultipleGroupComparabilityTest(MultipleGroupComparabilityTest_ModelOutput& out,
                                          const MultipleGroupComparabilityTest_ModelInfo& info, int32_t* plNumFits,
                                          void* pUnused, knBackgroundProgressTrackerWithBar* pProgress);
  // The test of one model for all groups (step 2 above) with k+
  // trendknots, given the combined fit's predicted values and
  // errors (groups stacked) and the observed SSE of every slot (element 1 the
  // combined slot). pProgress is not consulted.
  void do_HypoOnSameModel(ComparabilityTestResults& result, const BestKNRegModel_ModelInfo& mi, int32_t lKPlus,
                          const OneDimensionArray<kn::Matrix>& capmW, const OneDimensionArray<kn::Matrix>& capmV,
                          const OneDimensionArray<kn::Matrix>& capmSqrtW, const OneDimensionArray<kn::Matrix>& capmSqrtV,
                          const kn::ColumnVector& cvPredicted, const kn::ColumnVector& cvErrors,
                          const kn::ColumnVector& cvObservedSSE, knBackgroundProgressTrackerWithBar* pProgress);
  // Per slot N_P responses: the slot's observed y, then the slot's rows of
  // every permuted data set.
  void prepare_capcapcvPermutedY(OneDimensionArray<OneDimensionArray<kn::ColumnVector> >& out,
                                 const OneDimensionArray<kn::ColumnVector>& permuted,
                                 const BestKNRegModel_ModelInfo& mi, int32_t lNumPerm);

  kn::Matrix mSSE;  // (q + 1) x N_P SSEs: row s + 1 slot s, column 1 observed, j + 1 data set j
  OneDimensionArray<OneDimensionArray<kn::ColumnVector> > capcapcvPermutedY;  // per slot, N_P responses
  kn::ColumnVector cvSqrtWErrors;     // SqrtW of the combined slot times the combined fit's errors
  kn::ColumnVector cvPreditY;         // the combined fit's predicted values with k+ trendknots
  bool bTestOnPermutationOperation;   // bKeepXUnshifted during the fits of the permuted data
};
