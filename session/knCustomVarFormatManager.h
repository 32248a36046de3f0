#pragma once
// knCustomVarFormatManager: the session-owned container of user-defined
// value formats. The session creates, copies and destroys it; it is never
// stored in a file.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnVector.h"
#include "session/knCustomVarFormat.h"

class knCustomVarFormatManager {
 public:
  knCustomVarFormatManager() = default;
  knCustomVarFormatManager(const knCustomVarFormatManager& other) = default;
  knCustomVarFormatManager& operator=(const knCustomVarFormatManager& other) = default;
  virtual ~knCustomVarFormatManager() = default;

  // A copy of format index; another index raises "iIndex is out of range"
  // (source "knCustomVarFormatManager").
  knCustomVarFormat GetFormat(int32_t index) const;

  KnVector<knCustomVarFormat> formats;
};
