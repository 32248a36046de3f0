#pragma once
// knCustomVarFormatLine: one line of a user-defined value format: a label,
// the labels of its first and last value, the value indexes it covers with
// their labels, and a list of numbers. Held with the session, never stored.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class knCustomVarFormatLine {
 public:
  knCustomVarFormatLine() = default;
  knCustomVarFormatLine(const knCustomVarFormatLine& other) = default;
  knCustomVarFormatLine& operator=(const knCustomVarFormatLine& other) = default;
  virtual ~knCustomVarFormatLine() = default;

  // Strings emptied, both indexes -1, the three lists emptied.
  void Clear();
  // Entry index of values / valueLabels; another index raises "iIndex is out
  // of range" (source "knCustomVarFormat").
  int32_t GetValue(int32_t index) const;
  KnString GetLabelAt(int32_t index) const;

  KnString label;
  KnString startLabel;
  KnString endLabel;
  int32_t firstIndex = -1;
  int32_t lastIndex = -1;
  KnVector<int32_t> values;
  KnVector<KnString> valueLabels;
  KnVector<double> numbers;
};
