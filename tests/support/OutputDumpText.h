#pragma once
// tk-dump's text of a saved output, for comparing outputs line by line.

#include <sstream>
#include <string>

#include "tools/OutputFileDump.h"

namespace tktest {

inline std::string Dump(const std::string& output) {
  std::ostringstream dumped;
  OutputFileDump::Write(output.c_str(), dumped);
  return dumped.str();
}

}  // namespace tktest
