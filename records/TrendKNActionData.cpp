/*
 * Keeps the grouped observations of one fit and prints them as diagnostic text or as a data file.
 * Labels, x values and responses are held per group, while the covariance matrix runs over all
 * observations in one stack, so both writers walk the groups in array order and carry a running
 * row number into smV. Copying goes through the assignment operator; destruction and reset both go
 * through _delete_Pointer.
 */
#include "records/TrendKNActionData.h"

#include <cmath>
#include <fstream>

#include "core/KnCallpath.h"
#include "core/KnException.h"

TrendKNActionData::TrendKNActionData() { _initToDefault(); }

TrendKNActionData::TrendKNActionData(const TrendKNActionData& other) { *this = other; }

TrendKNActionData::~TrendKNActionData() { _release_AllocatedStorage(); }

TrendKNActionData& TrendKNActionData::operator=(const TrendKNActionData& other) {
  // The lambda names a reference as its return type; without that the type would be deduced as a
  // value, a copy of the record.
  return KnTraceStandardException([&]() -> TrendKNActionData& {
    if (this == &other) return *this;
    capstrGroupID = other.capstrGroupID;
    capcvX = other.capcvX;
    capcvY = other.capcvY;
    smV = other.smV;
    return *this;
  });
}

void TrendKNActionData::_initToDefault() {
  smV.CleanUp();
}

void TrendKNActionData::_delete_Pointer() {
  for (int32_t g = 0; g < capstrGroupID.Size.Dimension1; ++g) capstrGroupID[g].Clear();
  capstrGroupID._release_AllocatedStorage();
  capcvX._release_AllocatedStorage();
  capcvY._release_AllocatedStorage();
  smV.CleanUp();
}

void TrendKNActionData::_release_AllocatedStorage() { _delete_Pointer(); }

void TrendKNActionData::set_ALLData_Default() {
  _delete_Pointer();
  _initToDefault();
}

void TrendKNActionData::formOutPutString(KnString& out, int32_t logModel) const {
  KnTraceStandardException([&] {
    out = "\n -- Data Information: ";
    KnString detail(" --- Data detail: Group ID, X, Y, SE\n");
    KnString sizes("   -----Group sizes (Group ID, Group Index, Group Size)\n   ------- ");
    KnString ids, xs, ys, ses;
    const int32_t G = capstrGroupID.Size.Dimension1;
    int32_t k = 0;
    for (int32_t g = 1; g <= G; ++g) {
      const int32_t ng = capcvX[g - 1].Nrows();
      sizes << "(" << capstrGroupID[g - 1] << "," << g << "," << ng << ") ";
      for (int32_t i = 1; i <= ng; ++i) {
        // k is the 1-based row in smV and does not restart per group: with groups of 3 and 2
        // points, the second group's first point has k = 4.
        ++k;
        ids << capstrGroupID[g - 1] << ",";
        xs << capcvX[g - 1](i) << ",";
        const double y = capcvY[g - 1](i);
        ys << (logModel == 1 ? std::exp(y) : y) << ",";
        // The root of the diagonal variance, which stays on the model's scale even when y is
        // printed as exp(y).
        ses << std::sqrt(smV(k, k)) << ",";
      }
    }
    ids << "\n";
    xs << "\n";
    ys << "\n";
    ses << "\n";
    sizes << "\n";
    KnString title("   -----The total number of groups                                  ");
    title.Truncate(35);
    out << "\n --- Basic Info of data --- \n" << title << "   :   " << G << "\n" << sizes << detail << ids << xs
        << ys << ses << "\n";
  });
}

void TrendKNActionData::writeDataFile(KnString fileName) const {
  KnTraceStandardException([&] {
    std::ofstream file(fileName.GetCString(), std::ios::out | std::ios::trunc);
    if (!file) return;
    file << "Group ID, X, Y, SE" << std::endl;
    int32_t k = 0;
    for (int32_t g = 0; g < capstrGroupID.Size.Dimension1; ++g) {
      for (int32_t i = 1; i <= capcvX[g].Nrows(); ++i) {
        ++k;
        file << capstrGroupID[g].GetCString() << "," << capcvX[g](i) << "," << capcvY[g](i) << ","
             << std::sqrt(smV(k, k)) << std::endl;
      }
    }
  });
}
