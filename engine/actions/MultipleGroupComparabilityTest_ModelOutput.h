#pragma once
// MultipleGroupComparabilityTest_ModelOutput: the output of the
// multiple-group comparability test: the multiple-group fits (k+, the
// per-slot fits and their SSEs at k+), the test result, and the generator
// state after the test.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time.

#include "engine/actions/ComparabilityTestResults.h"
#include "engine/actions/MultipleGroupKNResults.h"
#include "stats/RandomZeroToOne.h"

class MultipleGroupComparabilityTest_ModelOutput {
 public:
  MultipleGroupComparabilityTest_ModelOutput();
  MultipleGroupComparabilityTest_ModelOutput(const MultipleGroupComparabilityTest_ModelOutput& other);
  ~MultipleGroupComparabilityTest_ModelOutput();
  MultipleGroupComparabilityTest_ModelOutput& operator=(const MultipleGroupComparabilityTest_ModelOutput& other);

  // Nothing: the members set their defaults in their own constructors.
  void _initToDefault();
  // Releases the three members.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Slims the stored fits (MultipleGroupKNResults::release_StorageDataInfo).
  void release_StorageDataInfo();

  MultipleGroupKNResults cMultipleGroupKNResults;
  ComparabilityTestResults cComparabilityTestResults;
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // state after the test
};
