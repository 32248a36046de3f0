#pragma once
// TrendKNActionData: the data of one fit: the label of each data group, the
// x values and responses of each group (responses on the model's scale: the
// log scale for log-linear models) and the variance-covariance matrix of all
// observations stacked group after group in array order.
//
// Invariants that its builders establish and its users rely on: the three
// arrays have the same size, capcvX[g] and capcvY[g] have the same length,
// and smV has as many rows as there are observations in all groups.
//
// Record protocol: the default constructor builds empty members and calls
// _initToDefault; copies are deep; the destructor releases everything.
// Ownership: owns every member. Thread safety: one thread at a time; const
// use from several threads is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/OneDimensionArray.h"

class TrendKNActionData {
 public:
  TrendKNActionData();
  TrendKNActionData(const TrendKNActionData& other);
  ~TrendKNActionData();
  TrendKNActionData& operator=(const TrendKNActionData& other);

  // Frees smV and leaves it empty; the arrays are left as they are.
  void _initToDefault();
  // Empties the labels and frees the three arrays and smV.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // _delete_Pointer, then _initToDefault: no groups and an empty smV.
  void set_ALLData_Default();

  // Diagnostic text of the record into out (its old content is replaced).
  // With logModel == 1 the responses are printed as exp(y).
  void formOutPutString(KnString& out, int32_t logModel) const;
  // Writes the data as comma-separated text: the line "Group ID, X, Y, SE",
  // then one line per observation (label, x, y as stored, sqrt of smV(k,k)).
  // A file that cannot be opened is left alone without an error.
  void writeDataFile(KnString fileName) const;

  OneDimensionArray<KnString> capstrGroupID;      // label of each group
  OneDimensionArray<kn::ColumnVector> capcvX;  // x values per group
  OneDimensionArray<kn::ColumnVector> capcvY;  // responses per group (model scale)
  kn::SymmetricMatrix smV;                     // covariance of all observations, stacked
};
