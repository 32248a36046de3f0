#pragma once
// knAdjustVarFormat: one group of adjustment-variable values (for example one
// age group made of several single ages): its label, its member values (as
// indexes among the adjustment variable's values), their labels, and count
// statistics that the group-compression editor fills. Its users read and set
// the fields directly.
//
// The session record stores the list of adjustment formats twice (the static
// helpers below):
//   old form: Short n; per format Short first value, Short last value,
//             String label; a reader builds values first .. last;
//   new form: Int n; per format Int k, k Int values, Int j, j String value
//             labels; entry i replaces the values of format i and sets its
//             value labels.
// The index fields, the counts and the flags are not stored.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;

class knAdjustVarFormat {
 public:
  knAdjustVarFormat() = default;
  knAdjustVarFormat(const knAdjustVarFormat& other) = default;
  knAdjustVarFormat& operator=(const knAdjustVarFormat& other) = default;
  virtual ~knAdjustVarFormat() = default;

  // Old form. A format without values is written as first 0, last -1, which
  // reads back without values.
  static void WriteListOldForm(KnIO_File* pIO, const KnVector<knAdjustVarFormat>& formats);
  // Appends one format per entry (all fields but label and values at their
  // defaults); the list is not emptied first.
  static void ReadListOldForm(KnIO_File* pIO, KnVector<knAdjustVarFormat>& formats);
  static void WriteListNewForm(KnIO_File* pIO, const KnVector<knAdjustVarFormat>& formats);
  // Entry i replaces values and valueLabels of formats[i]; an entry without a
  // matching format is read and dropped.
  static void ReadListNewForm(KnIO_File* pIO, KnVector<knAdjustVarFormat>& formats);

  KnString label;       // display label of the group
  KnString startLabel;  // label of the group's first member value
  KnString endLabel;    // label of the group's last member value
  int32_t firstIndex = -1;  // index of the first member value
  int32_t lastIndex = -1;   // index of the last member value
  KnVector<int32_t> values;        // indexes of the member values, in order
  KnVector<KnString> valueLabels;  // labels of the member values
  double minCount = -1.0;   // smallest over the years of the group's summed counts
  double maxCount = -1.0;   // largest over the years of the group's summed counts
  double meanCount = -1.0;  // mean over the years of the group's summed counts
  bool isCompressed = false;  // produced by merging in the automatic compression
  bool isNewFormat = false;   // inserted by the group-compression editor
};
