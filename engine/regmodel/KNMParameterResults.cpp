/*
 * Manages the life of the results record and renders it as text. The copy constructor relies on
 * the copy assignment, and the destructor on the freeing routine. _initToDefault and
 * _delete_Pointer each cover only part of the members, so a full reset needs both. The text dump
 * takes its row ranges from lKNNum, not from the tables, so that count must agree with the tables.
 */
#include "engine/regmodel/KNMParameterResults.h"

#include "core/KnCallpath.h"

KNMParameterResults::KNMParameterResults() { _initToDefault(); }

// The scalars hold no value until the assignment sets them, so a scalar missing from its list
// would stay unset in the new copy.
KNMParameterResults::KNMParameterResults(const KNMParameterResults& other) { *this = other; }

KNMParameterResults::~KNMParameterResults() { _release_AllocatedStorage(); }

KNMParameterResults& KNMParameterResults::operator=(int) {
  // Freeing comes first because _initToDefault does not touch the two matrix arrays; on its own it
  // would leave old tables beside zeroed counts.
  _delete_Pointer();
  _initToDefault();
  return *this;
}

KNMParameterResults& KNMParameterResults::operator=(const KNMParameterResults& other) {
  return KnTraceStandardException([&]() -> KNMParameterResults& {
    if (this == &other) return *this;
    lKNNum = other.lKNNum;
    lNumGroups = other.lNumGroups;
    lMBETA = other.lMBETA;
    dDegreeFreedom = other.dDegreeFreedom;
    capmGeneralPara = other.capmGeneralPara;
    mCovariance = other.mCovariance;
    capmStandardPara = other.capmStandardPara;
    cvGeneralPara = other.cvGeneralPara;
    cvStandardPara = other.cvStandardPara;
    return *this;
  });
}

void KNMParameterResults::_initToDefault() {
  lKNNum = 0;
  lNumGroups = 0;
  lMBETA = 0;
  dDegreeFreedom = 0.0;
  mCovariance.CleanUp();
  cvGeneralPara.CleanUp();
  cvStandardPara.CleanUp();
}

void KNMParameterResults::_delete_Pointer() {
  KnTraceStandardException([&] {
    capmGeneralPara._release_AllocatedStorage();
    capmStandardPara._release_AllocatedStorage();
    mCovariance.CleanUp();
    cvGeneralPara.CleanUp();
    cvStandardPara.CleanUp();
  });
}

void KNMParameterResults::_release_AllocatedStorage() { _delete_Pointer(); }

namespace {

// "<estimate>; SE=<se>; t-stat=<t>; P-value=<p>\n" of one table row.
void appendRow(KnString& out, const kn::Matrix& m, int32_t row) {
  out << m(row, 1) << "; SE=" << m(row, 2) << "; t-stat=" << m(row, 3) << "; P-value=" << m(row, 4) << "\n";
}

}  // namespace

void KNMParameterResults::formOutPutString(KnString& out) const {
  KnTraceStandardException([&] {
    const int32_t K = lKNNum;
    out = "\n";
    out << "Basic numbers : --- " << "\n";
    out << "--- Number of KNs     : --- " << K << "\n";
    out << "--- Number of groups  : --- " << lNumGroups << "\n";
    out << "--- lMBETA            : --- " << lMBETA << "\n";
    out << "--- Degree of freedom : --- " << dDegreeFreedom << "\n";
    out << "Results for general change point parameterization : --- " << "\n";
    for (int32_t g = 1; g <= capmGeneralPara.Size.Dimension1; ++g) {
      // The arrays count from 0 and the matrices from 1, hence g - 1 here but plain row numbers
      // below.
      const kn::Matrix& m = capmGeneralPara[g - 1];
      out << " --- Group " << g << " : -- \n";
      for (int32_t j = 1; j <= K + 1; ++j) {
        out << " ------ beta_{0," << j << "}=";
        // With K = 2 the last segment, j = 3, reads rows 5 and 6, the end of a table of 2(K + 1) =
        // 6 rows; K = 0 still prints one segment.
        appendRow(out, m, 2 * j - 1);
        out << " ------ beta_{1," << j << "}=";
        appendRow(out, m, 2 * j);
      }
    }
    out << "Results for standard parameterization : --- " << "\n";
    for (int32_t g = 1; g <= capmStandardPara.Size.Dimension1; ++g) {
      const kn::Matrix& m = capmStandardPara[g - 1];
      out << " --- Group " << g << " : -- \n";
      out << " ------ barBeta_{" << g << ",0}=";
      appendRow(out, m, 1);
      out << " ------ barBeta_{1}=";
      appendRow(out, m, 2);
      for (int32_t k = 1; k <= K; ++k) {
        out << " ------ delta_{" << k << "}=";
        // Rows 1 and 2 are taken by the intercept and slope, so K = 2 reads rows 3 and 4, and K =
        // 0 prints no change.
        appendRow(out, m, k + 2);
      }
    }
    out << "\n";
  });
}
