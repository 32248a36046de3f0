/*
 * Copies kn:: matrices and vectors into and out of a results table, and passes named values on to
 * the dump's row writers. No function keeps state between calls.
 */
#include "engine/calculator/knCalculatorInterop.h"

#include "results/knTable.h"

// The results records hold kn:: matrices: every copy is a plain assignment.
namespace knCalculatorInterop {

void SetGraphMatrix(knTable& table, const kn::Matrix& g) { table.SetGraphMatrix(g); }

void SetCovariance(knTable& table, const kn::Matrix& v) {
  table.SetCovarMatrix(v);
  // Written through the table's own reference. Both matrices must be set together, or the
  // intervals would work from a different covariance than the table holds.
  table.GetIntervalCovariance() = v;
}

void SetPredictedAndResiduals(knTable& table, const kn::ColumnVector& pred, const kn::ColumnVector& resid) {
  // Slot 0 takes the fitted values and slot 1 the residuals, each replaced whole by an array of
  // length one.
  OneDimensionArray<kn::ColumnVector> a(1), b(1);
  a[0] = pred;
  b[0] = resid;
  table.GetContextArray(0) = a;
  table.GetContextArray(1) = b;
}

kn::Matrix GetGraphMatrix(const knTable& table) { return table.GetGraphMatrix(); }

kn::Matrix GetCovariance(const knTable& table) { return table.GetCovarMatrix(); }

kn::ColumnVector GetContextVector(const knTable& table, int iIndex) {
  const OneDimensionArray<kn::ColumnVector>& a = table.GetContextArray(iIndex);
  // Reads the first piece only, so the slot must already have been filled.
  return a[0];
}

void DumpColumnVector(KnDump& dump, const char* name, const kn::ColumnVector& v) {
  UnitTest_AddLine_ColumnVector(dump, KnString(name), v);
}

void DumpRowVector(KnDump& dump, const char* name, const kn::RowVector& v) {
  UnitTest_AddLine_RowVector(dump, KnString(name), v);
}

void DumpMatrix(KnDump& dump, const char* name, const kn::Matrix& m) {
  UnitTest_AddLine_Matrix(dump, KnString(name), m);
}

}  // namespace knCalculatorInterop
