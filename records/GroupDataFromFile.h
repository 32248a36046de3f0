#pragma once
// GroupDataFromFile: a flat table of observations of several data groups:
// one label per data row (the identifier of the row's group) and a matrix
// with one row per observation and the columns 1 x, 2 response, 3 standard
// error of the response. The clustering fills it with set_Names and
// set_Data; readGroupDataFile reads the comma-separated form that
// TrendKNActionData::writeDataFile writes.
//
// Ownership: owns its members. Thread safety: one thread at a time.

#include <string>
#include <vector>

#include "core/KnMatrix.h"

class GroupDataFromFile {
 public:
  GroupDataFromFile();
  GroupDataFromFile(const GroupDataFromFile& other);
  ~GroupDataFromFile();
  GroupDataFromFile& operator=(const GroupDataFromFile& other);

  void _initToDefault() {}
  // Clears the names and resizes the matrix to 0 x 0.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  void set_Names(std::vector<std::string> names);
  void set_Data(kn::Matrix data);

  // Reads a "Group ID, X, Y, SE" file: the first line is skipped; every
  // further line gives a name (its first comma-separated field, unchanged)
  // and, when it has four fields, one row of the three numbers (a field that
  // is no number reads 0.0). A file that cannot be opened gives an empty
  // table. The debug sink receives every line read and, for a file that
  // cannot be opened, "Unable to open file '<name>'".
  static GroupDataFromFile readGroupDataFile(std::string fileName);

  std::vector<std::string> vstrNames;  // group label of each data row
  kn::Matrix mData;                // rows: x, response, standard error
};
