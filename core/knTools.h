#pragma once
// The diagnostic trace: free functions that turn a titled matrix or vector of
// the model code into text and send it to the debug sink (core/KnDebugSink.h),
// so that a developer watching the program sees intermediate numbers of a
// fit. The trace never changes a result and writes no file. When the sink is
// off nothing is formatted; the "Get_" forms always build and return their
// text and send nothing.
//
// Text rules:
//   - numbers in fixed notation, correctly rounded, independent of the
//     locale: 20 decimals for Debug_Matrix, Debug_Matrix_Diagonal and
//     Debug_ColumnVector, 9 decimals for everything else (Debug_RowVector
//     included);
//   - separator: a tab when tab is true, else ", "; in the sending forms
//     every value is followed by it, the last one of a line too;
//   - header: title + " [" + counts + "]" (rows, columns for a matrix), left
//     out when the title is empty;
//   - lines end with a single "\n".
// Each sent text is one message of the sink. Matrix rows longer than 2000
// values are sent in pieces of 2000 values, each piece starting with the row
// prefix again.
//
// Thread safety: no shared state except the debug flag (atomic); every
// function may run on any number of threads. Messages of two threads may
// interleave between texts, never inside one.

#include <string>
#include <vector>

namespace kn {
class Matrix;
class SymmetricMatrix;
class RowVector;
class ColumnVector;
}  // namespace kn

// Header and a lone "\n" (when the title is not empty), then one text per
// row: prefix, each value and its separator, "\n".
void Debug_Matrix(const std::string& title, const std::string& prefix, const kn::Matrix& m, bool tab);
// The same; the full square is written.
void Debug_Matrix(const std::string& title, const std::string& prefix, const kn::SymmetricMatrix& m, bool tab);
// Header and "\n" as Debug_Matrix, then one text: prefix, each diagonal
// element with its separator, "\n".
void Debug_Matrix_Diagonal(const std::string& title, const std::string& prefix, const kn::Matrix& m, bool tab);
// One text: header and separator (when titled), each value (9 decimals) with
// its separator, "\n".
void Debug_RowVector(const std::string& title, const kn::RowVector& v, bool tab);
// The same for a column vector, with 20 decimals.
void Debug_ColumnVector(const std::string& title, const kn::ColumnVector& v, bool tab);
// As Debug_ColumnVector with 9 decimals and a "\n" after every 30th value,
// then a final "\n".
void Debug_ColumnVectorWrapped(const std::string& title, const kn::ColumnVector& v, bool tab);
// One text, one value a line: separator, value (9 decimals), "\n"; the first
// line begins with the header.
void Debug_ColumnVectorVert(const std::string& title, const kn::ColumnVector& v, bool tab);
// Header and separator (when titled), then each value (9 decimals) with its
// separator; no line feed. Sends nothing.
std::string Get_Debug_ColumnVectorTitled(const std::string& title, const kn::ColumnVector& v, bool tab);
// The values (9 decimals) joined by the separator, nothing before the first
// or after the last. Sends nothing.
std::string Get_Debug_ColumnVectorString(const kn::ColumnVector& v, bool tab);
std::string Get_Debug_DoubleVectorString(const std::vector<double>& v, bool tab);
// name + " - Start (" + local time "%H:%M:%S" + ") " + 59 "=" + " \n".
void Debug_Start(const std::string& name);
// name + " - End (" + local time + ") " + 62 "=" + " \n".
void Debug_End(const std::string& name);
// text + "\n".
void Debug_Line(const std::string& text);

// A process-wide flag, true at start; nothing in the trace reads it.
bool GetDebugFlag();
void SetDebugFlag(bool on);
