/*
 * Turns named values into tagged text rows and moves such rows between memory and a tab-separated
 * file. An AddLine function builds a complete row and appends it to the dump, in several cases by
 * calling the matching AddToLine function, which can also extend a row the caller is still
 * filling. Numbers pass through IntText and DoubleText, so a value has the same text in whichever
 * row it appears. UnitTest_WriteResultsFile ends each field with a tab, and
 * UnitTest_ReadResultsFile splits at those tabs to rebuild the rows.
 */
#include "core/knResultsDump.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnText.h"
#include "core/OneDimensionArray.h"

namespace {

const char* const kClass = "knTools";
const char* const kEquals = "============================================";  // 44
const char* const kHyphens = "--------------------------------------------";  // 44
// Record-file open modes: write binary (replacing the file), read text.
const int32_t kWriteBinary = 2 | 8;
const int32_t kReadText = 1 | 4;

// Fixed notation with 9 decimals, as a stream in fixed mode with precision 9
// writes it, without any locale.
KnString DoubleText(double value) {
  // The longest result is a sign, 309 digits, the point and 9 decimals, 320 characters in all, so
  // the conversion always fits and its error code needs no test.
  char buffer[512];  // the largest double has 309 digits before the point
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 9);
  // to_chars writes no terminating zero, so the text ends at result.ptr. A tiny negative such as
  // -1e-10 becomes "-0.000000000", sign included.
  return KnString(std::string(buffer, result.ptr));
}

KnString IntText(int32_t value) {
  KnString text;
  text << value;
  return text;
}

KnDumpRow TaggedRow(const char* tag, const KnString& name) {
  KnDumpRow row;
  row.AddElement(KnString(tag));
  row.AddElement(name);
  return row;
}

}  // namespace

void UnitTest_AddLine_FileType(KnDump& dump, const KnString& name) {
  KnDumpRow row = TaggedRow("[FileType]", name);
  row.AddElement(KnString(kEquals));
  dump.AddElement(row);
}

void UnitTest_AddLine_SectionType(KnDump& dump, const KnString& name) {
  KnDumpRow row = TaggedRow("[SectionType]", name);
  row.AddElement(KnString(kHyphens));
  dump.AddElement(row);
}

void UnitTest_AddLine_Function(KnDump& dump, const KnString& name) {
  KnDumpRow row;
  UnitTest_AddToLine_Function(row, name, true);
  dump.AddElement(row);
}

// Fills an empty row through the field form, so a value recorded alone and one recorded inside a
// longer row get the same three fields.
void UnitTest_AddLine_LongVariable(KnDump& dump, const KnString& name, int32_t value) {
  KnDumpRow row;
  UnitTest_AddToLine_LongVariable(row, name, value);
  dump.AddElement(row);
}

void UnitTest_AddLine_DoubleVariable(KnDump& dump, const KnString& name, double value) {
  KnDumpRow row;
  UnitTest_AddToLine_DoubleVariable(row, name, value);
  dump.AddElement(row);
}

void UnitTest_AddLine_String(KnDump& dump, const KnString& name, const std::string& text) {
  KnDumpRow row = TaggedRow("[String]", name);
  row.AddElement(KnString(text));
  dump.AddElement(row);
}

void UnitTest_AddLine_BoolVariable(KnDump& dump, const KnString& name, bool value) {
  KnDumpRow row = TaggedRow("[Bool Variable]", name);
  row.AddElement(KnString(value ? "TRUE" : "FALSE"));
  dump.AddElement(row);
}

void UnitTest_AddLine_OneDimensionArrayDouble(KnDump& dump, const KnString& name,
                                              const OneDimensionArray<double>& values) {
  KnDumpRow row = TaggedRow("[One Dimension Array Double]", name);
  // The count goes before the elements, so an empty array still gives a row: tag, name and "0".
  // Elements are indexed from 0 here, unlike the vectors and matrices below, which start at 1.
  const int32_t count = values.Size.Dimension1;
  row.AddElement(IntText(count));
  for (int32_t i = 0; i < count; ++i) row.AddElement(DoubleText(values[i]));
  dump.AddElement(row);
}

void UnitTest_AddLine_ColumnVector(KnDump& dump, const KnString& name, const kn::ColumnVector& v,
                                   int32_t limit) {
  KnDumpRow row;
  UnitTest_AddToLine_ColumnVector(row, name, v, limit);
  dump.AddElement(row);
}

void UnitTest_AddLine_ColumnVector(KnDump& dump, const KnString& name, const kn::ColumnVector& v) {
  UnitTest_AddLine_ColumnVector(dump, name, v, -1);
}

void UnitTest_AddLine_IndexedColumnVector(KnDump& dump, const KnString& baseName,
                                          const OneDimensionArray<kn::ColumnVector>& vectors) {
  for (int32_t i = 0; i < vectors.Size.Dimension1; ++i) {
    // A fresh copy for each element keeps the suffixes from piling up: "b" gives "b 0", then "b
    // 1". An empty array adds no rows.
    KnString name(baseName);
    name << " " << i;
    UnitTest_AddLine_ColumnVector(dump, name, vectors[i], -1);
  }
}

void UnitTest_AddLine_RowVector(KnDump& dump, const KnString& name, const kn::RowVector& v) {
  KnDumpRow row;
  UnitTest_AddToLine_RowVector(row, name, v);
  dump.AddElement(row);
}

void UnitTest_AddLine_Matrix(KnDump& dump, const KnString& name, const kn::Matrix& m) {
  KnWithCallpath("UnitTest_AddLine_Matrix()", kClass, [&] {
    KnDumpRow row = TaggedRow("[Matrix]", name);
    row.AddElement(IntText(m.Nrows()));
    row.AddElement(IntText(m.Ncols()));
    // The column index runs fastest. A 2 by 3 matrix gives 10 fields: four leading ones, then
    // m(1,1) to m(1,3), with m(2,1) as the eighth.
    for (int i = 1; i <= m.Nrows(); ++i)
      for (int j = 1; j <= m.Ncols(); ++j) row.AddElement(DoubleText(m(i, j)));
    // Appended only once complete, so an exception while reading an element leaves the dump
    // unchanged.
    dump.AddElement(row);
  });
}

void UnitTest_AddToLine_Function(KnDumpRow& row, const KnString& name, bool underline) {
  row.AddElement(KnString("[Function]"));
  row.AddElement(name);
  if (underline) row.AddElement(KnString(kHyphens));
}

void UnitTest_AddToLine_LongVariable(KnDumpRow& row, const KnString& name, int32_t value) {
  row.AddElement(KnString("[Long Variable]"));
  row.AddElement(name);
  row.AddElement(IntText(value));
}

void UnitTest_AddToLine_DoubleVariable(KnDumpRow& row, const KnString& name, double value) {
  row.AddElement(KnString("[Double Variable]"));
  row.AddElement(name);
  row.AddElement(DoubleText(value));
}

void UnitTest_AddToLine_RowVector(KnDumpRow& row, const KnString& name, const kn::RowVector& v) {
  KnWithCallpath("UnitTest_AddToLine_RowVector()", kClass, [&] {
    row.AddElement(KnString("[Row Vector]"));
    row.AddElement(name);
    row.AddElement(IntText(v.Ncols()));
    for (int j = 1; j <= v.Ncols(); ++j) row.AddElement(DoubleText(v(j)));
  });
}

void UnitTest_AddToLine_ColumnVector(KnDumpRow& row, const KnString& name, const kn::ColumnVector& v,
                                     int32_t limit) {
  KnWithCallpath("UnitTest_AddToLine_ColumnVector()", kClass, [&] {
    const int32_t n = v.Nrows();
    // With n = 5, a limit of 3 writes "3" and v(1) to v(3), a limit of 9 writes all 5, and a limit
    // of 0 writes "0" and no values. The row records this count, not n, so it matches the values
    // that follow.
    const int32_t count = limit < 0 ? n : std::min(n, limit);
    row.AddElement(KnString("[Column Vector]"));
    row.AddElement(name);
    row.AddElement(IntText(count));
    for (int32_t i = 1; i <= count; ++i) row.AddElement(DoubleText(v(i)));
  });
}

void UnitTest_AddToLine_ColumnVector(KnDumpRow& row, const KnString& name, const kn::ColumnVector& v) {
  UnitTest_AddToLine_ColumnVector(row, name, v, -1);
}

void UnitTest_WriteResultsFile(const KnString& folder, const KnString& name, const KnDump& dump) {
  KnWithCallpath("UnitTest_WriteResultsFile", kClass, [&] {
    KnString path(folder);
    path << name;
    KnIO_File file;
    // Cleared so that a value left by an earlier call is not reported as the reason this open
    // failed.
    errno = 0;
    file.Open(path, kWriteBinary);
    if (!file.GetIsOpen()) {
      // Saved at once, because later library calls may change errno; zero selects the fallback
      // wording.
      const int reason = errno;
      KnException::Generatef("Error writing file '%s': %s.", kClass, path.GetCString(),
                             reason != 0 ? std::strerror(reason) : "it cannot be created");
    }
    std::string line;
    // A row without fields becomes a bare line end, which the reader skips as blank; an empty dump
    // leaves an empty file.
    for (const KnDumpRow& row : dump) {
      line.clear();
      for (const KnString& field : row) {
        line += field.GetCString();
        line += '\t';
      }
      // The CR is written explicitly because the file is open in binary mode, where line ends are
      // not translated; in a translating text mode this could become CR CR LF.
      line += "\r\n";
      file.Write(line.data(), static_cast<uint32_t>(line.size()));
    }
    file.Close();  // raises when a buffered write failed
  });
}

// Rows are appended as their lines are parsed, after those already in the dump, so an exception
// partway leaves the earlier rows in place.
bool UnitTest_ReadResultsFile(KnDump& dump, const KnString& path) {
  return KnWithCallpath("UnitTest_ReadResultsFile", kClass, [&]() -> bool {
    if (!KnIO_FileExists(path)) return false;
    KnIO_File file(path, kReadText);
    KnString line;
    while (true) {
      file.ReadLine(line);
      std::string rest = KnTrim(line.GetCString());
      if (!rest.empty()) {
        KnDumpRow row;
        while (true) {
          // Cuts off one field per pass: "[Long Variable]", tab, "n", tab, "7", tab gives three
          // fields. The tab after the last field adds no empty fourth one, since an empty
          // remainder is dropped.
          const size_t tab = rest.find('\t');
          if (tab == std::string::npos) {
            if (!rest.empty()) row.AddElement(KnString(rest));
            break;
          }
          row.AddElement(KnString(KnTrim(rest.substr(0, tab))));
          rest = KnTrim(rest.substr(tab + 1));
        }
        dump.AddElement(row);
      }
      // Tested after the line is handled, so a last line without a line end is still kept.
      if (file.GetIsEOF()) break;
    }
    file.Close();
    return true;
  });
}
