#pragma once
// knGridCopy: the text a result grid's Copy and Copy with Headers put on the
// clipboard: one line per row, cells separated by tabs, every line ending in
// CR LF; with headers, the column headers first. Only the columns given are
// copied (the visible ones), in their order.
// Thread safety: plain function.

#include <string>
#include <vector>

std::string knGridCopyText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                           bool withHeaders);
