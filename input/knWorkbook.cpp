#include "input/knWorkbook.h"

#include <charconv>
#include <cmath>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "input/knXlsWorkbook.h"
#include "input/knXlsxWorkbook.h"

knWorkbook::~knWorkbook() = default;

std::unique_ptr<knWorkbook> knWorkbook::Open(const char* path) {
  const KnFileName name(path);
  if (name.HasExtension("xlsx")) return std::make_unique<knXlsxWorkbook>(path);
  if (name.HasExtension("xls")) return std::make_unique<knXlsWorkbook>(path);
  KnString message;
  message << "The file '" << path << "' is not a spreadsheet workbook (.xls or .xlsx).";
  KnException::Generate(message.GetCString(), "knWorkbook");
}

std::string knWorkbookCellText(const knWorkbookCell& cell) {
  switch (cell.kind) {
    case knWorkbookCell::Number: {
      const double x = cell.number;
      if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
      char buffer[400];
      const double a = std::fabs(x);
      const bool fixed = a == 0.0 || (a >= 1e-6 && a < 1e17);
      const auto result = fixed ? std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed)
                                : std::to_chars(buffer, buffer + sizeof buffer, x);
      return std::string(buffer, result.ptr);
    }
    case knWorkbookCell::Boolean: return cell.number != 0.0 ? "TRUE" : "FALSE";
    case knWorkbookCell::Text:
    case knWorkbookCell::Error: return cell.text;
    default: return std::string();
  }
}

std::string knWorkbookCellName(int32_t column, int32_t row) {
  std::string letters;
  int64_t n = static_cast<int64_t>(column) + 1;
  while (n > 0) {
    const int64_t rest = (n - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    n = (n - 1) / 26;
  }
  return letters + std::to_string(row);
}

int32_t knWorkbookColumnIndex(const char* reference) {
  if (reference == nullptr) return -1;
  int64_t n = 0;
  const char* p = reference;
  for (; *p != '\0'; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    n = n * 26 + (c - 'A' + 1);
    if (n > 16384 * 26) return -1;
  }
  if (p == reference) return -1;
  return static_cast<int32_t>(n - 1);
}
