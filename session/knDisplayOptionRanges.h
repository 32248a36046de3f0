#pragma once
// knDisplayOptionRanges: the values the numeric display and graph options
// may hold, one table for the three lists (the output options of
// OutputDisplayOptions, the registry and plain options of
// GraphDisplayOptions). The ranges are those the option dialogs can produce
// (a precision 0 to 10, a p-value precision 3 to 10, a list's entries, a
// label angle -90 to 90); an option the dialogs never bound takes any
// 32-bit integer, or any finite number. An integer option is read truncated
// toward zero, so a value whose truncation lies in the range is accepted.
// 9999 (unset) is accepted in the output and registry lists: the readers
// give unset options their defaults.
//
// Used where the options are read: the output file's records refuse a
// value outside its range, the settings file falls back to the key's
// default.
// Thread safety: stateless; any thread.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;

class knDisplayOptionRanges {
 public:
  enum List : int32_t { OUTPUT_OPTIONS = 0, GRAPH_REGISTRY_OPTIONS = 1, GRAPH_OPTIONS = 2 };

  // Empty when value may be stored under id of list, else the reason:
  // "<name> is <value>, outside <min> to <max>" or "<name> is nan, not a
  // number". An id without an entry accepts any finite value.
  static KnString Error(List list, int32_t id, double value);

  // Reads count doubles of list into values[0..count-1] with the file's
  // checked reads; a value outside its range raises "Corrupt file '<file>':
  // option <reason> (byte <position>)." and leaves values unchanged from
  // that id on.
  static void ReadChecked(KnIO_File* pIO, List list, KnVector<double>& values, int32_t count, const char* source);
};
