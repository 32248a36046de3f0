/*
 * Holds group labels beside a numeric matrix and fills both from a comma-separated file. The
 * reader makes one pass, collecting labels and a flat list of numbers, and sizes the matrix only
 * once the row count is known. A line with fewer than four fields adds a label but no row, so
 * labels and rows match one to one only when every data line is complete.
 */
#include "records/GroupDataFromFile.h"

#include <cstdlib>
#include <fstream>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"

namespace {

// Decimal number at the start of the field (blanks before it allowed); 0.0
// when the field does not begin with a number. strtod follows the "C"
// numeric locale of the program.
double fieldValue(const std::string& field) {
  const char* begin = field.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // strtod leaves end at begin when it converts nothing, so "abc" gives 0.0, while "3.5abc" gives
  // 3.5.
  return end == begin ? 0.0 : v;
}

}  // namespace

GroupDataFromFile::GroupDataFromFile() { _initToDefault(); }

GroupDataFromFile::GroupDataFromFile(const GroupDataFromFile& other) { *this = other; }

GroupDataFromFile::~GroupDataFromFile() { _release_AllocatedStorage(); }

GroupDataFromFile& GroupDataFromFile::operator=(const GroupDataFromFile& other) {
  return KnTraceStandardException([&]() -> GroupDataFromFile& {
    if (this == &other) return *this;
    vstrNames = other.vstrNames;
    mData = other.mData;
    return *this;
  });
}

void GroupDataFromFile::_delete_Pointer() {
  vstrNames.clear();
  mData.ReSize(0, 0);
}

void GroupDataFromFile::_release_AllocatedStorage() { _delete_Pointer(); }

void GroupDataFromFile::set_Names(std::vector<std::string> names) { vstrNames = std::move(names); }

void GroupDataFromFile::set_Data(kn::Matrix data) {
  KnTraceStandardException([&] { mData = data; });
}

GroupDataFromFile GroupDataFromFile::readGroupDataFile(std::string fileName) {
  return KnTraceStandardException([&] {
    GroupDataFromFile table;
    std::ifstream file(fileName);
    if (!file) {
      if (KnDebugSinkEnabled()) KnDebugSinkWrite("Unable to open file '" + fileName + "'\n");
      return table;
    }
    std::vector<std::string> names;
    std::vector<double> rows;  // three values per accepted row
    std::string line;
    bool header = true;
    while (std::getline(file, line)) {
      // getline removes only the newline; a carriage return left in place would make a blank line
      // look filled.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Diagnostic echo of every line read.
      if (KnDebugSinkEnabled()) KnDebugSinkWrite(line + "\n");
      if (header) {
        header = false;
        continue;
      }
      if (line.empty()) continue;
      std::vector<std::string> fields;
      size_t start = 0;
      // Splitting stops at four fields, so "A,1,2,3,9" drops the 9. "A,1,2," still has four, the
      // last one empty and read as 0.0.
      while (fields.size() < 4) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      names.push_back(fields[0]);
      if (fields.size() == 4)
        for (int c = 1; c <= 3; ++c) rows.push_back(fieldValue(fields[c]));
    }
    const int nrows = static_cast<int>(rows.size() / 3);
    table.vstrNames = names;
    table.mData.ReSize(nrows, 3);
    // The matrix counts from 1 and the list from 0: row 2, column 1 comes from rows[3].
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= 3; ++c) table.mData(r, c) = rows[static_cast<size_t>(r - 1) * 3 + (c - 1)];
    return table;
  });
}
