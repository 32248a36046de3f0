/*
 * Keeps the outcome of one test as a plain record whose two constructors both start from the
 * defaults; the copy constructor then leaves the rest to assignment. Releasing storage reaches
 * only the generator member, so the numbers stay readable afterwards.
 */
#include "engine/actions/ComparabilityTestResults.h"

#include <limits>

#include "engine/regmodel/EngineMemberGuard.h"

ComparabilityTestResults::ComparabilityTestResults() { _initToDefault(); }

ComparabilityTestResults::ComparabilityTestResults(const ComparabilityTestResults& other) {
  _initToDefault();
  *this = other;
}

ComparabilityTestResults::~ComparabilityTestResults() { _release_AllocatedStorage(); }

ComparabilityTestResults& ComparabilityTestResults::operator=(const ComparabilityTestResults& other) {
  return RunEngineMember("ComparabilityTestResults", "operator=", [&]() -> ComparabilityTestResults& {
    // Self-assignment returns before the generator state would be copied onto itself.
    if (this == &other) return *this;
    lK = other.lK;
    lNumeratorDF = other.lNumeratorDF;
    lDenominatorDF = other.lDenominatorDF;
    lNumAllPerm = other.lNumAllPerm;
    dPValue = other.dPValue;
    dAlpha = other.dAlpha;
    dF = other.dF;
    dPFromDistrib = other.dPFromDistrib;
    bRejected = other.bRejected;
    bComputable = other.bComputable;
    cRandomZeroToOne = other.cRandomZeroToOne;
    return *this;
  });
}

void ComparabilityTestResults::_initToDefault() {
  // Counts, levels and p-values cannot be negative, so -1 marks a field that was not filled;
  // -infinity does the same for the two values of the F test.
  lK = -1;
  lNumeratorDF = -1;
  lDenominatorDF = -1;
  lNumAllPerm = 0;
  dPValue = -1.0;
  dAlpha = -1.0;
  dF = -std::numeric_limits<double>::infinity();
  dPFromDistrib = -std::numeric_limits<double>::infinity();
  bRejected = true;
  bComputable = false;
}

void ComparabilityTestResults::_delete_Pointer() { cRandomZeroToOne._delete_Pointer(); }

void ComparabilityTestResults::_release_AllocatedStorage() { _delete_Pointer(); }

// The text leaves bComputable out, so a record without a computed statistic shows itself through
// its default values, such as a dF of -infinity.
void ComparabilityTestResults::formOutPutString(KnString& s) const {
  s = "\n--- Results of Comparability Test ---";
  s << "\n   ----- lK = " << lK << ", lNumeratorDF =" << lNumeratorDF << ", lDenominatorDF =" << lDenominatorDF
    << ", lNumAllPerm =" << lNumAllPerm << ", dPValue =" << dPValue << ", dAlpha =" << dAlpha << ", dF =" << dF
    << ", dPFromDistrib =" << dPFromDistrib << ", bRejected =" << bRejected << "\n";
}
