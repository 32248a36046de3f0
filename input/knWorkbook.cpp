/*
 * Stores worksheet cells in sorted vectors, finds them by binary search, and converts cell values
 * and column letters to and from text. A reader passes its cells to AddCell and then calls
 * FinishCells, which repairs the order if a cell came out of place. GetRow and GetCell depend on
 * that order, so lookups are valid only after FinishCells.
 */
#include "input/knWorkbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "input/knXlsWorkbook.h"
#include "input/knXlsxWorkbook.h"

knWorkbook::~knWorkbook() = default;

void knWorkbook::AddCell(int32_t row, int32_t column, knWorkbookCell cell) {
  if (column + 1 > columns_) columns_ = column + 1;
  // Only the last row is compared, so cells arriving for rows 1, 2, 1 make three entries and clear
  // ordered_; FinishCells merges the two entries of row 1.
  if (rows_.empty() || rows_.back().row != row) {
    if (!rows_.empty() && rows_.back().row > row) ordered_ = false;
    rows_.push_back(knWorkbookRow{row, {}});
  }
  std::vector<knWorkbookStoredCell>& cells = rows_.back().cells;
  // Equality counts as disorder too, so that a repeated column reaches the merge in FinishCells.
  if (!cells.empty() && cells.back().column >= column) ordered_ = false;
  cells.push_back(knWorkbookStoredCell{column, std::move(cell)});
}

void knWorkbook::FinishCells() {
  if (ordered_) return;
  // Stable sorts keep the sheet order of repeats; the last of them wins.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const knWorkbookRow& a, const knWorkbookRow& b) { return a.row < b.row; });
  std::vector<knWorkbookRow> merged;
  for (knWorkbookRow& row : rows_) {
    if (merged.empty() || merged.back().row != row.row) {
      merged.push_back(std::move(row));
    } else {
      // Appending keeps the order of arrival, which the stable column sort below needs to leave
      // the latest repeat last.
      std::vector<knWorkbookStoredCell>& into = merged.back().cells;
      for (knWorkbookStoredCell& c : row.cells) into.push_back(std::move(c));
    }
  }
  for (knWorkbookRow& row : merged) {
    std::vector<knWorkbookStoredCell>& cells = row.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const knWorkbookStoredCell& a, const knWorkbookStoredCell& b) {
      return a.column < b.column;
    });
    std::vector<knWorkbookStoredCell> unique;
    for (knWorkbookStoredCell& c : cells) {
      // After the sort, repeats are neighbours, so overwriting the last kept cell is enough to let
      // the latest one win.
      if (!unique.empty() && unique.back().column == c.column) unique.back() = std::move(c);
      else unique.push_back(std::move(c));
    }
    cells = std::move(unique);
  }
  rows_ = std::move(merged);
  ordered_ = true;
}

const knWorkbookRow* knWorkbook::GetRow(int32_t row) const {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                   [](const knWorkbookRow& r, int32_t n) { return r.row < n; });
  // The search gives the first row not below the wanted one, which may be a later row when the
  // wanted one stores no cells; hence the second test.
  return it != rows_.end() && it->row == row ? &*it : nullptr;
}

bool knWorkbook::GetCell(int32_t row, int32_t column, knWorkbookCell& cell) const {
  // Cleared first, so a reused cell keeps nothing of an earlier call, even when false is returned.
  cell = knWorkbookCell();
  if (row < 1 || column < 0) return false;
  const knWorkbookRow* stored = GetRow(row);
  if (stored == nullptr) return true;
  const auto it = std::lower_bound(stored->cells.begin(), stored->cells.end(), column,
                                   [](const knWorkbookStoredCell& c, int32_t n) { return c.column < n; });
  if (it != stored->cells.end() && it->column == column) cell = it->cell;
  return true;
}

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
    // There is no zero digit, hence the n - 1. Column 27 starts with n = 28: rest 1 gives B, n
    // becomes 1, rest 0 gives A, and the name is "AB".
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
    // Stops a long run of letters before n can overflow. It is wider than a sheet: "ZZZ" gives
    // 18277, so callers check the column range themselves.
    if (n > 16384 * 26) return -1;
  }
  if (p == reference) return -1;
  return static_cast<int32_t>(n - 1);
}
