#include "engine/actions/OneGroupKNModel.h"

#include <string>

#include "core/KnException.h"
#include "engine/regmodel/EngineMemberGuard.h"

namespace {
constexpr const char* kClass = "OneGroupKNModel";
}

OneGroupKNModel::OneGroupKNModel() { _initToDefault(); }

OneGroupKNModel::OneGroupKNModel(const OneGroupKNModel& other) {
  _initToDefault();
  *this = other;
}

OneGroupKNModel::~OneGroupKNModel() { _release_AllocatedStorage(); }

OneGroupKNModel& OneGroupKNModel::operator=(const OneGroupKNModel& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> OneGroupKNModel& {
    if (this == &other) return *this;
    actionData = other.actionData;
    actionOptions = other.actionOptions;
    capMultipleKResults = other.capMultipleKResults;
    tdaParamResults = other.tdaParamResults;
    lSimulationID = other.lSimulationID;
    return *this;
  });
}

OneGroupKNModel& OneGroupKNModel::operator=(int) {
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void OneGroupKNModel::_initToDefault() { lSimulationID = -1; }

void OneGroupKNModel::_delete_Pointer() {
  actionData.set_ALLData_Default();
  actionOptions._delete_Pointer();
  actionOptions._initToDefault();
  capMultipleKResults._release_AllocatedStorage();
  tdaParamResults._release_AllocatedStorage();
}

void OneGroupKNModel::_release_AllocatedStorage() { _delete_Pointer(); }

void OneGroupKNModel::formOutPutString(KnString& out, int32_t logFlag) {
  RunEngineMember(kClass, "formOutPutString", [&] {
    const int32_t kmin = actionOptions.lMinNumKN, kmax = actionOptions.lMaxNumKN;
    const int32_t groups = actionData.capcvX.Size.Dimension1;
    KnString part;
    out = "\n--- Results of One Group TrendKnot Model with multiple k (from ";
    out << kmin << " to " << kmax << ") ---";
    out << " Simulation ID =" << lSimulationID;
    std::string label = "   -----The total number of groups";
    label.append(55 - label.size(), ' ');
    out << "\n" << label.c_str() << "   :   " << groups;
    out << "\n ";
    for (int32_t g = 0; g < groups; ++g) {
      out << "\n   -------- for group ID=";
      if (g < actionData.capstrGroupID.Size.Dimension1) out << actionData.capstrGroupID[g];
      capMultipleKResults[g].formOutPutString(part, logFlag);
      out << part << "\n\n";
      for (int32_t k = kmin; k <= kmax; ++k) {
        out << "\n   -------------- NumKN = " << k << " --- ";
        // The table checks only its row; the column is checked here.
        if (k - kmin >= tdaParamResults.Size.Dimension2)
          KnException::Generatef("No parameter results for group %d with %d trendknots.",
                                 "OneGroupKNModel::formOutPutString()", static_cast<int>(g), static_cast<int>(k));
        tdaParamResults[g][k - kmin].formOutPutString(part);
        out << part << "\n\n";
      }
    }
    out << "   -----Data info. -------";
    actionData.formOutPutString(part, logFlag);
    out << part << "\n";
  });
}
