/*
 * Holds the numbers of one hypothesis test as plain scalars and gives them copying, resetting and
 * a text form. Both constructors end in one of two member lists, the copy assignment or
 * _initToDefault, so a new member has to be added to both lists or it stays uninitialised after
 * one of them. The release chain ends in an empty _delete_Pointer, because no member owns memory.
 */
#include "records/PermutationResults.h"

#include <limits>

PermutationResults::PermutationResults() { _initToDefault(); }

PermutationResults::PermutationResults(const PermutationResults& other) { *this = other; }

PermutationResults::~PermutationResults() { _release_AllocatedStorage(); }

PermutationResults& PermutationResults::operator=(const PermutationResults& other) {
  lK0 = other.lK0;
  lK1 = other.lK1;
  lNumeratorDF = other.lNumeratorDF;
  lDenominatorDF = other.lDenominatorDF;
  lNumAllPerm = other.lNumAllPerm;
  dPValue = other.dPValue;
  dAlpha = other.dAlpha;
  dF = other.dF;
  dPFromDistrib = other.dPFromDistrib;
  lFinalSelectedModel = other.lFinalSelectedModel;
  bAcceptH0 = other.bAcceptH0;
  return *this;
}

PermutationResults& PermutationResults::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void PermutationResults::_initToDefault() {
  lK0 = -1;
  lK1 = -1;
  lNumeratorDF = -1;
  lDenominatorDF = -1;
  lNumAllPerm = 0;
  dPValue = -1.0;
  dAlpha = -1.0;
  // Minus infinity compares below every finite value, so an unset statistic cannot pass for a
  // computed one.
  dF = -std::numeric_limits<double>::infinity();
  dPFromDistrib = -std::numeric_limits<double>::infinity();
  lFinalSelectedModel = -1;
  bAcceptH0 = false;
}

void PermutationResults::_delete_Pointer() {}

void PermutationResults::_release_AllocatedStorage() { _delete_Pointer(); }

void PermutationResults::formOutPutString(KnString& out) const {
  out = "\n--- Results of Permutation Test for this TrendKnot Model ---";
  out << "\n   ----- lK0 = " << lK0 << ", lK1 =" << lK1 << ", lNumeratorDF =" << lNumeratorDF
      << ", lDenominatorDF =" << lDenominatorDF << ", lNumAllPerm =" << lNumAllPerm << ", dPValue =" << dPValue
      << ", dAlpha =" << dAlpha << ", dF =" << dF << ", dPFromDistrib =" << dPFromDistrib
      << ", lFinalSelectedModel =" << lFinalSelectedModel << "\n";
}
