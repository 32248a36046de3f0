/*
 * Handles copying and release for the output record of the comparability test, passing each
 * operation on to its three members. There are no plain values to default, so the copy constructor
 * can assign straight away to members that have already constructed themselves. A full release
 * empties all three, while the slimming call reaches just the stored fits.
 */
#include "engine/actions/MultipleGroupComparabilityTest_ModelOutput.h"

#include "engine/regmodel/EngineMemberGuard.h"

MultipleGroupComparabilityTest_ModelOutput::MultipleGroupComparabilityTest_ModelOutput() { _initToDefault(); }

MultipleGroupComparabilityTest_ModelOutput::MultipleGroupComparabilityTest_ModelOutput(
    const MultipleGroupComparabilityTest_ModelOutput& other) {
  *this = other;
}

MultipleGroupComparabilityTest_ModelOutput::~MultipleGroupComparabilityTest_ModelOutput() {
  _release_AllocatedStorage();
}

MultipleGroupComparabilityTest_ModelOutput& MultipleGroupComparabilityTest_ModelOutput::operator=(
    const MultipleGroupComparabilityTest_ModelOutput& other) {
  return RunEngineMember("MultipleGroupComparabilityTest_ModelOutput", "operator=",
                         [&]() -> MultipleGroupComparabilityTest_ModelOutput& {
                           // The guard keeps the members from being assigned from themselves.
                           if (this == &other) return *this;
                           cMultipleGroupKNResults = other.cMultipleGroupKNResults;
                           cComparabilityTestResults = other.cComparabilityTestResults;
                           cRandomZeroToOne = other.cRandomZeroToOne;
                           return *this;
                         });
}

void MultipleGroupComparabilityTest_ModelOutput::_initToDefault() {}

void MultipleGroupComparabilityTest_ModelOutput::_delete_Pointer() {
  cMultipleGroupKNResults._delete_Pointer();
  cComparabilityTestResults._delete_Pointer();
  cRandomZeroToOne._delete_Pointer();
}

void MultipleGroupComparabilityTest_ModelOutput::_release_AllocatedStorage() { _delete_Pointer(); }

void MultipleGroupComparabilityTest_ModelOutput::release_StorageDataInfo() {
  // The test result and the generator are left untouched, so both can still be read after
  // slimming.
  cMultipleGroupKNResults.release_StorageDataInfo();
}
