#pragma once
// Small free functions for debugging code of the model: helpers that append
// to or replace ad-hoc debug files, writers that put a matrix, an array or a
// vector into a text file for inspection, and text helpers (numbers with a
// fixed count of digits, splitting at a character, the parts of a path,
// tables of texts with "NA" for missing values, a set of codes).
//
// Files are written with "\n" line ends. Numbers are written without regard
// to the locale: "%f," style (6 decimals and a comma) for matrices and
// arrays, with the dimensions line "Dinmenstions:(rows,columns)" (spelled
// so). A file that cannot be opened makes the writes go nowhere and nothing
// is reported, except by the three "Output" writers, which send "Unable to
// open file '<name>'" to the debug sink (core/KnDebugSink.h).
// Paths split at either "/" or "\".
//
// Thread safety: no shared state; two threads writing one file interleave
// their lines.

#include <cstdint>
#include <string>
#include <vector>

#include "core/KnString.h"

namespace kn {
class Matrix;
class ColumnVector;
}  // namespace kn
template <class T>
class OneDimensionArray;
template <class T>
class TwoDimensionArray;

// Appends text and a line end, then flushes.
void AppendToDebugLog(const KnString& fileName, const KnString& text);
// Appends the text alone.
void AppendTextToFile(const KnString& fileName, const KnString& text);
// Appends text and a line end, then flushes.
void AppendLineToFile(const char* fileName, const char* text);
void AppendLineToFile(const KnString& fileName, const char* text);
// Appends label and the local time in the asctime form ("Wed Jun 30 21:49:08
// 1993", 24 characters), then a line feed. A time that cannot be converted
// writes the label alone.
void AppendTimeToFile(const char* fileName, const char* label, const int64_t* time);
void AppendTimeToFile(const KnString& fileName, const char* label, const int64_t* time);
// Creates the file or empties it.
void ClearFile(const KnString& fileName);
// Replaces the file's content by the text (no line end added).
void WriteTextToFile(const KnString& fileName, const KnString& text);
// Appends "\n", the title and "\n", the dimensions line, then each row as
// "%f," per element and "\n".
void AppendMatrixToFile(const KnString& fileName, const KnString& title, const kn::Matrix& m);
// The dimensions line and the rows as above; no title.
void AppendArrayToFile(const KnString& fileName, const TwoDimensionArray<double>& array);
// Replaces the file: one line per row, each element in fixed notation (6
// decimals) followed by a tab (tab) or ", ".
void OutputMatrix(const std::string& fileName, const kn::Matrix& m, bool tab);
// Replaces the file: one element a line, fixed notation with 6 decimals.
void OutputColumnVector(const std::string& fileName, const kn::ColumnVector& v);
// Replaces the file: one line per innermost vector, each value (6
// significant digits) followed by a tab.
void OutputNestedVectors(const std::string& fileName, const std::vector<std::vector<std::vector<double>>>& values);

// The current folder with a "/" at the end; empty when it cannot be read.
KnString& GetCurrentFolder(KnString& folder);
// The last `digits` decimal digits of floor(|value|), zero-padded, with "-"
// before a negative value; digits -1 writes the whole number; 0 or below -1
// writes only the sign. 7 with 3 gives 007, 1234 with 2 gives 34.
KnString FormatWholeNumber(double value, int digits);
// FormatWholeNumber(value, wholeDigits), then "." and the fraction cut (not
// rounded) to `decimals` digits, unless that fraction is 0. 3.5 with 2
// decimals gives 3.50; 2.0001 gives 2.
KnString FormatDecimalNumber(double value, int wholeDigits, int decimals);
KnString RemoveCharacter(char c, const KnString& text);
// The text before the first (last) c, or after the first c; the whole text
// when c does not occur.
KnString TextBeforeFirst(char c, const KnString& text);
KnString TextBeforeLast(char c, const KnString& text);
KnString TextAfterFirst(char c, const KnString& text);
// The part after the last separator; empty when the path ends with one; the
// whole path when it holds none.
KnString GetFileNamePart(const char* path);
// The part up to and including the last separator; empty when there is none.
KnString GetFolderPart(const char* path);
// The text up to and including the last "_"; empty when there is none.
KnString TextThroughLastUnderscore(const KnString& text);
// The part between the last two underscores in capitals (A_bc_d gives BC);
// the part before a single underscore (ab_c gives AB); empty without one.
KnString GetPenultimateSegmentUpper(const KnString& text);
// Resizes the array to max(n, 0) elements, each "NA".
void InitNAArray(int n, OneDimensionArray<KnString>& array);
// The rows in order, fields joined by "," and each row followed by "\n".
KnString& TableToText(KnString& text, const OneDimensionArray<OneDimensionArray<KnString>>& table);
// For each position i whose value is not exactly "NA", sets field i of every
// row to it. A row shorter than the values throws the array's index error
// when a known value falls beyond it.
void FillKnownValues(const OneDimensionArray<KnString>& values, OneDimensionArray<OneDimensionArray<KnString>>& table);
// Stores code at codes[count] and increments count, unless its group (code /
// 1000 when code > 100, else code) is 0, 2 or 15, or it is already among the
// first count codes; returns whether it was stored. The caller provides room
// for one more code.
bool AddUniqueCode(int* codes, int& count, int code);
