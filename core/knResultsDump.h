#pragma once
// The results dump: a test aid with which a computation records its inputs
// and results as typed text rows and writes them to a tab-separated file that
// a test compares with a reference dump.
//
// A dump is a list of rows; a row is a list of text fields. The first field
// is the tag, the second the caller's name, then the values:
//   "[FileType]"       name, 44 "="
//   "[SectionType]"    name, 44 "-"
//   "[Function]"       name, 44 "-" (optional in the field form)
//   "[Long Variable]"  name, value in decimal
//   "[Double Variable]" name, value in fixed notation with 9 decimals
//   "[String]"         name, text unchanged
//   "[Bool Variable]"  name, "TRUE" or "FALSE"
//   "[One Dimension Array Double]" name, count, elements
//   "[Column Vector]"  name, count written, that many values from the first
//   "[Row Vector]"     name, count, values
//   "[Matrix]"         name, rows, columns, elements row by row
// Doubles are written with 9 decimals, correctly rounded and independent of
// the locale (0.05 gives 0.050000000).
//
// File: one line per row, each field followed by a tab (the last one too),
// each line ended by CR LF. Nothing is escaped: fields hold no tab or line
// end. The reader trims every piece, so it gives back the written fields when
// none is empty or begins or ends with white space.
//
// Ownership: a dump belongs to the computation that builds it.
// Thread safety: one thread at a time per dump; nothing locks a dump file.

#include <cstdint>
#include <string>

#include "core/KnString.h"
#include "core/KnVector.h"

namespace kn {
class Matrix;
class RowVector;
class ColumnVector;
}  // namespace kn
template <class T>
class OneDimensionArray;

using KnDumpRow = KnVector<KnString>;
using KnDump = KnVector<KnDumpRow>;

// Row forms: each appends one new row to the dump.
void UnitTest_AddLine_FileType(KnDump& dump, const KnString& name);
void UnitTest_AddLine_SectionType(KnDump& dump, const KnString& name);
void UnitTest_AddLine_Function(KnDump& dump, const KnString& name);
void UnitTest_AddLine_LongVariable(KnDump& dump, const KnString& name, int32_t value);
void UnitTest_AddLine_DoubleVariable(KnDump& dump, const KnString& name, double value);
void UnitTest_AddLine_String(KnDump& dump, const KnString& name, const std::string& text);
void UnitTest_AddLine_BoolVariable(KnDump& dump, const KnString& name, bool value);
void UnitTest_AddLine_OneDimensionArrayDouble(KnDump& dump, const KnString& name,
                                              const OneDimensionArray<double>& values);
// The count written is n when limit < 0, else min(n, limit).
void UnitTest_AddLine_ColumnVector(KnDump& dump, const KnString& name, const kn::ColumnVector& v,
                                   int32_t limit);
void UnitTest_AddLine_ColumnVector(KnDump& dump, const KnString& name, const kn::ColumnVector& v);
// One "[Column Vector]" row per element, named baseName + " " + i (from 0).
void UnitTest_AddLine_IndexedColumnVector(KnDump& dump, const KnString& baseName,
                                          const OneDimensionArray<kn::ColumnVector>& vectors);
void UnitTest_AddLine_RowVector(KnDump& dump, const KnString& name, const kn::RowVector& v);
void UnitTest_AddLine_Matrix(KnDump& dump, const KnString& name, const kn::Matrix& m);

// Field forms: each appends its fields to the end of a row.
void UnitTest_AddToLine_Function(KnDumpRow& row, const KnString& name, bool underline);
void UnitTest_AddToLine_LongVariable(KnDumpRow& row, const KnString& name, int32_t value);
void UnitTest_AddToLine_DoubleVariable(KnDumpRow& row, const KnString& name, double value);
void UnitTest_AddToLine_RowVector(KnDumpRow& row, const KnString& name, const kn::RowVector& v);
void UnitTest_AddToLine_ColumnVector(KnDumpRow& row, const KnString& name, const kn::ColumnVector& v,
                                     int32_t limit);
void UnitTest_AddToLine_ColumnVector(KnDumpRow& row, const KnString& name, const kn::ColumnVector& v);

// Writes the dump to folder + name (joined with nothing between, so the
// folder ends with its own "/"), replacing the file. A file that cannot be
// created or written raises a KnException naming it.
void UnitTest_WriteResultsFile(const KnString& folder, const KnString& name, const KnDump& dump);
// Appends the rows of the file to the dump and returns true; false, with the
// dump unchanged, when the file does not exist. Blank lines are skipped.
bool UnitTest_ReadResultsFile(KnDump& dump, const KnString& path);
