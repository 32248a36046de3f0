#pragma once
// DebugLogFiles: the names of the debug logs of a fitting step. Some steps of
// the model code make one on entry and discard it on exit; nothing reads the
// names.
// Thread safety: a plain record; one thread at a time.

#include "core/KnString.h"

class DebugLogFiles {
 public:
  DebugLogFiles();

  KnString logFileName;  // "LogFile.txt"
  KnString secondName;   // "Observed"
  KnString thirdName;    // "Simulation"
};
