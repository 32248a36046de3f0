#pragma once
// MultipleKTrendKNResults: the fits of one data set for every number of
// trendknots from lKNMin up, for the combined data and for each group, with
// the permutation tests and the chosen numbers of trendknots. It belongs to
// the engine's stand-alone fitting driver; nothing on a run's road fills it.
//
// Indexing: fits at k - lKNMin; groups from 0.
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member by value. Thread safety: one thread at a time;
// concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "records/PermutationResults.h"

class MultipleKTrendKNResults {
 public:
  MultipleKTrendKNResults();
  MultipleKTrendKNResults(const MultipleKTrendKNResults& other);
  ~MultipleKTrendKNResults();
  MultipleKTrendKNResults& operator=(const MultipleKTrendKNResults& other);
  // The reset (the value is ignored).
  MultipleKTrendKNResults& operator=(int);

  // lKNMin 0, lKHat and lBestFit -1, strMethod "NA"; the arrays stay.
  void _initToDefault();
  // Frees every array (inner arrays included) and empties strMethod; the
  // longs keep their values.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // _delete_Pointer, then _initToDefault.
  MultipleKTrendKNResults& reset();

  // findDist of this set's best fit (element lBestFit - lKNMin) to the other
  // set's fit of the same element, at this set's x values.
  double findDist(MultipleKTrendKNResults& other);
  // Diagnostic text into out (replaced); logFlag 1 for log-linear models.
  void formOutPutString(KnString& out, int32_t logFlag);

  int32_t lKNMin;                                           // smallest number of trendknots fitted
  OneDimensionArray<BasicTrendKNResults> capResults;        // combined data, index k - lKNMin
  OneDimensionArray<OneDimensionArray<BasicTrendKNResults> > capcapGroupResults;  // per group, index k - lKNMin
  int32_t lKHat;                                            // estimated number of trendknots, combined data
  int32_t lBestFit;                                         // trendknots of the best fit, combined data
  OneDimensionArray<int32_t> calBestFitGroups;              // per group, trendknots of its best fit
  OneDimensionArray<PermutationResults> capPermResults;     // tests of the combined data
  OneDimensionArray<OneDimensionArray<PermutationResults> > capcapPermResultsGroups;  // per group, its tests
  KnString strMethod;                                       // how the best number was determined
  OneDimensionArray<OneDimensionArray<KnString> > capcastrResultLines;  // text cells; copied and released only
};
