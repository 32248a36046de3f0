#pragma once
// knClusterFormat: a user-defined compression of the adjustment groups for
// one cohort: a list of knAdjustVarFormat groups, kept sorted by their first
// member value, with a name and an integer carried along.
//
// Stored form: Int cohortIndex, String name, Int auxValue, Int n, then per
// group String label, String startLabel, String endLabel, Int k, k Int values.
// Thread safety: a plain value.

#include <cstdint>
#include <string>

#include "core/KnVector.h"
#include "session/knAdjustVarFormat.h"

class KnIO_File;

class knClusterFormat {
 public:
  // No operation interprets these values.
  enum CLUSTER_ERROR : int32_t {};

  knClusterFormat() = default;
  knClusterFormat(const knClusterFormat& other) = default;
  knClusterFormat& operator=(const knClusterFormat& other) = default;
  virtual ~knClusterFormat() = default;

  void AddFormat(knAdjustVarFormat format) { formats.AddElement(format); }
  // Index 0 .. GetNumFormats() - 1 (another raises the vector's range error).
  knAdjustVarFormat GetFormat(int32_t index) const;
  void RemoveFormat(int32_t index);
  int32_t GetNumFormats() const { return static_cast<int32_t>(formats.GetNumElements()); }
  void ClearFormats() { formats.RemoveAllElements(); }
  // Stable bubble sort by the first member value (values[0]); every group
  // must hold at least one value.
  void SortFormats();

  // Equal when the groups agree position by position in label, startLabel,
  // endLabel and values; cohortIndex, name, auxValue, value labels, counts
  // and flags take no part.
  bool operator==(const knClusterFormat& other) const;
  bool operator!=(const knClusterFormat& other) const { return !(*this == other); }

  // cohortIndex -1, name empty, auxValue 0, no groups.
  void Clear();
  // cohortIndex -1 and auxValue 0 only.
  void ResetValues();
  // Index of the first group whose values contain value, else -1.
  int32_t FindFormatIndex(int32_t value) const;
  bool ContainsValue(int32_t value) const { return FindFormatIndex(value) >= 0; }

  // Reading empties the groups first and uses the checked reads of the file:
  // a record cut short or an impossible count raises a "Corrupt file"
  // KnException naming the file. Groups read have no value labels, indexes
  // -1, counts -1.0 and both flags false.
  void Read(KnIO_File* pIO);
  void Write(KnIO_File* pIO) const;

  int32_t cohortIndex = -1;  // 0-based cohort (by-variable combination); -1 none
  KnVector<knAdjustVarFormat> formats;  // the compressed groups
  std::string name;   // name of the compression
  int32_t auxValue = 0;  // carried and stored, not interpreted
};
