#include "engine/calculator/knCalculatorInterop.h"

#include "core/KnNewmat.h"
#include "results/knTable.h"

namespace knCalculatorInterop {

namespace {

NEWMAT::Matrix ToNewmat(const kn::Matrix& m) {
  NEWMAT::Matrix out(m.Nrows(), m.Ncols());
  for (int32_t r = 0; r < m.Nrows(); ++r)
    for (int32_t c = 0; c < m.Ncols(); ++c) out.element(r, c) = m.eigen()(r, c);
  return out;
}

kn::Matrix FromNewmat(const NEWMAT::Matrix& m) {
  kn::Matrix out(m.Nrows(), m.Ncols());
  for (int32_t r = 0; r < m.Nrows(); ++r)
    for (int32_t c = 0; c < m.Ncols(); ++c) out.eigen()(r, c) = m.element(r, c);
  return out;
}

NEWMAT::ColumnVector ToNewmatColumn(const kn::Matrix& v) {
  NEWMAT::ColumnVector out(v.Nrows());
  for (int32_t r = 0; r < v.Nrows(); ++r) out.element(r) = v.eigen()(r, 0);
  return out;
}

}  // namespace

void SetGraphMatrix(knTable& table, const kn::Matrix& g) {
  KnRunMatrixCode("knCalculator::SetGraphMatrix()", [&] { table.SetGraphMatrix(ToNewmat(g)); });
}

void SetCovariance(knTable& table, const kn::Matrix& v) {
  KnRunMatrixCode("knCalculator::SetCovariance()", [&] {
    const NEWMAT::Matrix m = ToNewmat(v);
    table.SetCovarMatrix(m);
    NEWMAT::Matrix& work = table.GetIntervalCovariance();
    work.ReSize(m.Nrows(), m.Ncols());
    if (m.Nrows() > 0 && m.Ncols() > 0) work = m;
  });
}

void SetPredictedAndResiduals(knTable& table, const kn::ColumnVector& pred, const kn::ColumnVector& resid) {
  KnRunMatrixCode("knCalculator::SetPredictedAndResiduals()", [&] {
    OneDimensionArray<NEWMAT::ColumnVector> a(1), b(1);
    a[0] = ToNewmatColumn(pred);
    b[0] = ToNewmatColumn(resid);
    table.GetContextArray(0) = a;
    table.GetContextArray(1) = b;
  });
}

kn::Matrix GetGraphMatrix(const knTable& table) {
  return KnRunMatrixCode("knCalculator::GetGraphMatrix()", [&] { return FromNewmat(table.GetGraphMatrix()); });
}

kn::Matrix GetCovariance(const knTable& table) {
  return KnRunMatrixCode("knCalculator::GetCovariance()", [&] { return FromNewmat(table.GetCovarMatrix()); });
}

kn::ColumnVector GetContextVector(const knTable& table, int iIndex) {
  return KnRunMatrixCode("knCalculator::GetContextVector()", [&] {
    const OneDimensionArray<NEWMAT::ColumnVector>& a = table.GetContextArray(iIndex);
    return kn::ColumnVector(FromNewmat(a[0]));
  });
}

void DumpColumnVector(KnDump& dump, const char* name, const kn::ColumnVector& v) {
  KnRunMatrixCode("knCalculator::DumpColumnVector()",
                  [&] { UnitTest_AddLine_ColumnVector(dump, KnString(name), ToNewmatColumn(v)); });
}

void DumpRowVector(KnDump& dump, const char* name, const kn::RowVector& v) {
  KnRunMatrixCode("knCalculator::DumpRowVector()", [&] {
    NEWMAT::RowVector r(v.Ncols());
    for (int32_t c = 0; c < v.Ncols(); ++c) r.element(c) = v.eigen()(0, c);
    UnitTest_AddLine_RowVector(dump, KnString(name), r);
  });
}

void DumpMatrix(KnDump& dump, const char* name, const kn::Matrix& m) {
  KnRunMatrixCode("knCalculator::DumpMatrix()", [&] { UnitTest_AddLine_Matrix(dump, KnString(name), ToNewmat(m)); });
}

}  // namespace knCalculatorInterop
