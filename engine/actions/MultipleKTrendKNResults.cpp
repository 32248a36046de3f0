#include "engine/actions/MultipleKTrendKNResults.h"

#include <string>

#include "engine/regmodel/EngineMemberGuard.h"

namespace {
constexpr const char* kClass = "MultipleKTrendKNResults";

// "\n" label (55 characters) "   :   " value
template <class T>
void Labelled(KnString& out, const char* label, T value) {
  std::string s = label;
  if (s.size() < 55) s.append(55 - s.size(), ' ');
  out << "\n" << s.substr(0, 55).c_str() << "   :   " << value;
}
}  // namespace

MultipleKTrendKNResults::MultipleKTrendKNResults() { _initToDefault(); }

MultipleKTrendKNResults::MultipleKTrendKNResults(const MultipleKTrendKNResults& other) {
  _initToDefault();
  *this = other;
}

MultipleKTrendKNResults::~MultipleKTrendKNResults() { _release_AllocatedStorage(); }

MultipleKTrendKNResults& MultipleKTrendKNResults::operator=(const MultipleKTrendKNResults& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> MultipleKTrendKNResults& {
    if (this == &other) return *this;
    lKNMin = other.lKNMin;
    capResults = other.capResults;
    capcapGroupResults = other.capcapGroupResults;
    lKHat = other.lKHat;
    lBestFit = other.lBestFit;
    calBestFitGroups = other.calBestFitGroups;
    capPermResults = other.capPermResults;
    capcapPermResultsGroups = other.capcapPermResultsGroups;
    strMethod = other.strMethod;
    capcastrResultLines = other.capcastrResultLines;
    return *this;
  });
}

MultipleKTrendKNResults& MultipleKTrendKNResults::operator=(int) { return reset(); }

void MultipleKTrendKNResults::_initToDefault() {
  lKNMin = 0;
  lKHat = -1;
  lBestFit = -1;
  strMethod = "NA";
}

void MultipleKTrendKNResults::_delete_Pointer() {
  capResults._release_AllocatedStorage();
  capcapGroupResults._release_AllocatedStorage();
  calBestFitGroups._release_AllocatedStorage();
  capPermResults._release_AllocatedStorage();
  capcapPermResultsGroups._release_AllocatedStorage();
  capcastrResultLines._release_AllocatedStorage();
  strMethod = "";
}

void MultipleKTrendKNResults::_release_AllocatedStorage() { _delete_Pointer(); }

MultipleKTrendKNResults& MultipleKTrendKNResults::reset() {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

double MultipleKTrendKNResults::findDist(MultipleKTrendKNResults& other) {
  return RunEngineMember(kClass, "findDist", [&] {
    const int32_t i = lBestFit - lKNMin;
    return capResults[i].findDist(other.capResults[i]);
  });
}

void MultipleKTrendKNResults::formOutPutString(KnString& out, int32_t logFlag) {
  RunEngineMember(kClass, "formOutPutString", [&] {
    KnString part;
    out = "\n--- Results of TrendKnot Model with multiple k (from k_mix to k_max) ---";
    out << "(" << lKNMin << "," << lKNMin - 1 + capResults.Size.Dimension1 << ")";
    Labelled(out, "   -----The method of determining best number of KN", strMethod);
    Labelled(out, "   -----The k hat of the combined group", lKHat);
    Labelled(out, "   -----The best fit number for the combined group", lBestFit);
    Labelled(out, "   -----The total number of groups", calBestFitGroups.Size.Dimension1);

    out << "\n   -----Results for the combined group --- \n   -------- : ";
    for (int32_t i = 0; i < capResults.Size.Dimension1; ++i) {
      out << "\n   -------- for k=" << capResults[i].lKNNum;
      capResults[i].formOutPutString(part, logFlag);
      out << part;
      capResults[i].paramResults.formOutPutString(part);
      out << part;
    }
    out << "\n   -----Results for the permutation test of the combined group --- \n   -------- : ";
    for (int32_t j = 0; j < capPermResults.Size.Dimension1; ++j) {
      out << "\n   -------- for hypothesis count =" << j;
      capPermResults[j].formOutPutString(part);
      out << part;
    }
    out << "\n   -----Results for the individual groups --- \n   -------- : ";
    for (int32_t g = 0; g < calBestFitGroups.Size.Dimension1; ++g) {
      out << "\n   -------- The best fit number for this group (count " << g << ") is :" << calBestFitGroups[g];
      if (g < capcapGroupResults.Size.Dimension1) {
        OneDimensionArray<BasicTrendKNResults>& fits = capcapGroupResults[g];
        for (int32_t i = 0; i < fits.Size.Dimension1; ++i) {
          out << "\n   -------- for k=" << fits[i].lKNNum;
          fits[i].formOutPutString(part, logFlag);
          out << part;
          fits[i].paramResults.formOutPutString(part);
          out << part;
        }
      }
      out << "\n   ------------ The permutation result for this group (count " << g << ")  :";
      if (g < capcapPermResultsGroups.Size.Dimension1) {
        OneDimensionArray<PermutationResults>& tests = capcapPermResultsGroups[g];
        for (int32_t j = 0; j < tests.Size.Dimension1; ++j) {
          out << "\n   --------------- for hypothesis count =" << j;
          tests[j].formOutPutString(part);
          out << part;
        }
      }
    }
    out << "\n";
  });
}
