#pragma once
// The program's fixed vocabulary shared by several subsystems: settings-file
// value names of the notices the user may switch off, of the cohort filters
// and of the recent-file slots; the column roles of the text import; delay
// and jump labels; the standard populations that come with the program; and
// the section name that opens every session record. The index of an entry is
// its meaning and each table's length is part of its declaration (read it
// with std::size). Filled before main runs and never changed.
// Thread safety: read-only after start-up.

#include <cstdint>

#include "core/KnString.h"

// Notices the user may turn off; index of gvsNagOptionsName.
enum KnNagOption : int32_t {
  NAG_FOUR_TRENDKNOTS = 0,
  NAG_HUDSONS_METHOD = 1,
  NAG_COINCIDENT = 2,
  NAG_SPLASHSCREEN = 3,
  NAG_MANY_COHORTS = 4,
  NAG_LOWER_PERMUTATIONS = 5,
  NAG_DEFAULT_FONT = 6,
  NAG_NEW_FEATURES = 7,
  NAG_MANY_OBSERVATIONS = 8,
  NAG_KN_TIPS = 9,
  NAG_FINAL_SELECTED_MODEL_ONLY = 10
};

// Cohort-tree filters; index of gvsFilterOptionsName.
enum KnFilterOption : int32_t {
  FILTER_VALID_ALL = 0,
  FILTER_VALID_FINAL = 1,
  FILTER_INVALID = 2,
  FILTER_EXCLUDED = 3,
  FILTER_MULTIPLE = 4,
  FILTER_MADWD = 5
};

// Value names in the settings section "Nag Options".
extern const KnString gvsNagOptionsName[11];
// Value names in the settings section "Filter Options".
extern const KnString gvsFilterOptionsName[6];
// Roles a column of an imported text file can take, in list order.
extern const KnString gvsDataVarNames[14];
// Value names of the recent-file slots ("MRU File 1" .. "MRU File 10").
extern const KnString gvsMRUFileName[10];
extern const KnString gvsDelayLabels[2];
extern const KnString gvsJumpLabels[2];
// Names of the values of the delay-variable-type option.
extern const KnString gvsDelayVarLabels[7];
// Standard populations that come with the program (parallel tables):
// 0-4 with 19 age groups, 5-9 the same standards with 18.
extern const KnString gvsStdPopFilenames[10];
extern const KnString gvsStdPopDisplayNames[10];
extern const KnString gvsStdPopStandards[10];
// Section name at the head of every session record.
extern const KnString TRENDKNOTSESSION;
// Label formats of the AAPC ranges: full range, last N, first N.
extern const KnString gvsAAPCRangeLabelFormats[3];
