/*
 * Builds the whole text in one string, sending the header row and each data row through the same
 * line writer, which adds the cells unchanged.
 */
#include "forms/knGridCopy.h"

namespace {

void AppendLine(const std::vector<std::string>& cells, std::string& out) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += '\t';
    out += cells[i];
  }
  // Written even for a row without cells, which gives an empty line.
  out += "\r\n";
}

}  // namespace

std::string knGridCopyText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                           bool withHeaders) {
  std::string out;
  if (withHeaders) AppendLine(headers, out);
  for (const auto& row : rows) AppendLine(row, out);
  return out;
}
