#pragma once
// The calculator's side of the results records and the results dump, which
// still keep their matrices in the older matrix library: every copy between
// the calculator's kn:: matrices and those records goes through here.
//
// Thread safety: each call holds the matrix-library guard while it copies,
// so calculators on different threads may call these at once.

#include "core/KnMatrix.h"
#include "core/knResultsDump.h"

class knTable;

namespace knCalculatorInterop {

// The table's graph matrix becomes g (resized to its size).
void SetGraphMatrix(knTable& table, const kn::Matrix& g);
// The table's covariance matrix and its working copy for the APC and AAPC
// intervals both become v.
void SetCovariance(knTable& table, const kn::Matrix& v);
// The table's predicted-value and residual arrays: one piece each.
void SetPredictedAndResiduals(knTable& table, const kn::ColumnVector& pred, const kn::ColumnVector& resid);
// The table's graph matrix as a kn::Matrix.
kn::Matrix GetGraphMatrix(const knTable& table);
kn::Matrix GetCovariance(const knTable& table);
kn::ColumnVector GetContextVector(const knTable& table, int iIndex);

// Dump rows of kn:: values.
void DumpColumnVector(KnDump& dump, const char* name, const kn::ColumnVector& v);
void DumpRowVector(KnDump& dump, const char* name, const kn::RowVector& v);
void DumpMatrix(KnDump& dump, const char* name, const kn::Matrix& m);

}  // namespace knCalculatorInterop
