/*
 * Renders a matrix or array as comma-separated text and appends it to a file, and offers a few
 * string helpers. Both writers first check the caller's printf format, then build the complete
 * text in memory under the "C" locale, and open the file only at the end for a single write. They
 * always append, so a caller wanting a fresh file calls clearOutputFile beforehand.
 */
#include "stats/DiagnosticDumpsAndTextTools.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "core/TwoDimensionArray.h"

namespace {

struct FileCloser {
  // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// True when format holds exactly one conversion that takes a double, so that
// handing it one double is well defined; "%%" is plain text.
bool IsOneDoubleFormat(const std::string& format) {
  // Follows printf's order: flags, width, precision, "l", letter. "%.10f" and "%5.2f%%" pass; "%d"
  // fails on its letter, "%.*f" fails because "*" would consume an extra int, and text without a
  // conversion fails on the count.
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i < format.size() && format[i] == 'l') ++i;
    // The end test catches a format that breaks off, such as "%5.". On success i stays on the
    // letter, and the loop's own increment steps past it.
    if (i >= format.size() || std::strchr("aAeEfFgG", format[i]) == nullptr) return false;
    ++conversions;
  }
  return conversions == 1;
}

void CheckElementFormat(const std::string& format, const char* function) {
  if (!IsOneDoubleFormat(format))
    KnException::Generatef("Invalid element format \"%s\": it must hold exactly one conversion of a double.",
                           function, format.c_str());
}

// One element in the caller's format with its "," (formatWithComma is the
// element format followed by ","). The caller holds the "C" locale.
void AppendElement(std::string& out, const std::string& formatWithComma, double value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // This first call only measures; the second fills a buffer with one extra byte for the
  // terminating null, which is not appended to the output. The warning is off because the format
  // is known only at run time, so callers must have passed it through CheckElementFormat.
  const int length = std::snprintf(nullptr, 0, formatWithComma.c_str(), value);
  if (length <= 0) return;
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(buffer.data(), buffer.size(), formatWithComma.c_str(), value);
#pragma GCC diagnostic pop
  out.append(buffer.data(), static_cast<size_t>(length));
}

std::string DimensionsLine(int rows, int columns) {
  return "Dinmenstions:(" + std::to_string(rows) + "," + std::to_string(columns) + ")\n";
}

void AppendToFile(const KnString& fileName, const std::string& text) {
  FilePtr f(std::fopen(fileName.GetCString(), "a"));
  if (f) std::fwrite(text.data(), 1, text.size(), f.get());
}

}  // namespace

void clearOutputFile(const KnString& fileName) { FilePtr f(std::fopen(fileName.GetCString(), "w")); }

void writeMatrixToFile(const KnString& fileName, const KnString& title, const kn::Matrix& m,
                       const std::string& elementFormat) {
  CheckElementFormat(elementFormat, "writeMatrixToFile");
  std::string text = std::string("\n") + title.GetCString() + "\n" + DimensionsLine(m.Nrows(), m.Ncols());
  const std::string withComma = elementFormat + ",";
  // Held until the function returns. Under a locale with a decimal comma, 0.5 would print as 0,5
  // and look like two columns.
  KnCLocaleScope cLocale;
  for (int i = 1; i <= m.Nrows(); ++i) {
    // The matrix counts from 1, the array in writeArrayToFile from 0. With "%.2f", a row of 1 and
    // 2.5 becomes "1.00,2.50," with the comma kept after the last element.
    for (int j = 1; j <= m.Ncols(); ++j) AppendElement(text, withComma, m(i, j));
    text += '\n';
  }
  AppendToFile(fileName, text);
}

void writeArrayToFile(const KnString& fileName, const TwoDimensionArray<double>& array,
                      const std::string& elementFormat) {
  CheckElementFormat(elementFormat, "writeArrayToFile");
  const int rows = array.Size.Dimension1;
  const int columns = array.Size.Dimension2;
  std::string text = DimensionsLine(rows, columns);
  const std::string withComma = elementFormat + ",";
  KnCLocaleScope cLocale;
  // An array without storage gets its dimensions line and no rows, whatever its sizes say.
  for (int i = 0; i < rows && array.Pointer != nullptr; ++i) {
    for (int j = 0; j < columns; ++j) AppendElement(text, withComma, array.Pointer[i][j]);
    text += '\n';
  }
  AppendToFile(fileName, text);
}

std::string getDoubleFormat(double value) {
  return KnTraceStandardException([&] {
    KnString text;
    text.printf("%.14f", value);
    return std::string(text.GetCString());
  });
}

bool replaceFirstOccurrence(std::string& text, const std::string& pattern, const std::string& replacement) {
  // An empty pattern always gets past this test, even for an empty text, and is handled next.
  if (pattern.size() > text.size()) return false;
  if (pattern.empty()) {
    text.insert(0, replacement);
    return true;
  }
  const size_t at = text.find(pattern);
  if (at == std::string::npos) return false;
  // Only the first match changes: "a-b-c" with "-" to "+" gives "a+b-c".
  text.replace(at, pattern.size(), replacement);
  return true;
}

std::string trimSpaces(std::string text) {
  const size_t last = text.find_last_not_of(' ');
  // Covers an empty text and one of spaces only. Past this point a non-space exists, so the search
  // below must succeed: "  a b " is cut after index 4, then loses its first two characters,
  // leaving "a b".
  if (last == std::string::npos) return std::string();
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}
