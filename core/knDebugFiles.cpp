/*
 * Writes model values to text files and cuts or formats the short texts that go with them. Each
 * file function opens, writes and closes within one call, so nothing stays open between calls. The
 * matrix, array and vector writers collect their rows in one string before writing it, formatting
 * numbers with to_chars. Matrices and column vectors are indexed from 1, the arrays from 0. The
 * number, path and table helpers touch no file; the decimal formatter builds on the whole-number
 * one, and the segment helper on TextThroughLastUnderscore.
 */
#include "core/knDebugFiles.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "core/TwoDimensionArray.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of a
// failed open. Closing also flushes what fwrite has buffered.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Null when the file cannot be opened: the writes then go nowhere.
FilePtr OpenFile(const char* name, const char* mode) { return FilePtr(name ? std::fopen(name, mode) : nullptr); }

// Accepts null so that callers may skip checking the open. The length is passed explicitly, so the
// text need not end at a zero byte.
void Put(std::FILE* f, const std::string& text) {
  if (f != nullptr) std::fwrite(text.data(), 1, text.size(), f);
}

// Fixed notation, as "%.<decimals>f" writes it, without any locale.
void AppendFixed(std::string& out, double value, int decimals) {
  // Callers ask for 6 decimals, so a sign, 309 digits, the point and the decimals take at most 317
  // characters; to_chars cannot run out of room and its error code is not examined.
  char buffer[512];  // the largest double has 309 digits before the point
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

// A stream's default notation: 6 significant digits, as "%g" writes them.
void AppendGeneral(std::string& out, double value) {
  // The longest result has 13 characters, such as -1.23457e-308.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(buffer, result.ptr);
}

std::string DimensionsLine(int rows, int columns) {
  return "Dinmenstions:(" + std::to_string(rows) + "," + std::to_string(columns) + ")\n";
}

// Position of the last "/" or "\" in text, or npos.
size_t LastSeparator(const std::string& text) { return text.find_last_of("/\\"); }

// The "Output" writers' only report of a file they cannot open.
void ReportUnopened(const std::string& fileName) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite("Unable to open file '" + fileName + "'\n");
}

// floor(|value|) as a 32-bit number; values beyond its range are held at
// its largest value rather than overflowing.
int32_t WholePart(double value) {
  const double whole = std::floor(std::fabs(value));
  // Written as a negated test because every comparison with NaN is false: NaN enters here, fails
  // whole > 0 and gives 0, while 3e9 or infinity gives INT32_MAX. Casting such values directly
  // would be undefined behaviour.
  if (!(whole < 2147483647.0)) return whole > 0 ? INT32_MAX : 0;  // NaN gives 0
  return static_cast<int32_t>(whole);
}

}  // namespace

void AppendToDebugLog(const KnString& fileName, const KnString& text) {
  FilePtr f = OpenFile(fileName, "a");
  // Joined first so that text and line end go out in a single fwrite.
  Put(f.get(), std::string(text.GetCString()) + "\n");
}

void AppendTextToFile(const KnString& fileName, const KnString& text) {
  FilePtr f = OpenFile(fileName, "a");
  Put(f.get(), text.GetCString());
}

void AppendLineToFile(const char* fileName, const char* text) {
  FilePtr f = OpenFile(fileName, "a");
  // A null text still writes an empty line.
  Put(f.get(), std::string(text ? text : "") + "\n");
}

void AppendLineToFile(const KnString& fileName, const char* text) { AppendLineToFile(fileName.GetCString(), text); }

void AppendTimeToFile(const char* fileName, const char* label, const int64_t* time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string text(label ? label : "");
  std::tm local{};
  const std::time_t when = time ? static_cast<std::time_t>(*time) : 0;
  // localtime_r fills this call's own struct, so threads do not share a result buffer. The range
  // checks protect the two name tables below; a null time stops at the first test and leaves only
  // the label.
  if (time != nullptr && localtime_r(&when, &local) != nullptr && local.tm_wday >= 0 && local.tm_wday < 7 &&
      local.tm_mon >= 0 && local.tm_mon < 12) {
    // The asctime form, with English names whatever the locale.
    char stamp[64];
    // The width in %3d supplies the space before the day: 30 gives " 30" and 5 gives "  5".
    // tm_year counts from 1900, so 93 prints as 1993.
    std::snprintf(stamp, sizeof stamp, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday], kMonths[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 1900 + local.tm_year);
    text += stamp;
  }
  text += "\n";
  FilePtr f = OpenFile(fileName, "a");
  Put(f.get(), text);
}

void AppendTimeToFile(const KnString& fileName, const char* label, const int64_t* time) {
  AppendTimeToFile(fileName.GetCString(), label, time);
}

// Opening with "w" does the emptying; the handle closes again at once.
void ClearFile(const KnString& fileName) { FilePtr f = OpenFile(fileName, "w"); }

void WriteTextToFile(const KnString& fileName, const KnString& text) {
  FilePtr f = OpenFile(fileName, "w");
  Put(f.get(), text.GetCString());
}

void AppendMatrixToFile(const KnString& fileName, const KnString& title, const kn::Matrix& m) {
  FilePtr f = OpenFile(fileName, "a");
  if (!f) return;
  Put(f.get(), std::string("\n") + title.GetCString() + "\n");
  // Pushes the title out before the elements are read, so it is in the file even if the program
  // dies while formatting them.
  std::fflush(f.get());
  std::string text = DimensionsLine(m.Nrows(), m.Ncols());
  for (int i = 1; i <= m.Nrows(); ++i) {
    for (int j = 1; j <= m.Ncols(); ++j) {
      AppendFixed(text, m(i, j), 6);
      text += ',';
    }
    text += '\n';
  }
  Put(f.get(), text);
}

void AppendArrayToFile(const KnString& fileName, const TwoDimensionArray<double>& array) {
  FilePtr f = OpenFile(fileName, "a");
  if (!f) return;
  const int rows = array.Size.Dimension1;
  const int columns = array.Size.Dimension2;
  std::string text = DimensionsLine(rows, columns);
  // Pointer is null when either dimension is 0, so an array of 3 rows and 0 columns writes the
  // dimensions (3,0) and no row lines.
  for (int i = 0; i < rows && array.Pointer != nullptr; ++i) {
    for (int j = 0; j < columns; ++j) {
      AppendFixed(text, array.Pointer[i][j], 6);
      text += ',';
    }
    text += '\n';
  }
  Put(f.get(), text);
}

void OutputMatrix(const std::string& fileName, const kn::Matrix& m, bool tab) {
  KnWithCallpath("OutputMatrix()", "knTools", [&] {
    FilePtr f = OpenFile(fileName.c_str(), "w");
    if (!f) {
      ReportUnopened(fileName);
      return;
    }
    std::string text;
    for (int i = 1; i <= m.Nrows(); ++i) {
      for (int j = 1; j <= m.Ncols(); ++j) {
        AppendFixed(text, m(i, j), 6);
        // The separator follows the last element too, so each non-empty row ends with one.
        text += tab ? "\t" : ", ";
      }
      text += '\n';
    }
    Put(f.get(), text);
  });
}

void OutputColumnVector(const std::string& fileName, const kn::ColumnVector& v) {
  FilePtr f = OpenFile(fileName.c_str(), "w");
  if (!f) {
    ReportUnopened(fileName);
    return;
  }
  std::string text;
  for (int i = 1; i <= v.Nrows(); ++i) {
    AppendFixed(text, v(i), 6);
    text += '\n';
  }
  Put(f.get(), text);
}

void OutputNestedVectors(const std::string& fileName, const std::vector<std::vector<std::vector<double>>>& values) {
  FilePtr f = OpenFile(fileName.c_str(), "w");
  if (!f) {
    ReportUnopened(fileName);
    return;
  }
  std::string text;
  // The outer level leaves no mark in the file: two groups of one line each look the same as one
  // group of two lines. An empty inner vector gives an empty line.
  for (const auto& outer : values)
    for (const auto& inner : outer) {
      for (double value : inner) {
        AppendGeneral(text, value);
        text += '\t';
      }
      text += '\n';
    }
  Put(f.get(), text);
}

KnString& GetCurrentFolder(KnString& folder) {
  folder.Clear();
  // With a null buffer and size 0, getcwd allocates the space with malloc, hence the free below.
  // The folder was cleared first, so a failure returns it empty.
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return folder;
  folder = current;
  std::free(current);
  // The root folder is already "/" and must not become "//".
  if (!folder.EndsWith('/')) folder << '/';
  return folder;
}

KnString FormatWholeNumber(double value, int digits) {
  const int32_t whole = WholePart(value);
  // The sign comes from the value, not from its whole part, so -0.4 with 3 digits gives -000.
  std::string text = value < 0 ? "-" : "";
  if (digits == -1) {
    text += std::to_string(whole);
  } else if (digits > 0) {
    // The last `digits` decimal digits, zero-padded on the left.
    std::string number = std::to_string(whole);
    // Besides keeping the low digits (1234 with 2 gives 34), this cut ensures that the unsigned
    // subtraction below cannot wrap to a huge padding length.
    if (static_cast<int>(number.size()) > digits)
      number = number.substr(number.size() - static_cast<size_t>(digits));
    text += std::string(static_cast<size_t>(digits) - number.size(), '0') + number;
  }
  return KnString(text);
}

KnString FormatDecimalNumber(double value, int wholeDigits, int decimals) {
  KnString text = FormatWholeNumber(value, wholeDigits);
  // Working on the magnitude keeps a second minus sign out of the fraction.
  const double magnitude = std::fabs(value);
  // The fraction is cut, not rounded: 3.05 with 2 decimals gives 3.04,
  // because its binary fraction lies just below 0.05.
  const double fraction = std::floor((magnitude - std::floor(magnitude)) * std::pow(10.0, decimals));
  // The fraction is padded to its full width: 3.05 with 2 decimals leaves 4, which must print as
  // .04 and not .4.
  if (fraction != 0 && decimals > 0) text << "." << FormatWholeNumber(fraction, decimals);
  return text;
}

KnString RemoveCharacter(char c, const KnString& text) {
  KnString result(text);
  result.Compress(c);
  return result;
}

KnString TextBeforeFirst(char c, const KnString& text) {
  const std::string s(text.GetCString());
  const size_t at = s.find(c);
  // Only npos means that c is absent; a c at the very start gives an empty text. Splitting a.b.c
  // at the point gives a here, a.b in TextBeforeLast and b.c in TextAfterFirst.
  return at == std::string::npos ? text : KnString(s.substr(0, at));
}

KnString TextBeforeLast(char c, const KnString& text) {
  const std::string s(text.GetCString());
  const size_t at = s.rfind(c);
  return at == std::string::npos ? text : KnString(s.substr(0, at));
}

KnString TextAfterFirst(char c, const KnString& text) {
  const std::string s(text.GetCString());
  const size_t at = s.find(c);
  // When c is the last character, at + 1 equals the length, which substr accepts and answers with
  // an empty text.
  return at == std::string::npos ? text : KnString(s.substr(at + 1));
}

KnString GetFileNamePart(const char* path) {
  const std::string s(path ? path : "");
  const size_t at = LastSeparator(s);
  return at == std::string::npos ? KnString(s) : KnString(s.substr(at + 1));
}

KnString GetFolderPart(const char* path) {
  const std::string s(path ? path : "");
  // A path that ends in a separator is a folder already and comes back whole.
  if (!s.empty() && KnFileName::IsSeparator(s.back())) return KnString(s);
  const size_t at = LastSeparator(s);
  return at == std::string::npos ? KnString() : KnString(s.substr(0, at + 1));
}

KnString TextThroughLastUnderscore(const KnString& text) {
  const std::string s(text.GetCString());
  const size_t at = s.rfind('_');
  return at == std::string::npos ? KnString() : KnString(s.substr(0, at + 1));
}

KnString GetPenultimateSegmentUpper(const KnString& text) {
  std::string through(TextThroughLastUnderscore(text).GetCString());
  // Without an underscore there is nothing between two of them.
  if (through.empty()) return KnString();
  // Drops the closing underscore so that rfind meets the one before it: A_bc_d is cut to A_bc_,
  // then A_bc, and the part after the remaining underscore is bc. The empty check above matters
  // because pop_back on an empty string is undefined.
  through.pop_back();
  const size_t at = through.rfind('_');
  KnString segment(at == std::string::npos ? through : through.substr(at + 1));
  segment.ToUppercase();
  return segment;
}

void InitNAArray(int n, OneDimensionArray<KnString>& array) {
  array.initialize(n, nullptr);
  // Bounded by the size the array really has, not by n, so a negative n fills nothing.
  for (int32_t i = 0; i < array.Size.Dimension1; ++i) array[i] = "NA";
}

KnString& TableToText(KnString& text, const OneDimensionArray<OneDimensionArray<KnString>>& table) {
  // The text is cleared before the table is read, so it must not be one of the table's own fields.
  text.Clear();
  for (int32_t r = 0; r < table.Size.Dimension1; ++r) {
    const OneDimensionArray<KnString>& row = table[r];
    // Each row is walked by its own length, so rows may differ; an empty row gives a bare line
    // end.
    for (int32_t c = 0; c < row.Size.Dimension1; ++c) {
      if (c > 0) text << ",";
      text << row[c];
    }
    text << "\n";
  }
  return text;
}

void FillKnownValues(const OneDimensionArray<KnString>& values, OneDimensionArray<OneDimensionArray<KnString>>& table) {
  for (int32_t i = 0; i < values.Size.Dimension1; ++i) {
    if (values[i] == "NA") continue;
    // For the values NA, 5 this sets field 1 of every row to 5 and leaves field 0 alone. An index
    // error from a short row leaves the fields set before it changed.
    for (int32_t r = 0; r < table.Size.Dimension1; ++r) table[r][i] = values[i];
  }
}

bool AddUniqueCode(int* codes, int& count, int code) {
  // 15003 falls in group 15 and is refused, 3007 in group 3 and is accepted. Codes 101 to 999
  // divide to group 0 and are refused, while 100 is its own group and can be stored.
  const int group = code > 100 ? code / 1000 : code;
  if (group == 0 || group == 2 || group == 15) return false;
  for (int i = 0; i < count; ++i)
    if (codes[i] == code) return false;
  // Written at the old count, then counted, so codes keep the order in which they were first
  // added.
  codes[count] = code;
  ++count;
  return true;
}
