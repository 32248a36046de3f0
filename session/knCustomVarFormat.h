#pragma once
// knCustomVarFormat: a user-defined value format: an id and its lines.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnVector.h"
#include "session/knCustomVarFormatLine.h"

class knCustomVarFormat {
 public:
  knCustomVarFormat() = default;
  knCustomVarFormat(const knCustomVarFormat& other) = default;
  knCustomVarFormat& operator=(const knCustomVarFormat& other) = default;
  virtual ~knCustomVarFormat() = default;

  int32_t formatId = 0;
  KnVector<knCustomVarFormatLine> lines;
};
